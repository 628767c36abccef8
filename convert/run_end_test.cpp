#include "convert/run_end.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "host/system_host.h"

namespace kweld {
namespace {

// The host's numbers and texts for a refused access and a full disk.
#if defined(_WIN32)
constexpr int kDenied = 5;     // ERROR_ACCESS_DENIED
constexpr int kNoSpace = 112;  // ERROR_DISK_FULL
#else
constexpr int kDenied = EACCES;
constexpr int kNoSpace = ENOSPC;
#endif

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

struct CauseCase {
  const char* what;
  ErrorCode code;
  std::optional<FailureCause> cause;
  RunStep step;
  std::string line;
};

// The error's own cause wins part by part; the step fills the rest and adds
// the line being converted; the reason is the host's text for the errno,
// else KWELD's own, else the code's message.
TEST(CauseLineTest, JoinsTheCauseWithTheStep) {
  const CauseCase cases[] = {
      {"host failure",
       58,
       FailureCause{"/srv/bbs/files.bbs", "rename to /srv/bbs/KWFILES.OLD",
                    kDenied, "unused"},
       {"FILES.BBS", "rename to KWFILES.OLD", 0},
       "kweld: /srv/bbs/files.bbs: rename to /srv/bbs/KWFILES.OLD: " +
           ErrorText(kDenied) + "\n"},
      {"line of the conversion",
       5,
       FailureCause{{}, {}, 0, "line longer than 32766 characters"},
       {"/srv/bbs/files.bbs", {}, 1234},
       "kweld: /srv/bbs/files.bbs: line 1234: line longer than 32766 "
       "characters\n"},
      {"host failure while converting",
       61,
       FailureCause{"/srv/bbs/files.bbs", "write", kNoSpace, {}},
       {"/srv/bbs/files.bbs", {}, 7},
       "kweld: /srv/bbs/files.bbs: write at line 7: " + ErrorText(kNoSpace) +
           "\n"},
      {"no cause at all",
       6,
       std::nullopt,
       {"/srv/bbs/files.bbs", {}, 3},
       "kweld: /srv/bbs/files.bbs: line 3: Overflow\n"},
      {"nothing known but the code",
       62,
       std::nullopt,
       {},
       "kweld: Input past end of file\n"},
      {"reason only, step without a path",
       64,
       FailureCause{{}, {}, 0, "\"A|B\" is not a valid DOS file name"},
       {{}, "open for reading", 0},
       "kweld: open for reading: \"A|B\" is not a valid DOS file name\n"},
  };
  for (const CauseCase& c : cases) {
    const RunError error = c.cause
                               ? RunError(c.code, CallSite::Here(), *c.cause)
                               : RunError(c.code, CallSite::Here());
    EXPECT_EQ(CauseLine(error, c.step), c.line) << c.what;
  }
#if !defined(_WIN32)
  EXPECT_EQ(ErrorText(EACCES), "Permission denied");
#endif
}

}  // namespace
}  // namespace kweld
