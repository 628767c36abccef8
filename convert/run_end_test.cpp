#include "convert/run_end.h"

#include <gtest/gtest.h>

namespace kweld {
namespace {

struct ReportCase {
  ErrorCode code;
  FaultAddress address;
  const char* text;
};

TEST(FatalReportTextTest, NamesMessageModuleAndAddress) {
  const ReportCase cases[] = {
      {61,
       {0x1A2B, 0x01EE},
       "\r\nDisk full in line No line number in module KWELD    at address "
       "1A2B:01EE\r\n"},
      // Leading zeros are written, the digits A to F in upper case.
      {53,
       {0x0000, 0x000F},
       "\r\nFile not found in line No line number in module KWELD    at "
       "address 0000:000F\r\n"},
      // A code without a text of its own is reported, never refused.
      {1,
       {0xFFFF, 0xABCD},
       "\r\nUnprintable error in line No line number in module KWELD    at "
       "address FFFF:ABCD\r\n"},
      {300,
       {0x1A2B, 0x0100},
       "\r\nUnprintable error in line No line number in module KWELD    at "
       "address 1A2B:0100\r\n"},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(FatalReportText(RunError(c.code, c.address)), c.text)
        << "code " << c.code;
  }
}

}  // namespace
}  // namespace kweld
