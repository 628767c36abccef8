/*
 * Checks CountrySeparatorsOf against a table of host strings, from one-byte replacements to empty
 * and two-byte ones that must leave the defaults.
 */
#include "values/country_separators.h"

#include <gtest/gtest.h>

namespace kweld {
namespace {

TEST(CountrySeparatorsTest, TakesSingleByteSeparatorsOnly) {
  struct Case {
    const char* what;
    const char* thousands;
    const char* decimal;
    char thousands_taken;
    char decimal_taken;
  };
  // With no thousands given and a comma as decimal, both separators come out as commas, since
  // neither is checked against the other.
  const Case cases[] = {
      {"dot and comma", ".", ",", '.', ','},
      {"blank and comma", " ", ",", ' ', ','},
      {"none given", "", "", ',', '.'},
      {"no thousands", "", ",", ',', ','},
      {"two-byte thousands", "\xC2\xA0", ",", ',', ','},
      {"two-byte decimal", "'", "\xD9\xAB", '\'', '.'},
  };
  for (const Case& c : cases) {
    const CountrySeparators separators =
        CountrySeparatorsOf(c.thousands, c.decimal);
    EXPECT_EQ(separators.thousands, c.thousands_taken) << c.what;
    EXPECT_EQ(separators.decimal, c.decimal_taken) << c.what;
  }
}

}  // namespace
}  // namespace kweld
