/*
 * Exercises the command text, the cutting functions, joining and assignment, mostly through tables
 * of input and expected result. Errors are checked by the code raised, with CodeRaisedBy turning
 * an exception into a number a table can hold. The joining and assigning tests pass a variable as
 * its own source, since those calls take different paths through the code.
 */
#include "values/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_error_testing.h"

namespace kweld {
namespace {

TEST(CommandTextTest, FormsTheTailFromTheArguments) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // Leading blanks go but trailing ones stay, and a leading tab is kept. The bytes 84h and E4h lie
  // outside a to z and must pass unchanged. The NUL case needs its length of 5, or the literal
  // would end after "ab".
  const Case cases[] = {
      {{" c:\\lists\\files.txt", "/e"}, "C:\\LISTS\\FILES.TXT /E"},
      {{"   "}, ""},
      {{}, ""},
      {{"x  "}, "X  "},
      {{"\tfile"}, "\tFILE"},
      {{"a\rb"}, "A"},
      {{std::string("ab\0cd", 5)}, "AB"},
      {{"\x84\xe4z"}, "\x84\xe4Z"},
      {{"/?"}, "/?"},
      {{"", "/?"}, "/?"},
  };
  for (const Case& c : cases) {
    // The list of arguments may be empty, so the message must not index it unchecked.
    EXPECT_EQ(std::string(CommandText(c.arguments).view()), c.expected)
        << "arguments[0]=" << (c.arguments.empty() ? "" : c.arguments[0]);
  }
}

// The typed text keeps the case, and so every length and position.
TEST(CommandTextTest, TypedTextDiffersOnlyInTheCaseOfAToZ) {
  // The literal with E4h is split because F is a hexadecimal digit and would be read as part of
  // the escape. The 40000 letters exceed the limit, so both texts must be clipped to the same
  // 32767.
  const std::vector<std::vector<std::string>> cases = {
      {" c:\\Lists\\files.txt", "/e"},
      {"  x  "},
      {"\t\xe4"
       "File.bbs"},
      {"a\rb"},
      {std::string(40000, 'q')},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const Text upper = CommandText(arguments);
    const Text typed = TypedCommandText(arguments);
    // Stops the test on a difference in length, since the loop below indexes both texts by the
    // size of one.
    ASSERT_EQ(typed.size(), upper.size()) << arguments[0];
    for (int i = 0; i < typed.size(); ++i) {
      const char c = typed.view()[i];
      EXPECT_EQ(upper.view()[i], c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }
  EXPECT_EQ(TypedCommandText({" c:\\Lists\\files.txt", "/e"}).view(),
            "c:\\Lists\\files.txt /e");
}

TEST(CommandTextTest, GivesEqualTextsOnRepeatedCalls) {
  const std::vector<std::string> arguments = {"list.bbs"};
  EXPECT_EQ(CommandText(arguments), CommandText(arguments));
}

TEST(SlicingTest, CutsAsTheTableSays) {
  struct Case {
    const char* what;
    TextView result;
    TextView expected;
  };
  // The views can be kept in the table because they point into string literals, which outlive the
  // calls. A start past the end, as in MidPart('ABC',9), is no error and gives the empty text.
  const Case cases[] = {
      {"LeftPart('ABC',0)", LeftPart("ABC", 0), ""},
      {"LeftPart('ABC',5)", LeftPart("ABC", 5), "ABC"},
      {"LeftPart('ABC',2)", LeftPart("ABC", 2), "AB"},
      {"RightPart('ABC',2)", RightPart("ABC", 2), "BC"},
      {"RightPart('A',2)", RightPart("A", 2), "A"},
      {"RightPart('ABC',0)", RightPart("ABC", 0), ""},
      {"RightPart('',3)", RightPart("", 3), ""},
      {"MidPart('ABCDEF',3,2)", MidPart("ABCDEF", 3, 2), "CD"},
      {"MidPart('ABC',2)", MidPart("ABC", 2), "BC"},
      {"MidPart('ABC',4,1)", MidPart("ABC", 4, 1), ""},
      {"MidPart('ABC',9)", MidPart("ABC", 9), ""},
      {"MidPart('ABC',1,0)", MidPart("ABC", 1, 0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(SlicingTest, RaisesCode5ForArgumentsOutsideTheDomain) {
  struct Case {
    const char* what;
    int code;
  };
  // A call that raised nothing would store -1 and fail the comparison with 5. The cases with an
  // empty text, and the one that starts at 9 with count -1, show that a bad argument raises even
  // when there is nothing to cut.
  const Case cases[] = {
      {"LeftPart('ABC',-1)", CodeRaisedBy([] { LeftPart("ABC", -1); })},
      {"LeftPart('',-1)", CodeRaisedBy([] { LeftPart("", -1); })},
      {"RightPart('ABC',-1)", CodeRaisedBy([] { RightPart("ABC", -1); })},
      {"MidPart('ABC',0,1)", CodeRaisedBy([] { MidPart("ABC", 0, 1); })},
      {"MidPart('',0)", CodeRaisedBy([] { MidPart("", 0); })},
      {"MidPart('ABC',9,-1)", CodeRaisedBy([] { MidPart("ABC", 9, -1); })},
      {"FirstCode('')", CodeRaisedBy([] { FirstCode(""); })},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, 5) << c.what;
}

TEST(CodesTest, FirstCodeCoversAllBytes) {
  EXPECT_EQ(FirstCode("\xC8rest"), 200);
  // A NUL inside a text counts as a character like any other.
  EXPECT_EQ(TextLength(std::string_view("a\0b", 3)), 3);
}

TEST(JoinTextTest, JoinsUpTo32767AndRaises5Beyond) {
  // 16384 + 16383 is exactly 32767, the longest text allowed; the added "c" makes it one too long.
  const std::string half(16384, 'a');
  const std::string rest(16383, 'b');
  EXPECT_EQ(JoinText(half, rest).size(), 32767);
  EXPECT_EQ(CodeRaisedBy([&] { JoinText(half, rest + "c"); }), 5);
  EXPECT_EQ(JoinText("abc", "").view(), "abc");
  EXPECT_EQ(JoinText("", "abc").view(), "abc");
}

TEST(JoinTextTest, AppendsIntoOneOfItsOwnArguments) {
  Text v("ab");
  // The three joins take different paths: v as the first piece is appended to in place, v as the
  // second is built apart, and v as both is also built apart, because the second piece views the
  // storage that would grow.
  JoinText(v, "cd", v);
  EXPECT_EQ(v.view(), "abcd");
  JoinText("x", v, v);
  EXPECT_EQ(v.view(), "xabcd");
  JoinText(v, v, v);
  EXPECT_EQ(v.view(), "xabcdxabcd");
}

TEST(JoinTextTest, FailedJoinLeavesTheVariableUnchanged) {
  Text v(std::string(30000, 'a'));
  // 33000 characters are too many, and the first piece is v itself, so a check made after
  // appending would show as a changed size.
  EXPECT_EQ(CodeRaisedBy([&] { JoinText(v, std::string(3000, 'b'), v); }), 5);
  EXPECT_EQ(v.size(), 30000);
}

TEST(AssignTextTest, CopiesAndSurvivesSelfAssignment) {
  Text source("abc");
  Text v;
  AssignText(v, source);
  EXPECT_EQ(v.view(), "abc");
  AssignText(v, v);
  EXPECT_EQ(v.view(), "abc");
  // The value views the inside of the variable it is assigned to, from its second byte on, so
  // source and target overlap.
  AssignText(v, MidPart(v, 2));
  EXPECT_EQ(v.view(), "bc");
  AssignText(v, "");
  EXPECT_TRUE(v.empty());
  // The source still holds its text after v was changed twice, so v had its own copy.
  EXPECT_EQ(source.view(), "abc");
}

}  // namespace
}  // namespace kweld
