/*
 * Pins down the rounding of StoreSingle and ScaleByPowerOfTen to the last bit, along with the
 * inputs at which they raise. Floats are compared as bit patterns; extended values are built with
 * Fields and compared by exponent and significand. The scaling results depend on the order of the
 * table multiplications, so a more accurate power of ten would fail here too.
 */
#include "values/number_services.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/support/run_error_testing.h"
#include "values/power_tables.h"

namespace kweld {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(StoreSingleTest, RoundsToNearestEvenAndRaisesOverflow) {
  struct Case {
    double value;
    float expected;  // ignored when code is not -1
    int code;
  };
  // FLT_MAX is 2^128 - 2^104, so 2^128 - 2^103 lies halfway to 2^128 and the tie goes up. Taking
  // off 2^75, one step of a double there, is enough to come back to FLT_MAX.
  const Case cases[] = {
      {0.0, 0.0f, -1},
      {1.2, 1.2000000476837158f, -1},
      {16777217.0, 16777216.0f, -1},  // a tie: to even
      {16777219.0, 16777220.0f, -1},  // a tie: to even, upwards
      {123456789.0, 123456792.0f, -1},
      {8388608.5, 8388608.0f, -1},
      {0x1p128 - 0x1p103, 0.0f, 6},  // reaches 2^128 when rounded
      {-(0x1p128 - 0x1p103), 0.0f, 6},
      {0x1p128 - 0x1p103 - 0x1p75, FLT_MAX, -1},
      {1e39, 0.0f, 6},
      {DBL_MAX, 0.0f, 6},
      {0x1p-150, 0.0f, -1},         // a tie between 0 and 2^-149
      {0x1.8p-149, 0x1p-148f, -1},  // a tie: to even, upwards
      {0x1.0000000000001p-150, 0x1p-149f, -1},
      {1e-40, 9.99994610111476e-41f, -1},  // subnormal
      {HUGE_VAL, 0.0f, 6},
      {kNaN, 0.0f, 6},
  };
  for (const Case& c : cases) {
    float stored = 0.0f;
    EXPECT_EQ(CodeRaisedBy([&] { stored = StoreSingle(c.value); }), c.code)
        << c.value;
    if (c.code == -1) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(stored),
                std::bit_cast<std::uint32_t>(c.expected))
          << c.value;
    }
  }
  // The value is below half of 2^-149 and rounds to zero, but the zero keeps the minus sign.
  EXPECT_TRUE(std::signbit(StoreSingle(-0x1p-151)));
}

// The significand carries its leading 1 bit explicitly and 0x3FFF stands for 2^0. Thus 10^7, which
// is 0x989680 and 24 bits long, has the exponent 0x3FFF + 23 = 0x4016.
Extended Fields(int biased_exponent, std::uint64_t significand) {
  return Extended::FromFields(
      false, static_cast<std::uint16_t>(biased_exponent), significand);
}

TEST(ScaleByPowerOfTenTest, MultipliesByEachOctalDigitInTurn) {
  const Extended one = Fields(0x3FFF, 0x8000000000000000);
  struct Case {
    Extended x;
    int n;
    Extended expected;
  };
  // The octal digits of n set the multiplications: 33 = 1 + 8 * 4 takes 10^1 then 10^32, and 289 =
  // 1 + 8 * 4 + 64 * 4 takes 10^1, 10^32 and 10^256.
  const Case cases[] = {
      {one, 0, one},
      {one, 7, Fields(0x4016, 0x9896800000000000)},
      // 10^-10 is 10^-2 then 10^-8, each product rounded: one unit below
      // the correctly rounded power; likewise 10^33.
      {one, -10, Fields(0x3FDD, 0xDBE6FECEBDEDD5BE)},
      {one, 33, Fields(0x406C, 0xC5371912364CE306)},
      {Extended::FromUnsigned(1'000'000'000'000'000'000), -58,
       Fields(0x3F7A, 0x8B61313BBABCE2C6)},
      {Extended::FromUnsigned(1'234'567'890'123'456'789), 1,
       Fields(0x403E, 0xAB54A98CEB1F0AD2)},
      {Extended::FromUnsigned(17'976'931'348'623'158'000u), 289,
       Fields(0x43FE, 0xFFFFFFFFFFFFFBAF)},
      {Extended::FromUnsigned(1'000'000'000'000'000'000), 20,
       Fields(0x407D, 0x96769950B50D88F4)},
  };
  for (const Case& c : cases) {
    const Extended got = ScaleByPowerOfTen(c.x, c.n);
    EXPECT_EQ(got.biased_exponent(), c.expected.biased_exponent()) << c.n;
    EXPECT_EQ(got.significand(), c.expected.significand()) << c.n;
  }
  const Extended negative = ScaleByPowerOfTen(one.Negated(), 2);
  EXPECT_TRUE(negative.negative());
  EXPECT_EQ(negative.significand(), 0xC800000000000000u);
}

TEST(ScaleByPowerOfTenTest, RaisesOutsideItsRange) {
  const Extended one = Fields(0x3FFF, 0x8000000000000000);
  EXPECT_EQ(CodeRaisedBy([&] { ScaleByPowerOfTen(one, 384); }), 5);
  EXPECT_EQ(CodeRaisedBy([&] { ScaleByPowerOfTen(one, -384); }), 5);
  EXPECT_EQ(CodeRaisedBy([&] { ScaleByPowerOfTen(one, 383); }), kNothingRaised);
  EXPECT_EQ(CodeRaisedBy([&] { ScaleByPowerOfTen(one, -383); }),
            kNothingRaised);
  // Overflow of the extended range itself.
  EXPECT_EQ(
      CodeRaisedBy([&] { ScaleByPowerOfTen(Fields(0x7FF0, 1ull << 63), 10); }),
      6);
}

}  // namespace
}  // namespace kweld
