/*
 * Checks the Extended number type and its arithmetic in three layers. Fixed cases pin rounding,
 * signed zeros, overflow and subnormals on every host; then random operands run through the
 * portable and the built-in 128-bit arithmetic side by side; last, on x86-64 with an 80-bit long
 * double, the same operations are held against the hardware. Results are compared largely as text
 * from Describe or as raw bits, so that a wrong sign of zero shows. The random tests draw from a
 * generator held by their fixture, which starts from a fixed seed, so a failure can be repeated.
 */
#include "values/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <sstream>
#include <string>

#include "tests/support/extended_operands.h"
#include "tests/support/random.h"
#include "values/extended_arithmetic.h"
#include "values/wide.h"

namespace kweld {
namespace {

// Shows the three fields rather than the value, so +0 and -0 differ and a failure message names
// the exact bits. std::hex stays set on the stream and covers the significand too; 1.0 reads
// "+3fff:8000000000000000".
std::string Describe(const Extended& x) {
  std::ostringstream out;
  out << (x.negative() ? "-" : "+") << std::hex << x.biased_exponent() << ":"
      << x.significand();
  return out.str();
}

constexpr int kBias = Extended::kExponentBias;
// The format stores its leading one explicitly, so a normal number has this bit set. The value is
// significand * 2^(exponent - kBias - 63), which makes Positive(kBias, kTop) equal to 1.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

Extended Positive(int exponent, std::uint64_t significand) {
  return Extended::FromFields(false, static_cast<std::uint16_t>(exponent),
                              significand);
}

// Widening loses nothing, so each expectation is exact. Subnormal doubles and floats become normal
// here, because the exponent range is wider: 3 * 2^-1074 is 1.5 * 2^-1073, hence exponent kBias -
// 1073 and significand 0xC000000000000000.
TEST(ExtendedTest, WidensExactly) {
  struct Case {
    double value;
    Extended expected;
  };
  const Case cases[] = {
      {1.0, Positive(kBias, kTop)},
      {-2.5, Extended::FromFields(true, kBias + 1, 0xA000000000000000)},
      {0.1, Positive(kBias - 4, 0xCCCCCCCCCCCCD000)},
      {DBL_MAX, Positive(kBias + 1023, 0xFFFFFFFFFFFFF800)},
      {DBL_TRUE_MIN, Positive(kBias - 1074, kTop)},
      {3 * DBL_TRUE_MIN, Positive(kBias - 1073, 0xC000000000000000)},
      {-0.0, Extended::FromFields(true, 0, 0)},
      {HUGE_VAL, Positive(0x7FFF, kTop)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Extended::FromDouble(c.value)), Describe(c.expected))
        << c.value;
  }
  EXPECT_EQ(Describe(Extended::FromFloat(FLT_TRUE_MIN)),
            Describe(Positive(kBias - 149, kTop)));
  EXPECT_EQ(
      Describe(Extended::FromFloat(-FLT_MAX)),
      Describe(Extended::FromFields(true, kBias + 127, 0xFFFFFF0000000000)));
  // All 64 bits set fill the significand exactly, so even the largest unsigned value needs no
  // rounding.
  EXPECT_EQ(Describe(Extended::FromUnsigned(~std::uint64_t{0})),
            Describe(Positive(kBias + 63, ~std::uint64_t{0})));
  EXPECT_EQ(Describe(Extended::FromUnsigned(0)), Describe(Extended()));
}

// Fixed cases that hold on every host; the comparison with the hardware
// format below covers the rest where it exists.
TEST(ExtendedTest, RoundsProductsAndSumsToNearestEven) {
  const Extended one = Positive(kBias, kTop);
  // Half the gap between 1 and the next larger value, so adding it to 1 makes an exact tie. Below
  // 1 the gap is itself 2^-64, which is why 1 - 2^-64 is exact.
  const Extended ulp_half = Positive(kBias - 64, kTop);  // 2^-64
  const Extended ulp = Positive(kBias - 63, kTop);       // 2^-63
  const Extended three = Positive(kBias + 1, 0xC000000000000000);
  struct Case {
    const char* what;
    Extended result;
    Extended expected;
  };
  // Two products traced: (2^64 - 1) * 3 is 3 * 2^64 - 3, and at exponent 65 one unit is 4, so the
  // significand 0xC000000000000000 - 0.75 rounds to 0xBFFFFFFFFFFFFFFF. In the subnormal case
  // 2^-16382 * 2^-2 keeps the scale of exponent 1 under exponent field 0, so the top bit just
  // moves two places down.
  const Case cases[] = {
      // 1 + 2^-64 is a tie: to the even 1; 1 + 2^-63 + 2^-64 goes up.
      {"1 + 2^-64", Add(one, ulp_half), one},
      {"(1 + 2^-63) + 2^-64", Add(Add(one, ulp), ulp_half),
       Positive(kBias, kTop + 2)},
      {"1 - 2^-64", Add(one, ulp_half.Negated()),
       Positive(kBias - 1, ~std::uint64_t{0})},
      {"1 - 1", Add(one, one.Negated()), Extended()},
      {"-0 + -0", Add(Extended().Negated(), Extended().Negated()),
       Extended().Negated()},
      // The lost low bits of a far smaller operand decide a tie.
      {"1 - 2^-200", Add(one, Positive(kBias - 200, kTop).Negated()), one},
      {"1 - (2^-65 + 2^-128)",
       Add(one, Positive(kBias - 65, kTop | 1).Negated()),
       Positive(kBias - 1, ~std::uint64_t{0})},
      {"1 + (2^-64 + 2^-127)", Add(one, Positive(kBias - 64, kTop | 1)),
       Positive(kBias, kTop + 1)},
      {"(2^64 - 1) * 3",
       Multiply(Positive(kBias + 63, ~std::uint64_t{0}), three),
       Positive(kBias + 65, 0xBFFFFFFFFFFFFFFF)},
      {"0.1 * 10",
       Multiply(Positive(kBias - 4, 0xCCCCCCCCCCCCCCCD),
                Positive(kBias + 3, 0xA000000000000000)),
       one},
      {"-3 * 0", Multiply(three.Negated(), Extended()), Extended().Negated()},
      {"overflow", Multiply(Positive(0x7FFE, kTop), three),
       Positive(0x7FFF, kTop)},
      {"to subnormal", Multiply(Positive(1, kTop), Positive(kBias - 2, kTop)),
       Positive(0, kTop >> 2)},
      {"below half the least subnormal",
       Multiply(Positive(1, kTop), Positive(kBias - 65, kTop)), Extended()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(c.result), Describe(c.expected)) << c.what;
  }
}

// Digits come from repeated multiplication by ten, each product rounded to 64 bits before its
// integer part is taken off. The rounding errors are part of the expected result, so an exact
// digit generator would fail here.
TEST(ExtendedTest, GeneratesDigitsWithEveryProductRounded) {
  struct Case {
    Extended f;
    const char* expected;  // exact digits would differ from the 18th on
  };
  // The last case shows the drift. (1 - 2^-64) * 10 lies 10 * 2^-64 below ten, but the unit there
  // is 16 * 2^-64, so it rounds to 10 - 2^-60 and leaves 1 - 2^-60. Nineteen exact steps later
  // that gap has grown to about 8.67, giving a last digit of 1, where exact digits would end in 4.
  const Case cases[] = {
      {Positive(kBias - 1, 0xF311D8A3C2CE6F44), "94949106214590427519"},
      {Positive(kBias - 4, 0xFCE42C8218072E8C), "12348208210005714750"},
      {Positive(kBias - 1, 0xD5F4B3B2E4B06CE6), "83576510541451094621"},
      {Positive(kBias - 1, kTop), "50000000000000000000"},
      {Positive(kBias - 1, ~std::uint64_t{0}), "99999999999999999991"},
  };
  for (const Case& c : cases) {
    // The buffer holds digits without a terminating zero, so the string below is built with its
    // length.
    char digits[20];
    GenerateDigits(c.f, 20, digits);
    EXPECT_EQ(std::string(digits, 20), c.expected) << Describe(c.f);
  }
}

TEST(ExtendedTest, RoundsToDoubleAndFloatAtTheEdges) {
  struct Case {
    const char* what;
    Extended value;
    double expected;
  };
  // A double keeps 53 of the 64 bits, so the low 11 are dropped and 1 << 10 is exactly half a
  // unit. In 0xFFFFFFFFFFFFFC00 those bits are 0x400, a tie that goes up to 2^1024; in
  // 0xFFFFFFFFFFFFFBFF they are 0x3FF and go down. Subnormal results keep fewer bits, so the tie
  // moves: 2^-1075 is half of DBL_TRUE_MIN and goes to the even 0.
  const Case cases[] = {
      // 2^53 + 1: a tie, to the even 2^53; 2^53 + 3 goes up to 2^53 + 4.
      {"2^53 + 1", Positive(kBias + 53, kTop | 1 << 10), 0x1p53},
      {"2^53 + 3", Positive(kBias + 53, kTop | 3 << 10), 0x1p53 + 4},
      // 2^1024 - 2^970 reaches infinity, one unit less stays finite.
      {"2^1024 - 2^970", Positive(kBias + 1023, 0xFFFFFFFFFFFFFC00), HUGE_VAL},
      {"just below", Positive(kBias + 1023, 0xFFFFFFFFFFFFFBFF), DBL_MAX},
      {"2^-1075", Positive(kBias - 1075, kTop), 0.0},
      {"3 * 2^-1076", Positive(kBias - 1075, 0xC000000000000000), DBL_TRUE_MIN},
      {"1.5 * 2^-1074", Positive(kBias - 1074, 0xC000000000000000),
       2 * DBL_TRUE_MIN},
      {"just below 2^-1022", Positive(kBias - 1023, 0xFFFFFFFFFFFFFFFF),
       DBL_MIN},
  };
  for (const Case& c : cases) {
    // Compared as bits, since == would accept -0.0 for 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(RoundToDouble(c.value)),
              std::bit_cast<std::uint64_t>(c.expected))
        << c.what;
  }
  // The value -2^-16382 is far too small for a double and becomes zero, but its sign must survive.
  EXPECT_TRUE(std::signbit(RoundToDouble(Positive(1, kTop).Negated())));
  // A float drops the low 40 bits, so 0x8000000000 is the half unit. Here it is an exact tie above
  // FLT_MAX and goes to infinity; the next line, one unit less, stays finite.
  EXPECT_EQ(RoundToFloat(Positive(kBias + 127, 0xFFFFFF8000000000)), HUGE_VALF);
  EXPECT_EQ(RoundToFloat(Positive(kBias + 127, 0xFFFFFF7FFFFFFFFF)), FLT_MAX);
  EXPECT_EQ(RoundToFloat(Positive(kBias - 150, kTop)), 0.0f);
  // A single bit above 2^-150 breaks the tie that the line before sends to zero.
  EXPECT_EQ(RoundToFloat(Positive(kBias - 150, kTop | 1)), FLT_TRUE_MIN);
}

// Zeros of either sign are equal, though Describe tells them apart. For negative values the order
// of the magnitudes turns round, so -1 is less than the negated least subnormal.
TEST(ExtendedTest, ComparesValues) {
  const Extended one = Positive(kBias, kTop);
  const Extended tiny = Positive(0, 1);
  EXPECT_EQ(Compare(Extended(), Extended().Negated()), Order::kEqual);
  EXPECT_EQ(Compare(tiny, Extended()), Order::kGreater);
  EXPECT_EQ(Compare(tiny.Negated(), Extended()), Order::kLess);
  EXPECT_EQ(Compare(one.Negated(), tiny.Negated()), Order::kLess);
  EXPECT_EQ(Compare(one, Positive(kBias, kTop + 1)), Order::kLess);
  EXPECT_EQ(Compare(Positive(0x7FFF, kTop), one), Order::kGreater);
}

// Random operands over the whole range, subnormals included, with the short
// significands that make exact products and ties common.
class RandomOperandTest : public ::testing::Test {
 protected:
  // Declared before operands_, which is constructed from it; members are initialised in the order
  // of declaration, so swapping the two would hand over an unconstructed generator. GoogleTest
  // makes a new fixture for each test, so the sequence does not depend on which tests ran before.
  test::Random random_{20240611};
  test::ExtendedOperands<test::Random> operands_{random_};
};

#if defined(__SIZEOF_INT128__)

// The portable 128-bit type gives the same bits as the built-in one for every
// operation; hosts without the built-in type have the golden vectors.
class PortableArithmeticTest : public RandomOperandTest {
 protected:
  using Portable = extended_internal::Arithmetic<PortableWide>;
  using Native = extended_internal::Arithmetic<NativeWide>;
  static constexpr int kCases = 200'000;
};

// Both instantiations get identical operands. The first mismatch ends the test, and where an
// operand is streamed into the message it can be copied into a fixed case.
TEST_F(PortableArithmeticTest, GivesTheBitsOfTheBuiltInType) {
  for (int i = 0; i < kCases; ++i) {
    const Extended a = operands_.AnyOperand();
    const Extended b = operands_.AddendFor(a);
    const Extended c = operands_.AnyOperand();
    ASSERT_EQ(Describe(Portable::Multiply(a, c)),
              Describe(Native::Multiply(a, c)))
        << Describe(a) << " * " << Describe(c);
    ASSERT_EQ(Describe(Portable::Add(a, b)), Describe(Native::Add(a, b)))
        << Describe(a) << " + " << Describe(b);
    // The second choice is based on 2^-1050, which lies among the subnormal doubles (below
    // 2^-1022), where fewer bits are kept and rounding takes another position.
    const Extended near_double = random_() % 2
                                     ? operands_.Operand(kBias, 1100)
                                     : operands_.Operand(kBias - 1050, 40);
    // The rounded result serves twice: as the expected bits, and as the input of FromDouble, which
    // thus sees doubles that rounding really produces.
    const double x = Native::RoundToDouble(near_double);
    ASSERT_EQ(
        std::bit_cast<std::uint64_t>(Portable::RoundToDouble(near_double)),
        std::bit_cast<std::uint64_t>(x))
        << Describe(near_double);
    ASSERT_EQ(Describe(Portable::FromDouble(x)),
              Describe(Native::FromDouble(x)));
    // The same plan for floats, whose subnormals lie below 2^-126, so 2^-140 falls among them.
    const Extended near_float = random_() % 2
                                    ? operands_.Operand(kBias, 160)
                                    : operands_.Operand(kBias - 140, 20);
    const float y = Native::RoundToFloat(near_float);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(Portable::RoundToFloat(near_float)),
              std::bit_cast<std::uint32_t>(y))
        << Describe(near_float);
    ASSERT_EQ(Describe(Portable::FromFloat(y)), Describe(Native::FromFloat(y)));
    // Shifting right by 0 to 63 places varies the bit length of n; a shift by 64 would be
    // undefined for a 64-bit value.
    const int shift = static_cast<int>(random_() % 64);
    const std::uint64_t n = random_() >> shift;
    ASSERT_EQ(Describe(Portable::FromUnsigned(n)),
              Describe(Native::FromUnsigned(n)));
  }
}

// Runs a quarter of the cases, 50,000 fractions, as each one takes 24 digit steps in both types.
// An early difference carries into later digits, so comparing the whole string is enough.
TEST_F(PortableArithmeticTest, GeneratesTheDigitsOfTheBuiltInType) {
  for (int i = 0; i < kCases / 4; ++i) {
    const Extended f = operands_.Fraction();
    char portable[24];
    char native[24];
    Portable::GenerateDigits(f, 24, portable);
    Native::GenerateDigits(f, 24, native);
    ASSERT_EQ(std::string(portable, 24), std::string(native, 24))
        << Describe(f);
  }
}

#endif

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

// The hardware's own extended format: every result must match it bit for
// bit.
class HardwareExtendedTest : public RandomOperandTest {
 protected:
  static constexpr int kPairs = 1'000'000;

  // Builds the x87 memory layout: eight bytes of significand, then two bytes with the sign in bit
  // 15 above the exponent, all little-endian. The leading one is explicit in both formats, so the
  // significand is copied unchanged. For -2.5 the last two bytes hold 0x8000 | 0x4000 = 0xC000.
  // The remaining bytes are padding and stay zero.
  static long double ToHardware(const Extended& x) {
    unsigned char bytes[sizeof(long double)] = {};
    const std::uint64_t significand = x.significand();
    const std::uint16_t sign_exponent = static_cast<std::uint16_t>(
        (x.negative() ? 0x8000 : 0) | x.biased_exponent());
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &sign_exponent, 2);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

  // The reverse of ToHardware. Only the first ten bytes are read, because the padding after them
  // has no defined content.
  static Extended FromHardware(long double value) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    std::uint64_t significand;
    std::uint16_t sign_exponent;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    return Extended::FromFields((sign_exponent & 0x8000) != 0,
                                sign_exponent & 0x7FFF, significand);
  }

  // Use through ASSERT_NO_FATAL_FAILURE, so the first mismatch ends a loop.
  static void ExpectSame(const Extended& got, long double expected,
                         const Extended& a, const Extended& b,
                         const char* what) {
    ASSERT_EQ(Describe(got), Describe(FromHardware(expected)))
        << what << " of " << Describe(a) << " and " << Describe(b);
  }
};

TEST_F(HardwareExtendedTest, MultiplyMatches) {
  for (int i = 0; i < kPairs; ++i) {
    const Extended a = operands_.AnyOperand();
    const Extended b = operands_.AnyOperand();
    // Relies on the x87 default of rounding to nearest even with a 64-bit significand. The
    // volatile object makes the compiler store the product and read it back before it is compared.
    volatile long double product = ToHardware(a) * ToHardware(b);
    ASSERT_NO_FATAL_FAILURE(
        ExpectSame(Multiply(a, b), product, a, b, "product"));
  }
}

TEST_F(HardwareExtendedTest, AddMatches) {
  for (int i = 0; i < kPairs; ++i) {
    const Extended a = operands_.AnyOperand();
    const Extended b = operands_.AddendFor(a);
    volatile long double sum = ToHardware(a) + ToHardware(b);
    ASSERT_NO_FATAL_FAILURE(ExpectSame(Add(a, b), sum, a, b, "sum"));
  }
}

// The digit oracle is the slowest of them (the hardware's truncation changes
// its control word per digit), so its pairs are dealt out to shards that the
// test runner can run side by side, each with a seed of its own.
constexpr int kDigitShards = 4;

// WithParamInterface adds the shard number to the hardware fixture, so ToHardware and the operands
// stay available while GetParam tells the shards apart.
class HardwareDigitsTest : public HardwareExtendedTest,
                           public ::testing::WithParamInterface<int> {
 protected:
  // The base class members already exist when this body runs, so the generator is replaced in
  // place; shards 0 to 3 get the seeds 20240611 to 20240614. The new seed reaches the operands
  // only as long as operands_ draws from random_ itself and not from a copy.
  HardwareDigitsTest() { random_ = test::Random(20240611 + GetParam()); }
};

TEST_P(HardwareDigitsTest, GenerateDigitsMatches) {
  constexpr int kCount = 24;
  // Each of the four shards takes 250,000 fractions, a million together.
  for (int i = 0; i < kPairs / kDigitShards; ++i) {
    const Extended f = operands_.Fraction();
    char digits[kCount];
    GenerateDigits(f, kCount, digits);
    volatile long double x = ToHardware(f);
    for (int d = 0; d < kCount; ++d) {
      // Only this product rounds; taking off the integer part is exact. For x below 1 the integer
      // part is at most 9, since even 1 - 2^-64 times ten rounds to 10 - 2^-60, so each step gives
      // one decimal digit.
      x = x * 10.0L;
      const long double whole = std::truncl(x);
      x = x - whole;
      ASSERT_EQ(digits[d], '0' + static_cast<int>(whole))
          << "digit " << d << " of " << Describe(f);
    }
  }
}

// Range leaves out its end, so the parameters are 0 to kDigitShards - 1.
INSTANTIATE_TEST_SUITE_P(Shards, HardwareDigitsTest,
                         ::testing::Range(0, kDigitShards));

TEST_F(HardwareExtendedTest, RoundingToDoubleMatches) {
  for (int i = 0; i < kPairs; ++i) {
    const Extended a = random_() % 2 ? operands_.Operand(kBias, 1100)
                                     : operands_.Operand(kBias - 1050, 40);
    volatile long double value = ToHardware(a);
    // The cast lets the hardware do the rounding. The result is then widened again by both sides,
    // which checks FromDouble on the same value.
    const double expected = static_cast<double>(value);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(RoundToDouble(a)),
              std::bit_cast<std::uint64_t>(expected))
        << Describe(a);
    ASSERT_EQ(Describe(Extended::FromDouble(expected)),
              Describe(FromHardware(expected)));
  }
}

TEST_F(HardwareExtendedTest, RoundingToFloatMatches) {
  for (int i = 0; i < kPairs; ++i) {
    const Extended a = random_() % 2 ? operands_.Operand(kBias, 160)
                                     : operands_.Operand(kBias - 140, 20);
    volatile long double value = ToHardware(a);
    // As for doubles, with the float's narrower significand and range; the rounded value again
    // feeds the widening check below.
    const float expected = static_cast<float>(value);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(RoundToFloat(a)),
              std::bit_cast<std::uint32_t>(expected))
        << Describe(a);
    ASSERT_EQ(Describe(Extended::FromFloat(expected)),
              Describe(FromHardware(expected)));
  }
}

TEST_F(HardwareExtendedTest, CompareMatches) {
  for (int i = 0; i < kPairs; ++i) {
    const Extended a = operands_.AnyOperand();
    // Often the same or a neighbouring value, so that equality is reached.
    Extended b = operands_.AnyOperand();
    switch (random_() % 4) {
      case 0:
        // A negated copy is equal only when a is zero; otherwise it checks that the sign decides.
        b = random_() % 2 ? a : a.Negated();
        break;
      case 1:
        // Flips the lowest significand bit in half of these draws and leaves an equal copy in the
        // rest.
        b = Extended::FromFields(a.negative(), a.biased_exponent(),
                                 a.significand() ^ (random_() % 2));
        break;
      default:
        break;
    }
    const long double x = ToHardware(a);
    const long double y = ToHardware(b);
    // Anything neither less nor greater counts as equal, so this mapping holds only for operands
    // that are not NaN.
    const Order expected =
        x < y ? Order::kLess : (x > y ? Order::kGreater : Order::kEqual);
    ASSERT_EQ(Compare(a, b), expected) << Describe(a) << " " << Describe(b);
  }
}

#else

// Keeps the suite's name in the report as skipped on hosts without the format, instead of letting
// it vanish silently.
TEST(HardwareExtendedTest, MatchesHardware) {
  GTEST_SKIP() << "no 80-bit long double on this host to compare against";
}

#endif

}  // namespace
}  // namespace kweld
