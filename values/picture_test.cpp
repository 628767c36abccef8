/*
 * Tests the two stages of writing a number: ToDecimalDigits, which gives up to 16 digits and an
 * exponent, and FormatPicture, which rounds to a whole number and groups the digits. Hand-written
 * tables fix the edge cases. Random runs then compare ToDecimalDigits with std::to_string, and
 * FormatPicture with RoundedAndGrouped, a separate and simpler way to the same text that holds
 * only where 16 digits are enough.
 */
#include "values/picture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/random.h"
#include "tests/support/run_error_testing.h"
#include "values/number_services.h"

namespace kweld {
namespace {

constexpr TextView kPicture = "#,###,###";
// The default separators; the expected texts rely on "," between the thousands.
const CountrySeparators kComma;

// Copies the characters, because the Text that FormatPicture returns is gone at the end of the
// statement and a view into it would dangle.
std::string Formatted(double value,
                      const CountrySeparators& separators = kComma) {
  return std::string(FormatPicture(value, kPicture, separators).view());
}

TEST(ToDecimalDigitsTest, GivesDigitsAndExponent) {
  struct Case {
    double value;
    int sign;
    std::string digits;
    int exponent;
  };
  // The point stands before the first digit: 1000 is 0.1 * 10^4, so digit "1" and exponent 4, and
  // 0.05 is 0.5 * 10^-1.
  const Case cases[] = {
      {0.0, 0, "0", 0},
      {-0.0, 0, "0", 0},
      {1234, 1, "1234", 4},
      {1000, 1, "1", 4},
      {0.05, 1, "5", -1},
      {0.5, 1, "5", 0},
      {-7, -1, "7", 1},
      {1e16, 1, "1", 17},
      {9999999999999998, 1, "9999999999999998", 16},
      // 16 digits; a remainder above one half rounds up.
      {12345678901234567168.0, 1, "1234567890123457", 20},
      {0.1f, 1, "1000000014901161", 0},
      {DBL_MAX, 1, "1797693134862316", 309},
      {DBL_TRUE_MIN, 1, "4940656458412465", -323},
  };
  for (const Case& c : cases) {
    const DecimalForm form = ToDecimalDigits(c.value);
    EXPECT_EQ(form.sign, c.sign) << c.value;
    EXPECT_EQ(std::string(form.Digits()), c.digits) << c.value;
    EXPECT_EQ(form.exponent, c.exponent) << c.value;
  }
}

// FormatPicture forms whole numbers below 2^53 straight from the integer;
// this is what the general conversion gives for them.
TEST(ToDecimalDigitsTest, GivesEveryWholeNumberBelow2To53Exactly) {
  test::Random random(5);
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t limit = std::uint64_t{1} << (1 + random.Next() % 53);
    // Never 0: for "0" the erase below would leave no digits at all, while ToDecimalDigits gives
    // the digit "0". With limit 2 the result is 1.
    const std::uint64_t whole = 1 + random.Next() % (limit - 1);
    std::string digits = std::to_string(whole);
    // Taken before the zeros are cut off: 1200 has exponent 4 and digits "12".
    const int exponent = static_cast<int>(digits.size());
    digits.erase(digits.find_last_not_of('0') + 1);
    const DecimalForm form = ToDecimalDigits(static_cast<double>(whole));
    ASSERT_EQ(std::string(form.Digits()), digits) << whole;
    ASSERT_EQ(form.exponent, exponent) << whole;
  }
}

TEST(FormatPictureTest, WritesSingleValuesGroupedByThree) {
  struct Case {
    float value;
    std::string expected;
  };
  // Large values show the 16-digit limit: the float nearest 1e20 is 100000002004087734272, and its
  // digits after the 16th are written as zeros. In 99.5 and 999999.5 the carry runs through all
  // the nines and adds a digit.
  const Case cases[] = {
      {0.0f, ""},
      {-0.0f, ""},
      {StoreSingle(0.4), ""},
      {0.5f, "1"},
      {1.5f, "2"},
      {2.5f, "3"},
      {7.0f, "7"},
      {9.5f, "10"},
      {99.5f, "100"},
      {999.0f, "999"},
      {1000.0f, "1,000"},
      {12345.0f, "12,345"},
      {999999.5f, "1,000,000"},
      {1234567.0f, "1,234,567"},
      {9999999.0f, "9,999,999"},
      {12345678.0f, "12,345,678"},
      {StoreSingle(123456789.0), "123,456,792"},
      {StoreSingle(16777217.0), "16,777,216"},
      {StoreSingle(8388608.5), "8,388,608"},
      {-1234.0f, "-1,234"},
      {StoreSingle(-0.4), ""},
      {-0.5f, "-1"},
      {1e10f, "10,000,000,000"},
      {StoreSingle(1e20), "100,000,002,004,087,700,000"},
      {FLT_MAX, "340,282,346,638,528,900,000,000,000,000,000,000,000"},
      {StoreSingle(1e-40), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formatted(c.value), c.expected) << c.value;
  }
}

TEST(FormatPictureTest, WritesDoubleValuesWithTheSameRounding) {
  struct Case {
    double value;
    std::string expected;
  };
  // The literal 9007199254740993.0 is 2^53 + 1, which no double holds, so the value is already
  // 2^53 before formatting.
  const Case cases[] = {
      {123456789.0, "123,456,789"},
      {16777217.0, "16,777,217"},
      {-2.5, "-3"},
      {0.49999999999999994, ""},
      {9007199254740993.0, "9,007,199,254,740,992"},
      {1e16, "10,000,000,000,000,000"},
      {12345678901234567890.0, "12,345,678,901,234,570,000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formatted(c.value), c.expected) << c.value;
  }
  const std::string largest = Formatted(DBL_MAX);
  // 309 digits need a separator after each group of three counted from the right, except at the
  // front: 308 / 3 = 102, rounded down.
  EXPECT_EQ(largest.size(), 309u + 102u);
  EXPECT_EQ(largest.substr(0, 24), "179,769,313,486,231,600,");
}

// The plain rule the algorithm gives for every single-precision value below
// 10^16: the exact value rounded half away from zero, grouped by three.
std::string RoundedAndGrouped(double value, char thousands) {
  const double rounded = std::round(value);  // halves away from zero
  // Also catches the -0.0 that std::round gives for -0.4, so no lone "-" is returned.
  if (rounded == 0) return "";
  std::string digits =
      std::to_string(static_cast<std::uint64_t>(std::fabs(rounded)));
  std::string text = rounded < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    text += digits[i];
    const std::size_t to_come = digits.size() - 1 - i;
    if (to_come != 0 && to_come % 3 == 0) text += thousands;
  }
  return text;
}

TEST(FormatPictureTest, RoundsEverySingleValueBelow1e16HalfAwayFromZero) {
  test::Random random(7);
  for (int i = 0; i < 200'000; ++i) {
    // Every float bit pattern up to 10^16 in magnitude is as likely.
    // 5A0E1BCA hex is the float nearest 10^16, just above it.
    const std::uint32_t bits = random.Next() % 0x5A0E1BCAu;
    // The patterns stay below that of infinity, so FormatPicture never raises here; zero and
    // subnormal values are included.
    const float value = (i % 2 == 0 ? 1 : -1) * std::bit_cast<float>(bits);
    ASSERT_EQ(Formatted(value), RoundedAndGrouped(value, ',')) << value;
  }
  // Halves and their neighbours.
  for (int whole = 0; whole < 100'000; ++whole) {
    // Exact, since floats below 2^17 are at most 2^-7 apart. The neighbour towards zero must round
    // down while the half itself rounds away from zero.
    const float half = whole + 0.5f;
    for (const float value : {half, std::nextafter(half, 0.0f), -half}) {
      ASSERT_EQ(Formatted(value), RoundedAndGrouped(value, ',')) << value;
    }
  }
}

TEST(FormatPictureTest, WritesEveryIntegerUpTo1e16Exactly) {
  test::Random random(11);
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t limit = std::uint64_t{1} << (1 + random.Next() % 53);
    // The draw is below 2^53, so the conversion to double loses nothing. A 0 may come up and gives
    // the empty text on both sides.
    const double value = static_cast<double>(random.Next() % limit);
    ASSERT_EQ(Formatted(value), RoundedAndGrouped(value, ',')) << value;
  }
}

TEST(FormatPictureTest, UsesTheCountryThousandsSeparator) {
  const CountrySeparators dots{'.', ','};
  EXPECT_EQ(Formatted(1234567, dots), "1.234.567");
  EXPECT_EQ(Formatted(-1234, dots), "-1.234");
  EXPECT_EQ(Formatted(999.5, dots), "1.000");
}

TEST(FormatPictureTest, RaisesForOtherPicturesAndNonFiniteValues) {
  // The last picture begins with the supported one, which shows that the whole picture has to
  // match. The value 1.0 is valid, so the picture alone causes the error.
  for (const TextView picture : {"", "###", "#,##0", "#,###,###.##"}) {
    EXPECT_EQ(CodeRaisedBy([&] { FormatPicture(1.0, picture, kComma); }), 5)
        << picture;
  }
  EXPECT_EQ(CodeRaisedBy([] { Formatted(HUGE_VAL); }), 5);
  EXPECT_EQ(
      CodeRaisedBy([] { Formatted(std::numeric_limits<double>::quiet_NaN()); }),
      5);
}

}  // namespace
}  // namespace kweld
