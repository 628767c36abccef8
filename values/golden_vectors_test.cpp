// Every case of values/golden_vectors.txt, which the x86-64 hardware's
// 80-bit format computed, gives the same bits here. The file's header tells
// its notation.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "errors/run_error.h"
#include "tests/support/golden_vector_text.h"
#include "values/country_separators.h"
#include "values/extended.h"
#include "values/number_parse.h"
#include "values/number_services.h"
#include "values/picture.h"

namespace kweld {
namespace {

// Reads up to the first character that is no hex digit; an empty string gives 0.
std::uint64_t Hex(const std::string& digits) {
  return std::strtoull(digits.c_str(), nullptr, 16);
}

// Fixed columns: the sign, four exponent digits, one separator that is skipped unread, then the
// significand from column 6. A minus, 4000, the separator and A000000000000000 make -2.5.
Extended ExtendedOf(const std::string& shown) {
  return Extended::FromFields(
      shown[0] == '-', static_cast<std::uint16_t>(Hex(shown.substr(1, 4))),
      Hex(shown.substr(6)));
}

// Doubles stand in the file as their bits, so no decimal conversion can blur a case;
// 3FF0000000000000 is 1.0.
double DoubleOf(const std::string& bits) {
  return std::bit_cast<double>(Hex(bits));
}

std::string Unquoted(const std::string& quoted) {
  std::string text;
  // The bounds leave out the quotes at both ends. An escape takes four characters: the backslash,
  // one that is skipped, and two hex digits, so \x09 gives a tab. The loop's own step passes the
  // last of them.
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\') {
      text += static_cast<char>(Hex(quoted.substr(i + 2, 2)));
      i += 3;
    } else {
      text += quoted[i];
    }
  }
  return text;
}

// The words of a line; a quoted text is one word, blanks and all.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    // For a quoted word the end lies just past the closing quote, otherwise at the next blank or
    // at npos for the last word, where substr stops at the end of the line. Exactly one blank
    // parts two words; a second one would yield an empty word.
    const std::size_t end =
        line[at] == '"' ? line.find('"', at + 1) + 1 : line.find(' ', at);
    words.push_back(line.substr(at, end - at));
    if (end == std::string::npos || end >= line.size()) break;
    at = end + 1;
  }
  return words;
}

// The result of a call that may raise, written as the file writes it.
std::string Outcome(const std::function<std::string()>& call) {
  // Only a RunError becomes text that can match an expected line; any other exception leaves the
  // call and fails the test.
  try {
    return call();
  } catch (const RunError& error) {
    return "raises " + std::to_string(error.code());
  }
}

struct Operation {
  // Tells the reader of a line where the operands stop and the expected result begins.
  std::size_t operands;
  // The result for the operand words, written as in the file.
  std::function<std::string(const std::vector<std::string>&)> result;
};

const std::map<std::string, Operation>& Operations() {
  using Args = std::vector<std::string>;
  // Built once, at the first call. Later calls return the same map, which the test needs when it
  // compares an iterator from one call with end() from another.
  static const std::map<std::string, Operation> operations = {
      {"multiply",
       {2,
        [](const Args& a) {
          return Show(Multiply(ExtendedOf(a[0]), ExtendedOf(a[1])));
        }}},
      {"add",
       {2,
        [](const Args& a) {
          return Show(Add(ExtendedOf(a[0]), ExtendedOf(a[1])));
        }}},
      {"digits",
       {1,
        [](const Args& a) {
          char digits[24];
          GenerateDigits(ExtendedOf(a[0]), 24, digits);
          return std::string(digits, 24);
        }}},
      {"to_double",
       {1,
        [](const Args& a) { return Bits(RoundToDouble(ExtendedOf(a[0]))); }}},
      {"to_float",
       {1, [](const Args& a) { return Bits(RoundToFloat(ExtendedOf(a[0]))); }}},
      {"from_double",
       {1,
        [](const Args& a) {
          return Show(Extended::FromDouble(DoubleOf(a[0])));
        }}},
      {"from_float",
       {1,
        [](const Args& a) {
          return Show(Extended::FromFloat(
              std::bit_cast<float>(static_cast<std::uint32_t>(Hex(a[0])))));
        }}},
      {"from_unsigned",
       {1,
        [](const Args& a) { return Show(Extended::FromUnsigned(Hex(a[0]))); }}},
      {"compare",
       {2,
        [](const Args& a) {
          const Order order = Compare(ExtendedOf(a[0]), ExtendedOf(a[1]));
          // Gives the sign as the file writes it; a value other than kLess and kGreater shows as
          // "=".
          return std::string(order == Order::kLess      ? "<"
                             : order == Order::kGreater ? ">"
                                                        : "=");
        }}},
      {"scale",
       {2,
        [](const Args& a) {
          // Scaling can raise, so its error code is a valid expected result as well. The power is
          // a signed decimal number, unlike the hex operands.
          return Outcome([&] {
            return Show(ScaleByPowerOfTen(ExtendedOf(a[0]), std::stoi(a[1])));
          });
        }}},
      {"parse",
       {1,
        [](const Args& a) {
          // The unquoted text is a temporary that lives until the whole expression is done, so
          // ParseNumber can read it in place.
          return Outcome([&] { return Bits(ParseNumber(Unquoted(a[0]))); });
        }}},
      {"picture",
       {1,
        [](const Args& a) {
          const double x = DoubleOf(a[0]);
          const DecimalForm form = ToDecimalDigits(x);
          // Three parts joined by blanks: digits, decimal exponent and formatted text. Only the
          // formatting stands inside Outcome, so the first two still appear when it raises.
          return std::string(form.Digits()) + " " +
                 std::to_string(form.exponent) + " " + Outcome([&] {
                   return Quoted(
                       FormatPicture(x, "#,###,###", CountrySeparators{})
                           .view());
                 });
        }}},
  };
  return operations;
}

TEST(GoldenVectorTest, EveryCaseGivesTheHardwaresResult) {
  // KWELD_SOURCE_DIR must expand to a string literal, because it is joined to the path simply by
  // standing next to it.
  const std::string path = KWELD_SOURCE_DIR "/values/golden_vectors.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  std::set<std::string> seen;
  int failures = 0;
  std::string line;
  // The count also advances over comments and empty lines, so the number in a message is the
  // line's place in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> words = Words(line);
    const auto found = Operations().find(words[0]);
    ASSERT_NE(found, Operations().end()) << "line " << number << ": " << line;
    const Operation& operation = found->second;
    // Requires the name, all operands and at least one word of result; a multiply line needs four
    // words or more.
    ASSERT_GT(words.size(), operation.operands + 1)
        << "line " << number << ": " << line;
    const std::vector<std::string> operands(
        words.begin() + 1, words.begin() + 1 + operation.operands);
    std::string expected;
    // Puts a result of several words together again with single blanks, so "raises" and its code
    // compare as one text.
    for (std::size_t i = 1 + operation.operands; i < words.size(); ++i) {
      expected += (expected.empty() ? "" : " ") + words[i];
    }
    const std::string got = operation.result(operands);
    if (got != expected) {
      ADD_FAILURE() << "line " << number << ": " << line << "\n  gives " << got;
      // Single mismatches let the run go on, so one run shows several; the tenth ends the test and
      // the check below is not reached.
      if (++failures == 10) FAIL() << "and more";
    }
    seen.insert(words[0]);
  }
  // A file cut short or emptied would pass unnoticed otherwise.
  for (const auto& [name, operation] : Operations()) {
    EXPECT_TRUE(seen.contains(name)) << "no case of " << name;
  }
}

}  // namespace
}  // namespace kweld
