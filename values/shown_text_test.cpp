/*
 * Checks both notations against tables of raw input and expected output. Several names appear in
 * both tables in similar form, which shows where the notations part: a blank passes through Shown
 * untouched but makes QuotedForDiff add quotes.
 */
#include "values/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kweld {
namespace {

TEST(ShownTest, EscapesEveryByteATerminalCouldActOn) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // The case with a leading NUL gives its length, 4, since a plain literal would end at that byte.
  const Case cases[] = {
      {"/srv/bbs/files.bbs", "/srv/bbs/files.bbs"},
      {"a b~", "a b~"},
      {"\x1b[2J", "\\x1B[2J"},
      {"a\nb\rc", "a\\x0Ab\\x0Dc"},
      {std::string("\0\x7f\x80\xff", 4), "\\x00\\x7F\\x80\\xFF"},
      {"C:\\BBS\\\"X\"", "C:\\x5CBBS\\x5C\\x22X\\x22"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.bytes), c.shown) << c.bytes;
}

TEST(QuotedForDiffTest, QuotesNamesAsDiffHeadersDo) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  // The two bytes C3h and A9h are escaped one by one, as octal 303 and 251: the function works on
  // bytes, not on UTF-8 characters.
  const Case cases[] = {
      {"files.bbs", "files.bbs"},
      {"/srv/bbs/files.bbs", "/srv/bbs/files.bbs"},
      {"my list", "\"my list\""},
      {"a\x1b[2Jb", "\"a\\033[2Jb\""},
      {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
      {"\a\b\v\f", "\"\\a\\b\\v\\f\""},
      {"C:\\BBS\\\"X\"", "\"C:\\\\BBS\\\\\\\"X\\\"\""},
      {"caf\xc3\xa9", "\"caf\\303\\251\""},
      {"a\x7f", "\"a\\177\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuotedForDiff(c.name), c.quoted) << c.name;
  }
}

}  // namespace
}  // namespace kweld
