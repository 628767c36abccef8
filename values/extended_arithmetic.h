// The extended operations written once for any unsigned 128-bit type. The
// utility runs them on the host's Wide (values/wide.h), as
// extended_arithmetic.cpp defines the operations of extended.h; the tests run
// them on PortableWide as well, to show that both give the same bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "values/extended.h"

namespace kweld::extended_internal {

// A binary floating-point format as the rounding sees it.
struct Format {
  int precision;     // significand bits, the integer bit included
  int min_exponent;  // exponent of the smallest normal value
  int max_exponent;  // exponent of the largest finite value
};

inline constexpr Format kExtendedFormat{64, -16382, 16383};
inline constexpr Format kDoubleFormat{53, -1022, 1023};
inline constexpr Format kFloatFormat{24, -126, 127};

// A rounded magnitude kept * 2^grid; kept lies below 2^precision and is
// normal when its bit precision - 1 is set.
struct Rounded {
  std::uint64_t kept;
  int grid;
  bool infinite;
};

constexpr Extended Infinity(bool negative) {
  return Extended::FromFields(negative, Extended::kMaxBiasedExponent,
                              std::uint64_t{1} << 63);
}

inline Extended Pack(bool negative, const Rounded& r) {
  if (r.infinite) return Infinity(negative);
  if (r.kept == 0) return Extended::FromFields(negative, 0, 0);
  const bool normal = (r.kept >> 63) != 0;
  const int biased = normal ? r.grid + 63 + Extended::kExponentBias : 0;
  return Extended::FromFields(negative, static_cast<std::uint16_t>(biased),
                              r.kept);
}

// The bits of an IEEE binary format with format's precision and range.
template <Format f>
std::uint64_t EncodeIeee(bool negative, const Rounded& r) {
  const int fraction_bits = f.precision - 1;
  const int exponent_bits = std::bit_width(unsigned(f.max_exponent)) + 1;
  const std::uint64_t sign = std::uint64_t{negative}
                             << (fraction_bits + exponent_bits);
  if (r.infinite) {
    const std::uint64_t all_ones = (std::uint64_t{1} << exponent_bits) - 1;
    return sign | all_ones << fraction_bits;
  }
  const std::uint64_t unit = std::uint64_t{1} << fraction_bits;
  if ((r.kept & unit) == 0) return sign | r.kept;  // subnormal or zero
  const int biased_exponent = r.grid + fraction_bits + f.max_exponent;
  const auto biased = static_cast<std::uint64_t>(biased_exponent);
  return sign | biased << fraction_bits | (r.kept - unit);
}

// The value of a finite nonzero x as m * 2^q.
struct Parts {
  std::uint64_t m;
  int q;
};

inline Parts Unpack(const Extended& x) {
  const int biased = x.biased_exponent() == 0 ? 1 : x.biased_exponent();
  return {x.significand(), biased - Extended::kExponentBias - 63};
}

// |a| compared with |b| as -1, 0 or 1.
inline int CompareMagnitudes(const Extended& a, const Extended& b) {
  if (a.biased_exponent() != b.biased_exponent()) {
    return a.biased_exponent() < b.biased_exponent() ? -1 : 1;
  }
  if (a.significand() != b.significand()) {
    return a.significand() < b.significand() ? -1 : 1;
  }
  return 0;
}

// The operations of extended.h that need 128-bit integers, on Wide.
template <typename Wide>
class Arithmetic {
 public:
  static Extended FromDouble(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) return Infinity(negative);
    if (exponent == 0) return ToExtended(negative, fraction, -1074);
    return ToExtended(negative, fraction | std::uint64_t{1} << 52,
                      exponent - 1075);
  }

  static Extended FromFloat(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const bool negative = (bits >> 31) != 0;
    const auto exponent = static_cast<int>(bits >> 23 & 0xFF);
    const std::uint32_t fraction = bits & ((1u << 23) - 1);
    if (exponent == 0xFF) return Infinity(negative);
    if (exponent == 0) return ToExtended(negative, fraction, -149);
    return ToExtended(negative, fraction | 1u << 23, exponent - 150);
  }

  static Extended FromUnsigned(std::uint64_t n) {
    return ToExtended(false, n, 0);
  }

  static Extended Multiply(const Extended& a, const Extended& b) {
    const bool negative = a.negative() != b.negative();
    if (a.IsZero() || b.IsZero()) return Extended::FromFields(negative, 0, 0);
    const Parts pa = Unpack(a);
    const Parts pb = Unpack(b);
    return ToExtended(negative, Wide{pa.m} * pb.m, pa.q + pb.q);
  }

  static Extended Add(const Extended& a, const Extended& b) {
    if (b.IsZero()) {
      if (!a.IsZero()) return a;
      return Extended::FromFields(a.negative() && b.negative(), 0, 0);
    }
    if (a.IsZero()) return b;
    const bool a_larger = CompareMagnitudes(a, b) >= 0;
    const Extended& large = a_larger ? a : b;
    const Extended& small = a_larger ? b : a;
    const Parts pl = Unpack(large);
    const Parts ps = Unpack(small);
    // The larger operand moves up 63 bits, so the smaller one, aligned to
    // it, loses bits only when it lies 64 or more binary places lower.
    const Wide l = Wide{pl.m} << 63;
    const int q = pl.q - 63;
    const int shift = ps.q - q;  // at most 63
    Wide s = 0;
    bool sticky = false;
    if (shift >= 0) {
      s = Wide{ps.m} << shift;
    } else if (shift > -64) {
      s = ps.m >> -shift;
      sticky = (ps.m & ((std::uint64_t{1} << -shift) - 1)) != 0;
    } else {
      sticky = true;
    }
    if (large.negative() == small.negative()) {
      return ToExtended(large.negative(), l + s, q, sticky);
    }
    // The lost bits of the smaller operand make the difference a little
    // less than l - s: one unit less, plus a positive remainder.
    const Wide difference = l - s - (sticky ? 1 : 0);
    if (difference == 0 && !sticky) return Extended();
    return ToExtended(large.negative(), difference, q, sticky);
  }

  static void GenerateDigits(const Extended& f, int count, char* digits) {
    // f and its fractions are multiples of 2^-67 below 1, held as integers
    // x = f * 2^67; 10 x then has at most 71 bits, of which the 64 from its
    // leading one are kept, as the extended format keeps them.
    constexpr int kPlaces = 67;
    const Wide one = Wide{1} << kPlaces;
    const int exponent = f.biased_exponent() - Extended::kExponentBias;
    Wide x = Wide{f.significand()} << (exponent + 4);
    for (int i = 0; i < count; ++i) {
      Wide p = x * 10;
      const int excess = p == 0 ? 0 : LeadingBit(p) - 63;
      if (excess > 0) {
        const Wide unit = Wide{1} << excess;
        const Wide rest = p & (unit - 1);
        const Wide half = unit >> 1;
        p -= rest;
        if (rest > half || (rest == half && (p & unit) != 0)) p += unit;
      }
      const auto digit = static_cast<std::uint64_t>(p >> kPlaces);
      digits[i] = static_cast<char>('0' + digit);
      x = p & (one - 1);
    }
  }

  static double RoundToDouble(const Extended& x) {
    return std::bit_cast<double>(RoundToIeee<kDoubleFormat>(x));
  }

  static float RoundToFloat(const Extended& x) {
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(RoundToIeee<kFloatFormat>(x)));
  }

 private:
  static int LeadingBit(Wide m) {
    const auto high = static_cast<std::uint64_t>(m >> 64);
    if (high != 0) return 127 - std::countl_zero(high);
    return 63 - std::countl_zero(static_cast<std::uint64_t>(m));
  }

  // Rounds m * 2^q to format, nearest with ties to even. sticky stands for
  // a positive amount below 2^q added to the value; callers set it only
  // where at least two bits of m are rounded off. m must not be 0.
  template <Format format>
  static Rounded RoundTo(Wide m, int q, bool sticky) {
    const int lead = q + LeadingBit(m);
    int grid = std::max(lead, format.min_exponent) - (format.precision - 1);
    const int shift = grid - q;
    Wide kept = 0;
    if (shift <= 0) {
      kept = m << -shift;
    } else if (shift <= 128) {
      // Below half a unit of the grid when shift > 128, so nothing is kept.
      const Wide one = 1;
      const Wide rest = shift == 128 ? m : m & ((one << shift) - 1);
      const Wide half = one << (shift - 1);
      kept = shift == 128 ? 0 : m >> shift;
      if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) {
        ++kept;
      }
    }
    if ((kept >> format.precision) != 0) {
      kept >>= 1;
      ++grid;
    }
    // Only a normal result can lie beyond the range.
    const bool infinite = (kept >> (format.precision - 1)) != 0 &&
                          grid + format.precision - 1 > format.max_exponent;
    return {static_cast<std::uint64_t>(kept), grid, infinite};
  }

  // m * 2^q (plus sticky) as an extended number; m may be 0.
  static Extended ToExtended(bool negative, Wide m, int q,
                             bool sticky = false) {
    if (m == 0) return Extended::FromFields(negative, 0, 0);
    return Pack(negative, RoundTo<kExtendedFormat>(m, q, sticky));
  }

  // Rounds x to f and gives the IEEE bits.
  template <Format f>
  static std::uint64_t RoundToIeee(const Extended& x) {
    Rounded r{0, 0, x.IsInfinite()};
    if (!x.IsZero() && !x.IsInfinite()) {
      const Parts p = Unpack(x);
      r = RoundTo<f>(p.m, p.q, false);
    }
    return EncodeIeee<f>(x.negative(), r);
  }
};

}  // namespace kweld::extended_internal
