/*
 * Pins ErrorMessage from both sides: one test holds the exact text of each code with a row,
 * another expects the fallback for the remaining codes below 256 and for two above. A row added to
 * the table makes the second test fail until its code joins with_row, but the first notices
 * nothing until a case is added. The last test holds the padded module name.
 */
#include "errors/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kweld {
namespace {

TEST(ErrorMessageTest, EveryRowGivesItsText) {
  struct Case {
    ErrorCode code;
    const char* text;
  };
  const Case cases[] = {
      {2, "Syntax error"},
      {3, "RETURN without GOSUB"},
      {4, "Out of DATA"},
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {9, "Subscript out of range"},
      {10, "Duplicate definition"},
      {11, "Division by zero"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {16, "String formula too complex"},
      {19, "No RESUME"},
      {20, "RESUME without error"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {40, "Variable required"},
      {50, "FIELD overflow"},
      {51, "Internal error"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {56, "FIELD statement active"},
      {57, "Device I/O error"},
      {58, "File already exists"},
      {59, "Bad record length"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {69, "Communication-buffer overflow"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {73, "Feature unavailable"},
      {74, "Rename across disks"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {80, "Feature removed"},
      {255, "Unprintable error"},
  };
  // EXPECT_EQ compares the view with the C string by content, not by pointer. The code is printed
  // because all cases fail on the same line.
  for (const Case& c : cases) EXPECT_EQ(ErrorMessage(c.code), c.text) << c.code;
}

TEST(ErrorMessageTest, CodesWithoutARowAreUnprintable) {
  const std::set<int> with_row = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14,
                                  16, 19, 20, 24, 25, 27, 40, 50, 51, 52, 53,
                                  54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 67,
                                  68, 69, 70, 71, 72, 73, 74, 75, 76, 80, 255};
  for (int code = 0; code < 256; ++code) {
    if (with_row.count(code)) continue;
    EXPECT_EQ(ErrorMessage(code), "Unprintable error") << code;
  }
  // Catches a code cut to one byte: 260 would become 4 and give "Out of DATA". 65535 is the
  // largest value an ErrorCode holds.
  EXPECT_EQ(ErrorMessage(260), "Unprintable error");
  EXPECT_EQ(ErrorMessage(65535), "Unprintable error");
}

TEST(ModuleNameTest, IsFiveLettersAndThreeBlanks) {
  // FatalReportText appends the name as it stands, so the blanks have to be in the constant.
  EXPECT_EQ(kModuleName, "KWELD   ");
}

}  // namespace
}  // namespace kweld
