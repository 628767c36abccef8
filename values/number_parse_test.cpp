/*
 * Checks ParseNumber against tables of texts, and plain integers against their own scaled
 * spellings. Table rows come from Reads, ReadsButNotSingle or Fails and go to Check, which
 * compares the error code first, then the double, then what StoreSingle makes of that double.
 * Values are compared as bit patterns, so a wrong last bit or a wrong sign of zero fails. The last
 * test looks at the error object itself, which the tables reduce to its code.
 */
#include "values/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <string>

#include "tests/support/random.h"
#include "tests/support/run_error_testing.h"
#include "values/number_services.h"

namespace kweld {
namespace {

using std::string_literals::operator""s;

// What reading a text gives, and what storing the result into single
// precision gives; a code of -1 means no error.
struct Case {
  std::string text;
  int code = -1;
  double value = 0;
  int single_code = -1;
  // Compared only when both codes are -1.
  float single = 0;
};

Case Reads(std::string text, double value, float single) {
  return {std::move(text), -1, value, -1, single};
}
// The expected single is the language's own conversion, so value must lie within the range of
// float, outside which the cast is undefined. Larger doubles go through ReadsButNotSingle.
Case Reads(std::string text, double value) {
  return Reads(std::move(text), value, static_cast<float>(value));
}
Case ReadsButNotSingle(std::string text, double value) {
  return {std::move(text), -1, value, 6, 0};
}
// The remaining fields keep their defaults, since Check returns before reading them.
Case Fails(std::string text, int code) { return {std::move(text), code}; }

// A failed ASSERT_EQ leaves only this function, so the rest of the table still runs; the trace
// names the text that failed.
void Check(const Case& c) {
  SCOPED_TRACE("text '" + c.text + "'");
  double value = 0;
  ASSERT_EQ(CodeRaisedBy([&] { value = ParseNumber(c.text); }), c.code);
  if (c.code != -1) return;
  // An ordinary comparison would take 0.0 and -0.0 as equal, yet "-0" must give the first and
  // "-1E-400" the second.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
            std::bit_cast<std::uint64_t>(c.value))
      << value << " instead of " << c.value;
  float single = 0;
  ASSERT_EQ(CodeRaisedBy([&] { single = StoreSingle(value); }), c.single_code);
  if (c.single_code != -1) return;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(single),
            std::bit_cast<std::uint32_t>(c.single))
      << single << " instead of " << c.single;
}

// The number ends where a character no longer fits: in "1.5e1.5" the second point stops the
// exponent at 1, giving 1.5 * 10 = 15, and "5+3" stops at the sign. Near 123456789 neighbouring
// floats are 8 apart, hence the single 123456792.
TEST(ParseNumberTest, ReadsTheDecimalForm) {
  const Case cases[] = {
      Reads("", 0),
      Reads("   ", 0),
      Reads("12345", 12345),
      Reads(" 12 345", 12345),
      Reads("\t7\t", 7),
      Reads("1.2M", 1.2, 1.2000000476837158f),
      Reads("12E3", 12000),
      Reads("1D2", 100),
      Reads("5 e 3", 5000),
      Reads("1e", 1),
      Reads("1.5e1.5", 15),
      Reads("-5", -5),
      Reads("+5", 5),
      Reads("5-", 5),
      Reads("5+3", 5),
      Reads("+-5", 0),
      Reads("--5", 0),
      Reads("-0", 0.0),
      Reads("abc", 0),
      Reads("E5", 0),
      Reads("12,345", 12),
      Reads("1..2", 1),
      Reads(".5", 0.5),
      Reads("-.5", -0.5),
      Reads("- 5", -5),
      Reads("1\r2\n3", 123),
      Reads("\r-1 . 5", -1.5),
      Reads("0.00125", 0.00125),
      Reads("000123.4500", 123.45),
      Reads("5e+", 5),
      Reads("5e-3", 0.005),
      Reads("2.5d+ 2", 250),
      Reads("1E-400", 0.0),
      Reads("-1E-400", -0.0),
      Reads("1E-99999", 0),
      Reads("16777217", 16777217, 16777216),
      Reads("123456789", 123456789, 123456792),
      Reads("8388608.5", 8388608.5, 8388608),
      Reads("3.4028235E38", 3.4028235e38, FLT_MAX),
      ReadsButNotSingle("1E39", 1e39),
      ReadsButNotSingle("1.7976931348623158E308", DBL_MAX),
      Reads("1E-40", 1e-40, 9.99994610111476e-41f),
      Reads("4.9406564584124654E-324", DBL_TRUE_MIN, 0),
      Reads("12345678901234567890", 12345678901234567168.0,
            12345679395506094080.0f),
      // The 20th and later significant digits are dropped, not rounded.
      Reads("1234567890123456789.9", 1234567890123456768.0,
            1234567939550609408.0f),
      Reads("0.00000000000000000000123456789012345678999",
            1.234567890123456789e-21),
      Fails("1E400", 6),
      Fails("-1E400", 6),
      Fails("1E99999", 6),
      Fails("1.7976931348623159E308", 6),
  };
  for (const Case& c : cases) Check(c);
}

// "&HFFFF" is -1 as a 16-bit integer, while a further "&" makes it 32-bit and so 65535. "&18"
// stops at the 8, which is no octal digit. Blanks are not passed over here: "&H 5" gives 0, unlike
// "- 5" in the decimal form.
TEST(ParseNumberTest, ReadsTheRadixForm) {
  const Case cases[] = {
      Reads("&H1F", 31),
      Reads(" &h1f", 31),
      Reads("&HFFFF", -1),
      Reads("&HFFFF&", 65535),
      Reads("&H10000", 65536),
      Reads("&O17", 15),
      Reads("&17", 15),
      Reads("&+5", 5),
      Reads("&18", 1),
      Reads("&H 5", 0),
      Reads("&H8000", -32768),
      Reads("&HFFFFFFFF", -1),
      Reads("&H7FFFFFFF", 2147483647),
      Reads("&H-0", 0),
      Reads("&hzz", 0),
      Reads("&", 0),
      Reads("&HFFFF#", -1),
      Reads("&o777!", 511),
      Fails("&-5", 6),
      Fails("&H-5", 6),
      Fails("&H-", 6),
      Fails("&H100000000", 6),
      Fails("&H10000%", 13),
      Fails("&HFFFFFFFF&", 13),
  };
  for (const Case& c : cases) Check(c);
}

// A suffix judges the spelling as well as the value: "1E2%" and "12.%" raise 13 though 100 and 12
// would fit 16 bits. An empty number takes "%", but a lone sign or point before it does not.
TEST(ParseNumberTest, ChecksTypeSuffixes) {
  const Case cases[] = {
      Reads("12%", 12),
      Reads("12 %", 12),
      Reads("%", 0),
      Reads(" %", 0),
      Reads("32767%", 32767),
      Reads("-32768%", -32768),
      Reads("-0%", 0),
      Reads("70000&", 70000),
      Reads("-2147483648&", -2147483648.0),
      Reads("12.5@", 12.5),
      Reads("922337203685477.5807@", 922337203685477.5807),
      Reads("-922337203685477.5808@", -922337203685477.5808),
      Reads("-@", 0),
      Reads("12.5#", 12.5),
      Reads("1E2!", 100),
      Reads("&HFFFF%", -1),
      Fails("40000%", 13),
      Fails("32768%", 13),
      Fails("-32769%", 13),
      Fails("12.5%", 13),
      Fails("1E2%", 13),
      Fails("12.%", 13),
      Fails("-%", 13),
      Fails(".%", 13),
      Fails("99999999999999999999999%", 13),
      Fails("2147483648&", 13),
      Fails("1.5&", 13),
      Fails("1.23456@", 13),
      Fails("1E2@", 13),
      Fails("1234567890123456@", 13),
      Fails("922337203685477.5808@", 13),
      // A carriage return is no blank before the "&": the decimal scan takes
      // it, and the "&" is then a suffix of the empty number.
      Fails("\r&H1F", 13),
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseNumberTest, ScansAWindowOf128Characters) {
  // With the leading 1 this makes 131 characters, of which the window keeps the 1 and 127 zeros:
  // 1e127. A carriage return in front uses up one place, leaving 1e126. Likewise 5 digits and 123
  // blanks fill the window before the "%", while 122 blanks leave it as character 128.
  const std::string zeros(130, '0');
  const Case cases[] = {
      // Fewer than 128 characters: all of them, whatever the blanks.
      Reads(std::string(126, ' ') + "7", 7),
      // 128 or more: the leading blanks do not count, then 128 characters.
      Reads(std::string(200, ' ') + "42", 42),
      ReadsButNotSingle("1" + zeros, 1e127),
      ReadsButNotSingle("\n\t " + ("1" + zeros), 1e127),
      // A carriage return is not skipped before the window.
      ReadsButNotSingle("\r1" + zeros, 1e126),
      // The suffix beyond the window is not seen.
      Reads("40000" + std::string(123, ' ') + "%", 40000),
      Fails("40000" + std::string(122, ' ') + "%", 13),
      // A character of code 0 ends the text.
      Reads("12"s + '\0' + "34", 12),
      Reads("40000"s + '\0' + "%", 40000),
      Reads('\0' + "5"s, 0),
  };
  for (const Case& c : cases) Check(c);
}

// Plain integers below 2^53 are read straight as integers; the scaled form
// that a point or an exponent part leads to gives the same values.
TEST(ParseNumberTest, ReadsPlainIntegersAsTheScaledFormDoes) {
  test::Random random(9);
  for (int i = 0; i < 100'000; ++i) {
    // A limit drawn from 2^1 to 2^54 varies the length of the numbers; one fixed limit would make
    // nearly all of them long.
    const std::uint64_t limit = std::uint64_t{1} << (1 + random.Next() % 54);
    std::string text = std::to_string(random.Next() % limit);
    // A drawn 0 becomes "-000", so the sign of zero is compared across the spellings too.
    if (i % 3 == 0) text = "-00" + text;
    const double plain = ParseNumber(text);
    // Numbers below 2^54 have at most 17 digits, so even with ".0" added they stay within the 19
    // that count and nothing is dropped.
    for (const std::string& scaled : {text + ".", text + "E0", text + ".0"}) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(ParseNumber(scaled)),
                std::bit_cast<std::uint64_t>(plain))
          << scaled;
    }
  }
}

TEST(ParseNumberTest, NamesTheCallersSiteInItsError) {
  const CallSite site = CallSite::Here();
  try {
    ParseNumber("1E400", site);
    // Reached only when ParseNumber returns normally; an exception of another type is not caught
    // here and fails the test as well.
    FAIL() << "no error raised";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 6);
    EXPECT_EQ(error.address(), site.Address());
  }
}

}  // namespace
}  // namespace kweld
