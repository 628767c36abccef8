#include "convert/entry_format.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "tests/support/random.h"
#include "tests/support/run_error_testing.h"
#include "values/number_parse.h"
#include "values/picture.h"

namespace kweld {
namespace {

const CountrySeparators kComma;
const std::string kName = "KWFILE10.ZIP";    // columns 1-12
const std::string kMiddle = "  01-05-93  ";  // columns 22-33

// An entry line with the given size column (9 characters) and description.
std::string Entry(const std::string& size, const std::string& description) {
  return kName + size + kMiddle + description;
}

// A description of length letters with blanks at the given 1-based
// positions.
std::string Description(int length, std::initializer_list<int> blanks) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  for (int position : blanks) text[position - 1] = ' ';
  return text;
}

std::string WithCharacter(std::string text, int position, char c) {
  text[position - 1] = c;
  return text;
}

std::string Reformatted(const std::string& line,
                        const CountrySeparators& separators = kComma) {
  return std::string(ReformatEntry(line, separators).view());
}

TEST(CutEntryColumnsTest, CutsFixedColumnsShortenedByTheLineEnd) {
  const std::string line = Entry("  1234567", "Desc");
  const EntryColumns full = CutEntryColumns(line, kComma);
  EXPECT_EQ(full.name, kName);
  EXPECT_EQ(full.size, "  1234567");
  EXPECT_EQ(full.middle, kMiddle);
  EXPECT_EQ(full.description, "Desc");
  const EntryColumns short_line = CutEntryColumns("KWFILE10.ZIP123", kComma);
  EXPECT_EQ(short_line.name, "KWFILE10.ZIP");
  EXPECT_EQ(short_line.size, "123");
  EXPECT_EQ(short_line.middle, "");
  EXPECT_EQ(short_line.description, "");
}

TEST(ReformatEntryTest, RewritesTheSizeColumn) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const std::string d = "A file";
  const Case cases[] = {
      {Entry("1,234,567", d), Entry("1,234,567", d)},
      {Entry("  1234567", d), Entry("1,234,567", d)},
      {Entry("     1234", d), Entry("    1,234", d)},
      {Entry("1234     ", d), Entry("    1,234", d)},
      {Entry("        0", d), Entry("         ", d)},
      {Entry("         ", d), Entry("         ", d)},
      {Entry("   n/a   ", d), Entry("         ", d)},
      {Entry("1 234 567", d), Entry("1,234,567", d)},
      {Entry("1.5M     ", d), Entry("        2", d)},
      {Entry("    9.5  ", d), Entry("       10", d)},
      {Entry("    -1234", d), Entry("   -1,234", d)},
      {Entry("  &H1F   ", d), Entry("       31", d)},
      {Entry("   12E3  ", d), Entry("   12,000", d)},
      // Longer size texts move the rest of the line to the right.
      {Entry("12345678 ", d), Entry("12,345,678", d)},
      // The size is read in double precision: large sizes stay exact.
      {Entry("123456789", d), Entry("123,456,789", d)},
      {Entry("16777217 ", d), Entry("16,777,217", d)},
      {Entry("     1E20", d), Entry("100,000,000,000,000,000,000", d)},
      // Short lines.
      // A line shorter than the name is padded to it first: the size field
      // stands in columns 13 to 21 from the first run on.
      {"A", "A                    "},
      {"*** NEW ***", "*** NEW ***          "},
      {"KWFILE10.ZI", "KWFILE10.ZI          "},
      {"KWFILE10.ZIP", "KWFILE10.ZIP         "},
      {"KWFILE10.ZIP123", "KWFILE10.ZIP      123"},
      {"KWFILE10.ZIP     1234 01-", "KWFILE10.ZIP    1,234 01-"},
      {Entry("     1234", ""), Entry("    1,234", "")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reformatted(c.line), c.expected) << "line '" << c.line << "'";
  }
}

TEST(ReformatEntryTest, PutsABreakMarkIntoLongDescriptions) {
  struct Case {
    const char* what;
    std::string description;
    std::string expected;
  };
  const std::string d60 = Description(60, {10, 35, 40});
  const std::string marked_late =
      WithCharacter(Description(60, {35}), 50, kBreakMark);
  const Case cases[] = {
      {"43 characters", Description(43, {31, 40}), Description(43, {31, 40})},
      {"44 with a blank at 44", Description(44, {44}),
       WithCharacter(Description(44, {}), 44, kBreakMark)},
      {"the last blank in the window", d60, WithCharacter(d60, 40, kBreakMark)},
      {"only a blank at 31", Description(60, {20, 31, 45}),
       WithCharacter(Description(60, {20, 45}), 31, kBreakMark)},
      {"blanks at 31 and 44", Description(50, {31, 44}),
       WithCharacter(Description(50, {31}), 44, kBreakMark)},
      {"a mark beyond the window", marked_late, marked_late},
      {"a mark before the window",
       WithCharacter(Description(60, {35}), 3, kBreakMark),
       WithCharacter(Description(60, {35}), 3, kBreakMark)},
      {"no blank in the window", Description(60, {30, 45}),
       Description(60, {30, 45})},
      {"a tab is no blank", WithCharacter(Description(60, {}), 35, '\t'),
       WithCharacter(Description(60, {}), 35, '\t')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reformatted(Entry("     1234", c.description)),
              Entry("    1,234", c.expected))
        << c.what;
  }
  // The mark lands in line column 64 to 77.
  const std::string line = Reformatted(Entry("     1234", d60));
  EXPECT_EQ(line.find(kBreakMark), 33u + 40u - 1u);
}

// A size text followed by a separator and three digits would read on into
// them the next time: the size takes them now, so that one run is enough.
TEST(ReformatEntryTest, ReadsBackAsWritten) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {"KWFILE10.ZIP   216505,783 01-01-95",
       "KWFILE10.ZIP216,505,783 01-01-95"},
      {"KWFILE10.ZIP  1234567,890,123 x", "KWFILE10.ZIP1,234,567,890,123 x"},
      // A negative size of twelve characters ends its column in a comma.
      {"KWFILE10.ZIP-123,456,789 x", "KWFILE10.ZIP-123,456,789 x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reformatted(c.line), c.expected) << "line '" << c.line << "'";
    EXPECT_EQ(Reformatted(c.expected), c.expected);
  }
}

TEST(ReformatEntryTest, ChangesNothingInItsOwnOutput) {
  test::Random random(3);
  auto any = [&](int low, int high) {
    return static_cast<int>(low + random.Next() % (high - low + 1));
  };
  auto characters = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
      const int kind = any(0, 9);
      text += kind == 0   ? ' '
              : kind == 1 ? kBreakMark
                          : static_cast<char>(any(33, 126));
    }
    return text;
  };
  for (int i = 0; i < 20'000; ++i) {
    const int size = any(0, 3) == 0 ? any(-999'999, 0) : any(0, 9'999'999);
    std::string size_column = std::to_string(size);
    size_column.insert(0, 9 - size_column.size(), ' ');
    std::string description = characters(any(0, 80));
    if (any(0, 1) == 0) {  // mostly letters and blanks, no mark yet
      for (char& c : description) {
        if (c == kBreakMark) c = ' ';
      }
    }
    const std::string line = static_cast<char>(any(33, 126)) + characters(11) +
                             size_column + characters(12) + description;
    const std::string once = Reformatted(line);
    ASSERT_EQ(Reformatted(once), once) << "line '" << line << "'";
  }
}

// Size columns of digits, blanks and commas take a shorter road than other
// size columns; both must write what reading and formatting the number give.
TEST(ReformatEntryTest, PlainSizeColumnsReadAsTheNumberPathReadsThem) {
  test::Random random(7);
  const std::string alphabet = "0123456789 ,00  ";
  for (const CountrySeparators& separators :
       {kComma, CountrySeparators{'.', ','}}) {
    for (int i = 0; i < 50'000; ++i) {
      std::string size(9, ' ');
      for (char& c : size) c = alphabet[random.Next() % alphabet.size()];
      std::string digits;
      for (char c : size) {
        if (c != ',') digits += c;
      }
      const std::string size_text(
          FormatPicture(ParseNumber(digits), "#,###,###", separators).view());
      const std::size_t pad = size_text.size() < 9 ? 9 - size_text.size() : 0;
      const std::string expected =
          kName + std::string(pad, ' ') + size_text + kMiddle;
      ASSERT_EQ(Reformatted(Entry(size, ""), separators), expected)
          << "size column '" << size << "'";
    }
  }
  // Sizes of up to 16 digits, grouped with commas, wider than the column
  // from 10,000,000 on.
  for (int i = 0; i < 20'000; ++i) {
    std::string digits(1 + random.Next() % 16, '0');
    for (char& c : digits) c = static_cast<char>('0' + random.Next() % 10);
    digits[0] = static_cast<char>('1' + random.Next() % 9);
    std::string grouped = digits;
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
      grouped.insert(at, ",");
    }
    if (grouped.size() < 9) grouped.insert(0, 9 - grouped.size(), ' ');
    const std::string size_text(
        FormatPicture(ParseNumber(digits), "#,###,###", kComma).view());
    const std::size_t pad = size_text.size() < 9 ? 9 - size_text.size() : 0;
    ASSERT_EQ(Reformatted(kName + grouped + kMiddle),
              kName + std::string(pad, ' ') + size_text + kMiddle)
        << "size '" << grouped << "'";
  }
}

// The rewriting of an entry line with one copy, or nothing; what the entry
// tells of it without writing it (whether it stays, its size text) must
// agree with what it writes.
std::optional<std::string> Planned(
    const std::string& line, const CountrySeparators& separators = kComma) {
  const PlainEntry entry(line, separators);
  if (!entry.one_copy()) return std::nullopt;
  std::string out(entry.size(), '?');
  entry.WriteTo(out.data());
  char field[kSizeFieldWidth];
  const EntrySize size = entry.size_text();
  EXPECT_EQ(entry.WriteSizeField(field),
            TextView(out).substr(size.start, size.length))
      << "line '" << line << "'";
  EXPECT_EQ(entry.KeepsLine(), out == line) << "line '" << line << "'";
  return out;
}

TEST(PlainEntryTest, TakesTheCommonLinesAndLeavesTheRestToTheGeneralPath) {
  const std::string d = Description(60, {10, 35, 40});
  const CountrySeparators point{'.', ','};
  struct Case {
    std::string line;
    bool planned;
    bool plain;  // the size column is wholly a number
    const CountrySeparators& separators = kComma;
  };
  const Case cases[] = {
      {Entry("   202574", d), true, true},
      {Entry("  202,574", "Kept as it stands"), true, true},
      {Entry("         ", "Kept, size 0"), true, true},
      {Entry("1,234,567", d), true, true},
      {Entry("1 234 567", d), true, true},
      {Entry("1234     ", d), true, true},
      {Entry("         ", d), true, true},
      {Entry("  9999999", d), true, true},
      {Entry("000000001", "x"), true, true},
      {"A", true, true},
      {"KWFILE10.ZIP", true, true},
      {"KWFILE10.ZIP123", true, true},
      {"KWFILE10.ZIP     1234 01-", true, true},
      // Sizes written short: the number ends at the letter.
      {Entry("1.5M     ", d), true, false},
      {Entry("     846K", d), true, false},
      {Entry("    0.5K ", d), true, false},
      {Entry("     .4M ", d), true, false},
      {Entry("  9999.5K", d), true, false},
      {Entry(" 1,2.5 kB", d), true, false},
      {Entry("  5.8Mx%&", d), true, false},
      {"KWFILE10.ZIP   12K", true, false},
      // A size text of ten characters and more moves the rest of the line.
      {Entry("10000000 ", d), false, false},
      {Entry("123456789", d), false, false},
      {Entry("99999999K", d), false, false},
      // Sizes that only the number reading understands.
      {Entry("    -1234", d), false, false},
      {Entry("  &H1F   ", d), false, false},
      {Entry("   12E3  ", d), false, false},
      {Entry("   12D3K ", d), false, false},
      {Entry("   1.2.3K", d), false, false},
      {Entry("   n/a   ", d), false, false},
      {Entry("       K ", d), false, false},
      {Entry("    12%  ", d), false, false},
      {Entry("\t1234    ", d), false, false},
      {Entry("\t12K     ", d), false, false},
      // The point may be the thousands separator, and a letter may be one.
      {Entry("   1.500K", d), false, false, point},
      {Entry("     846K", d), false, false, CountrySeparators{'K', '.'}},
      {Entry("  15234K ", d), false, false, CountrySeparators{'5', '.'}},
      {Entry("    15234", d), false, false, CountrySeparators{'5', '.'}},
      // A size that runs on past its column.
      {kName + "12,345,67" + "8 01-05-93  " + d, false, false},
      {kName + "  123,456" + ",789 01-05-9" + d, false, false},
      {kName + "     846K" + ",789 01-05-9" + d, false, false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> planned = Planned(c.line, c.separators);
    EXPECT_EQ(planned.has_value(), c.planned) << "line '" << c.line << "'";
    EXPECT_EQ(PlainEntry(c.line, c.separators).plain(), c.plain)
        << "line '" << c.line << "'";
    if (planned) {
      EXPECT_EQ(*planned, Reformatted(c.line, c.separators))
          << "line '" << c.line << "'";
    }
  }
}

// Whatever the one-copy road takes, it must write what the general one does.
TEST(PlainEntryTest, WritesWhatReformatEntryWrites) {
  test::Random random(13);
  auto any = [&](int low, int high) { return random.Between(low, high); };
  const std::string size_alphabet = "0123456789 ,0000  ,x.-";
  const CountrySeparators blanks{' ', ','};
  for (const CountrySeparators& separators :
       {kComma, CountrySeparators{'.', ','}, blanks}) {
    for (int i = 0; i < 100'000; ++i) {
      std::string line(1, static_cast<char>(any(33, 168)));
      for (int k = 1; k < 12; ++k) line += static_cast<char>(any(32, 126));
      const int leading_blanks = any(0, 9);
      line.append(leading_blanks, ' ');
      for (int k = leading_blanks; k < 9; ++k) {
        line += size_alphabet[any(0, i % 3 == 0 ? 21 : 13)];
      }
      // Middle columns that a size ending in a part group runs on into.
      static const char* const kMiddles[] = {"  01-05-93  ", "7 01-05-93  ",
                                             "78,901 05-93", ",345,678 01 ",
                                             "01-05-93    "};
      line += kMiddles[any(0, 4)];
      const int length = any(0, 90);
      for (int k = 0; k < length; ++k) {
        const int kind = any(0, 20);
        line += kind < 4 ? ' ' : kind == 4 ? kBreakMark : 'a' + kind;
      }
      line.resize(any(0, 3) == 0 ? any(1, 40) : line.size());
      const std::optional<std::string> planned = Planned(line, separators);
      if (planned) {
        ASSERT_EQ(*planned, Reformatted(line, separators))
            << "line '" << line << "'";
      }
    }
  }
}

// Sizes written short, and columns near them, under every kind of thousands
// separator: what the one-copy road takes it writes as the general one does,
// and a line the reader found free of bytes below 20h comes out the same
// when the road is told so.
TEST(PlainEntryTest, WritesSizesWrittenShortAsReformatEntryDoes) {
  test::Random random(19);
  const std::string alphabet = "0123456789 0,.KMkmbDeE%&@+-x\t";
  const std::string descriptions[] = {"", "x", Description(44, {31, 40}),
                                      Description(60, {5}),
                                      Description(50, {})};
  int planned_lines = 0;
  for (const CountrySeparators& separators :
       {kComma, CountrySeparators{'.', ','}, CountrySeparators{' ', ','},
        CountrySeparators{'K', '.'}}) {
    for (int i = 0; i < 50'000; ++i) {
      std::string size(9, ' ');
      const int first = random.Between(0, 8);
      for (int k = first; k < 9; ++k) {
        // Mostly digits and a point before a letter or two.
        const int pick = random.Between(0, 9);
        size[k] = pick < 6   ? static_cast<char>('0' + random.Between(0, 9))
                  : pick < 7 ? '.'
                             : alphabet[random.Next() % alphabet.size()];
      }
      std::string line =
          Entry(size, descriptions[random.Next() % std::size(descriptions)]);
      line.resize(random.Between(0, 3) == 0 ? random.Between(13, 40)
                                            : line.size());
      const std::optional<std::string> planned = Planned(line, separators);
      if (!planned) continue;
      ++planned_lines;
      ASSERT_EQ(*planned, Reformatted(line, separators))
          << "line '" << line << "'";
      if (line.find_first_of("\t\x02") == std::string::npos) {
        const PlainEntry told(line, separators, false);
        std::string out(told.size(), '?');
        told.WriteTo(out.data());
        ASSERT_EQ(out, *planned) << "line '" << line << "'";
      }
    }
  }
  EXPECT_GT(planned_lines, 0);
}

TEST(ReformatEntryTest, ReadsTheThousandsSeparatorBetweenDigitGroups) {
  const CountrySeparators dots{'.', ','};
  const CountrySeparators quotes{'\'', '.'};
  const CountrySeparators blanks{' ', ','};
  struct Case {
    const CountrySeparators& separators;
    std::string size;
    std::string expected;
  };
  const Case cases[] = {
      {dots, "  1234567", "1.234.567"},
      {dots, "1.234.567", "1.234.567"},
      {dots, "    9.999", "    9.999"},
      {dots, "1.500    ", "    1.500"},
      {dots, "1,234.567", "1.234.567"},
      {dots, "  -12.345", "  -12.345"},
      // Elsewhere the separator is read as the number path reads it.
      {dots, "1.5M     ", "        2"},
      {dots, "  12.3456", "       12"},
      {dots, "  1.234.5", "    1.235"},
      {dots, "   .234  ", "         "},
      {dots, "  1.23 4 ", "        1"},
      {quotes, "1'234'567", "1'234'567"},
      {quotes, "   12'345", "   12'345"},
      {blanks, "1 234 567", "1 234 567"},
      // A separator not in effect is not taken out; a comma always is.
      {kComma, "1.234.567", "        1"},
      {kComma, "1'234'567", "        1"},
      {quotes, "1.234.567", "        1"},
      {quotes, "1,234,567", "1'234'567"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reformatted(Entry(c.size, "x"), c.separators),
              Entry(c.expected, "x"))
        << "size column '" << c.size << "' with '" << c.separators.thousands
        << "'";
  }
}

TEST(ReformatEntryTest, ReadsASizeWiderThanItsColumnWhole) {
  const CountrySeparators dots{'.', ','};
  const CountrySeparators blanks{' ', ','};
  struct Case {
    const char* what;
    const CountrySeparators& separators;
    std::string from_column_13;  // the line from column 13 on, as read
    std::string expected;        // and as written
  };
  const Case cases[] = {
      {"two digits after the column", kComma, "12,345,678  01-02-94  d",
       "12,345,678  01-02-94  d"},
      {"a group after the column", kComma, "1,234,567,890  01-02-94  d",
       "1,234,567,890  01-02-94  d"},
      {"digits and a group", kComma, "12,345,678,901  01-02-94  d",
       "12,345,678,901  01-02-94  d"},
      {"one digit and a group", kComma, "123,456,789,012  01-02-94  d",
       "123,456,789,012  01-02-94  d"},
      {"negative", kComma, "-12,345,678 01-02-94 d", "-12,345,678 01-02-94 d"},
      {"the separator in effect", dots, "1.234.567.890  01-02-94  d",
       "1.234.567.890  01-02-94  d"},
      {"commas with another separator in effect", dots,
       "12,345,678  01-02-94  d", "12.345.678  01-02-94  d"},
      {"digits not grouped before the separator", kComma,
       "123456,789,012 01-02-94 d", "123,456,789,012 01-02-94 d"},
      // Anything else after column 21 leaves the column as it was read.
      {"a middle column that starts with a digit", kComma,
       "   12,34501-02-94  d", "   12,34501-02-94  d"},
      {"a digit after a whole group", kComma, "1,234,5678 01-02-94 d",
       "1,234,5678 01-02-94 d"},
      {"a group cut short", kComma, "1,234,567,89  01-02-94 d",
       "1,234,567,89  01-02-94 d"},
      {"a group left incomplete", kComma, "12,345,67  01-02-94 d",
       "1,234,567  01-02-94 d"},
      {"a separator not in effect", kComma, "12.345.678  01-02-94 d",
       "       128  01-02-94 d"},
      {"a blank never counts", blanks, "12 345 678  01-02-94 d",
       "1 234 5678  01-02-94 d"},
      {"a blank after a whole group", kComma, "1,234,567 890 01-02-94 d",
       "1,234,567 890 01-02-94 d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reformatted(kName + c.from_column_13, c.separators),
              kName + c.expected)
        << c.what;
  }
  // The middle column and the description start after the whole size.
  const std::string line = kName + "1,234,567,890" + kMiddle + "Desc";
  const EntryColumns columns = CutEntryColumns(line, kComma);
  EXPECT_EQ(columns.size, "1,234,567,890");
  EXPECT_EQ(columns.middle, kMiddle);
  EXPECT_EQ(columns.description, "Desc");
  const std::string d60 = Description(60, {35, 40});
  EXPECT_EQ(
      Reformatted(kName + "12345678 " + kMiddle + d60),
      kName + "12,345,678" + kMiddle + WithCharacter(d60, 40, kBreakMark));
  EXPECT_EQ(
      Reformatted(kName + "12,345,678" + kMiddle + d60),
      kName + "12,345,678" + kMiddle + WithCharacter(d60, 40, kBreakMark));
}

TEST(ReformatEntryTest, RaisesWhatTheSizeColumnRaises) {
  struct Case {
    std::string size;
    int code;
  };
  const Case cases[] = {
      {"    1E400", 6},  {"     &H-5", 6},  {"&H1000000", -1},
      {"    12.5%", 13}, {"   40000%", 13}, {"   70000&", -1},
      {"    1E39 ", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeRaisedBy([&] { Reformatted(Entry(c.size, "x")); }), c.code)
        << c.size;
  }
}

TEST(ReformatEntryTest, NamesItsOwnPlaceInAnError) {
  auto address_of_failure = [](const std::string& line) {
    try {
      ReformatEntry(line, kComma);
    } catch (const RunError& error) {
      return error.address();
    }
    return FaultAddress{};
  };
  const FaultAddress first = address_of_failure(Entry("    1E400", ""));
  const FaultAddress second = address_of_failure(Entry("   &H-5  ", ""));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, FaultAddress{});
}

TEST(ReformatEntryTest, RaisesWhenTheLineWouldGrowBeyondATextsLength) {
  const std::string longest = Entry("123456789", std::string(32767 - 33, 'x'));
  EXPECT_EQ(CodeRaisedBy([&] { Reformatted(longest); }), 5);
  const std::string fits = Entry("  1234567", std::string(32767 - 33, 'x'));
  EXPECT_EQ(Reformatted(fits),
            Entry("1,234,567", std::string(32767 - 33, 'x')));
}

}  // namespace
}  // namespace kweld
