// The one random source of the tests, benchmarks and fuzzers: splitmix64,
// small and fully specified, so a seed gives the same numbers on every
// machine and with every standard library.
#pragma once

#include <cstdint>
#include <vector>

namespace kweld::test {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // As Next, so that the generator serves where a call gives the bits.
  std::uint64_t operator()() { return Next(); }

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A fraction in [0, 1).
  double Fraction() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // A whole number in [low, high].
  int Between(int low, int high) {
    return low + static_cast<int>(Next() %
                                  static_cast<std::uint64_t>(high - low + 1));
  }
  // True with a chance of percent in a hundred.
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Next() % items.size()];
  }

 private:
  std::uint64_t state_;
};

}  // namespace kweld::test
