// Unsigned 128-bit integers for the extended-number core: the compiler's own
// type where it has one, else PortableWide. Both give the same results.
#pragma once

#include <compare>
#include <cstdint>

namespace kweld {

// An unsigned 128-bit integer held as two 64-bit halves, with the operations
// of the built-in type that the core uses and the same results: sums,
// differences and products wrap modulo 2^128, and shifts take 0 to 127
// places.
class PortableWide {
 public:
  constexpr PortableWide() = default;
  // Implicit, as a 64-bit number widens to the built-in type.
  constexpr PortableWide(std::uint64_t low) : low_(low) {}

  static constexpr PortableWide FromHalves(std::uint64_t high,
                                           std::uint64_t low) {
    PortableWide w;
    w.high_ = high;
    w.low_ = low;
    return w;
  }

  // The exact product of two 64-bit numbers, from four 32-bit products.
  static constexpr PortableWide Product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kLow32 = 0xFFFFFFFF;
    const std::uint64_t low_low = (a & kLow32) * (b & kLow32);
    const std::uint64_t low_high = (a & kLow32) * (b >> 32);
    const std::uint64_t high_low = (a >> 32) * (b & kLow32);
    const std::uint64_t high_high = (a >> 32) * (b >> 32);
    // Three numbers below 2^32 each: no carry is lost.
    const std::uint64_t middle =
        (low_low >> 32) + (low_high & kLow32) + (high_low & kLow32);
    return FromHalves(
        high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
        middle << 32 | (low_low & kLow32));
  }

  // The low 64 bits, as a cast of the built-in type gives them.
  explicit constexpr operator std::uint64_t() const { return low_; }

  friend constexpr PortableWide operator+(PortableWide a, PortableWide b) {
    const std::uint64_t low = a.low_ + b.low_;
    return FromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr PortableWide operator-(PortableWide a, PortableWide b) {
    return FromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0),
                      a.low_ - b.low_);
  }
  friend constexpr PortableWide operator*(PortableWide a, PortableWide b) {
    PortableWide p = Product(a.low_, b.low_);
    p.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return p;
  }
  friend constexpr PortableWide operator<<(PortableWide a, int places) {
    if (places == 0) return a;
    if (places >= 64) return FromHalves(a.low_ << (places - 64), 0);
    return FromHalves(a.high_ << places | a.low_ >> (64 - places),
                      a.low_ << places);
  }
  friend constexpr PortableWide operator>>(PortableWide a, int places) {
    if (places == 0) return a;
    if (places >= 64) return FromHalves(0, a.high_ >> (places - 64));
    return FromHalves(a.high_ >> places,
                      a.low_ >> places | a.high_ << (64 - places));
  }
  friend constexpr PortableWide operator&(PortableWide a, PortableWide b) {
    return FromHalves(a.high_ & b.high_, a.low_ & b.low_);
  }
  friend constexpr PortableWide operator|(PortableWide a, PortableWide b) {
    return FromHalves(a.high_ | b.high_, a.low_ | b.low_);
  }

  constexpr PortableWide& operator+=(PortableWide b) {
    return *this = *this + b;
  }
  constexpr PortableWide& operator-=(PortableWide b) {
    return *this = *this - b;
  }
  constexpr PortableWide& operator>>=(int places) {
    return *this = *this >> places;
  }
  constexpr PortableWide& operator++() { return *this += 1; }

  // The high half is declared first, so the defaulted order compares it
  // first.
  friend constexpr bool operator==(const PortableWide&,
                                   const PortableWide&) = default;
  friend constexpr std::strong_ordering operator<=>(
      const PortableWide&, const PortableWide&) = default;

 private:
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__)
__extension__ using NativeWide = unsigned __int128;
using Wide = NativeWide;
#else
using Wide = PortableWide;
#endif

}  // namespace kweld
