// Extended-precision numbers in software: the 80-bit format with a sign, a
// 15-bit biased exponent and a 64-bit significand with an explicit integer
// bit. Every operation rounds its exact result once, to nearest with ties to
// even, so the results are the same bytes on every host. The operations are
// written once for any 128-bit type in extended_arithmetic.h and defined on
// the host's in extended_arithmetic.cpp.
#pragma once

#include <cstdint>

#include "values/text.h"

namespace kweld {

class Extended {
 public:
  static constexpr int kExponentBias = 16383;
  static constexpr std::uint16_t kMaxBiasedExponent = 0x7FFF;  // infinity

  // +0.
  constexpr Extended() = default;

  // The value with these fields. A biased exponent of 0 holds +-0 and the
  // subnormal values (integer bit clear); 7FFF hex with significand
  // 8000000000000000 hex is infinity. Other fields must have the integer bit
  // set.
  static constexpr Extended FromFields(bool negative,
                                       std::uint16_t biased_exponent,
                                       std::uint64_t significand) {
    Extended x;
    x.negative_ = negative;
    x.biased_exponent_ = biased_exponent;
    x.significand_ = significand;
    return x;
  }

  // Exact widenings. A NaN must not be passed; infinities stay infinite.
  static Extended FromDouble(double x);
  static Extended FromFloat(float x);
  static Extended FromUnsigned(std::uint64_t n);

  bool negative() const { return negative_; }
  std::uint16_t biased_exponent() const { return biased_exponent_; }
  std::uint64_t significand() const { return significand_; }

  bool IsZero() const { return significand_ == 0; }
  bool IsInfinite() const { return biased_exponent_ == kMaxBiasedExponent; }
  Extended Negated() const {
    return FromFields(!negative_, biased_exponent_, significand_);
  }

  // Identical fields: +0 and -0 differ here; Compare orders values.
  friend bool operator==(const Extended&, const Extended&) = default;

 private:
  bool negative_ = false;
  std::uint16_t biased_exponent_ = 0;
  std::uint64_t significand_ = 0;
};

// The operations below take finite operands. A result beyond the extended
// range is infinity; one below its normal range is subnormal or zero.

Extended Multiply(const Extended& a, const Extended& b);

// a + b; an exact zero sum of nonzero operands is +0.
Extended Add(const Extended& a, const Extended& b);

// The digit generation of decimal conversion, for 1/16 <= f < 1: count
// times f becomes 10 f rounded to extended precision, its whole part (0 to
// 9) is the next digit, written as a character "0" to "9", and f keeps its
// fraction.
void GenerateDigits(const Extended& f, int count, char* digits);

// Rounds to the double or float nearest to x (ties to even); below the normal
// range onto the 2^-1074 or 2^-149 grid. Beyond the largest finite value plus
// half a unit in its last place the result is infinity with x's sign.
double RoundToDouble(const Extended& x);
float RoundToFloat(const Extended& x);

// Exact comparison of values; -0 equals +0.
Order Compare(const Extended& a, const Extended& b);

}  // namespace kweld
