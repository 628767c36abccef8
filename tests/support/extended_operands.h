// Random operands for the extended arithmetic, drawn alike by the tests that
// compare it with the hardware and by the tool that writes the golden
// vectors: the whole range, subnormals included, and short significands that
// make exact results and ties common. Every draw is a statement of its own,
// so that the order of draws, and with it the golden file, is the same
// whatever the compiler.
#pragma once

#include <algorithm>
#include <cstdint>

#include "values/extended.h"

namespace kweld::test {

// Source is any generator whose call operator gives 64 random bits; the
// operands draw from it in turn with its other users.
template <typename Source>
class ExtendedOperands {
 public:
  explicit ExtendedOperands(Source& source) : random_(source) {}

  std::uint64_t Significand() {
    std::uint64_t bits = random_();
    switch (random_() % 5) {
      case 0:  // a short significand: products and sums are often exact
        bits <<= random_() % 64;
        break;
      case 1:  // a long run of ones or zeros at the bottom
        bits = random_() % 2 ? bits | ((std::uint64_t{1} << 40) - 1)
                             : bits & ~((std::uint64_t{1} << 40) - 1);
        break;
      case 2:  // a power of two but for the lowest bits: ties with sticky bits
        bits %= 8;
        break;
      default:
        break;
    }
    return bits | kTop;
  }

  // A finite operand whose exponent lies within spread of center.
  Extended Operand(int center, int spread) {
    const bool negative = random_() % 2 != 0;
    if (random_() % 64 == 0) return Extended::FromFields(negative, 0, 0);
    int exponent =
        center + static_cast<int>(random_() % (2 * spread + 1)) - spread;
    exponent = std::clamp(exponent, 0, 0x7FFE);
    std::uint64_t significand = Significand();
    if (exponent == 0) significand >>= 1 + random_() % 63;  // subnormal
    return Extended::FromFields(negative, static_cast<std::uint16_t>(exponent),
                                significand);
  }

  // An exponent anywhere in the range, or near the bias most of the time.
  Extended AnyOperand() {
    return random_() % 4 == 0 ? Operand(0x4000, 0x4000) : Operand(kBias, 80);
  }

  // An operand for a sum with a: mostly close to it, so that they overlap.
  Extended AddendFor(const Extended& a) {
    return random_() % 4 == 0 ? AnyOperand() : Operand(a.biased_exponent(), 70);
  }

  // 1/16 <= f < 1, as digit generation takes it.
  Extended Fraction() {
    const auto exponent = static_cast<std::uint16_t>(kBias - 1 - random_() % 4);
    return Extended::FromFields(false, exponent, Significand());
  }

 private:
  static constexpr int kBias = Extended::kExponentBias;
  static constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

  Source& random_;
};

}  // namespace kweld::test
