// Nothing dropped unseen: a list whose conversion would lose bytes is
// refused with nothing changed, an old backup of a /E run included; every
// other loss is warned of, alike in a real run and in the dry runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/dry_run.h"
#include "convert/program_run.h"
#include "host/posix_host.h"
#include "tests/run_support.h"
#include "tests/support/faulty_host.h"

namespace kweld::test {
namespace {

using namespace std::string_literals;

const std::string kOldBackup = "the old backup\r\n";

// The first bytes of kweld itself: an executable given as the list.
std::string Executable() {
  return ReadBytes(fs::path(KWELD_BINARY)).substr(0, 4096);
}

const std::string kPng =
    "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0"s;

// A trailing record of an ANSI drawing program, after the end mark.
std::string Sauce() {
  std::string record = "SAUCE00" + std::string(121, ' ');
  record[104] = '\0';
  return "\x1A" + record;
}

const std::string kEntry = "SAMPLE.ZIP      1,234  01-01-95  Short one\r\n";

struct ListCase {
  const char* name;
  std::string list;
  std::string reason;  // the cause's end for a refused list, else empty
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class LossyListTest
    : public testing::TestWithParam<std::tuple<ListCase, bool>> {};

// Refused: status 1, the banner (and, where the run got that far, the
// "Renaming" line) and nothing more on standard output, the cause line last
// on standard error, every file as it was. Accepted: converted.
TEST_P(LossyListTest, RefusedWithNothingChangedOrConverted) {
  const auto& [c, old_backup] = GetParam();
  TempFolder folder;
  WriteBytes(folder / "files.bbs", c.list);
  if (old_backup) WriteBytes(folder / "KWFILES.OLD", kOldBackup);
  std::vector<std::string> arguments = {"files.bbs"};
  if (old_backup) arguments.push_back("/E");

  const RunResult run = RunKweldBinary(In(folder.path(), arguments));

  if (c.reason.empty()) {
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), c.list);
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), c.list);
  if (old_backup) {
    EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), kOldBackup);
  }
  const std::vector<std::string> names =
      old_backup ? std::vector<std::string>{"KWFILES.OLD", "files.bbs"}
                 : std::vector<std::string>{"files.bbs"};
  EXPECT_EQ(NamesIn(folder.path()), names);
  std::vector<std::string> lines = SplitLines(run.output).lines;
  const std::vector<std::string> banner = BannerBlock();
  ASSERT_GE(lines.size(), banner.size()) << run.output;
  lines.erase(lines.begin(), lines.begin() + banner.size());
  for (const std::string& line : lines) {
    EXPECT_EQ(line, "Renaming FILES.BBS to KWFILES.OLD.") << run.output;
  }
  const std::string cause = WithoutWarnings(run.errors);
  EXPECT_TRUE(cause.starts_with("kweld: " + folder.path().string() +
                                "/files.bbs: line "))
      << run.errors;
  EXPECT_TRUE(cause.ends_with(c.reason + "\n")) << run.errors;
  EXPECT_TRUE(run.errors.ends_with(cause)) << "the cause line is not last";

  // The dry runs fail on it as a run does.
  const RunResult check =
      RunKweldBinary(In(folder.path(), {"--check", "files.bbs"}));
  EXPECT_EQ(check.status, 255);
  EXPECT_EQ(check.errors, cause);
  const RunResult diff =
      RunKweldBinary(In(folder.path(), {"--diff", "files.bbs"}));
  EXPECT_EQ(diff.status, 255);
  EXPECT_TRUE(diff.errors.ends_with(cause));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LossyListTest,
    testing::Combine(
        testing::Values(
            ListCase{"Executable", Executable(), "would be lost"},
            ListCase{"Png", kPng,
                     "refused: byte 49h at offset 12, after the 1Ah end mark "
                     "at offset 6, would be lost"},
            ListCase{"NulInsideALine", kEntry + "A\0B\r\n"s,
                     "refused: a NUL (00h) inside the line at offset 45 "
                     "would be lost"},
            ListCase{"EntryLineAfterTheEndMark",
                     kEntry + "\x1A" + "NEW.ZIP     12  01-01-95  New\n",
                     "refused: byte 4Eh at offset 45, after the 1Ah end mark "
                     "at offset 44, would be lost"},
            ListCase{"TrailingNulRun", kEntry + "\0\0\0\0"s, ""},
            ListCase{"NulRunAtALinesStart", "\0\0"s + kEntry + "\0"s + kEntry,
                     ""},
            ListCase{"EndMarkPadding", kEntry + "\x1A\x1A\x1A\x1A", ""},
            ListCase{"EndMarkAndCrLf", kEntry + "\x1A\r\n", ""},
            ListCase{"TrailingSauceRecord", kEntry + Sauce(), ""}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<ListCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "WithOldBackup" : "");
    });

// The LF-ended lines of text, without their ends.
std::vector<std::string> LfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// What a run and the dry runs say of one list, in process.
struct Said {
  int status = 0;
  std::string run_errors;   // a real run's standard error
  std::string check;        // --check's standard output
  std::string diff_errors;  // --diff's standard error
};

Said SayOf(const std::string& list, char thousands = ',',
           bool second_name = false) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", list);
  if (second_name) {
    fs::create_directories(folder / "other");
    fs::create_hard_link(folder / "files.bbs", folder / "other" / "files.bbs");
  }
  PosixHost real;
  FaultyHost host(real);
  host.SetWorkingDirectory(folder.path());
  host.SetSeparators(LocaleSeparators{std::string(1, thousands), "."});
  Said said;
  RunDryRun(host, DryRunMode::kCheck, {"files.bbs"});
  said.check = host.console();
  host.ClearConsole();
  const std::string before_diff = host.errors();
  RunDryRun(host, DryRunMode::kDiff, {"files.bbs"});
  said.diff_errors = host.errors().substr(before_diff.size());
  host.ClearConsole();
  const std::size_t before_run = host.errors().size();
  said.status = RunProgram(host, {"files.bbs"});
  said.run_errors = host.errors().substr(before_run);
  const std::string prefix = "kweld: " + folder.path().string() + "/";
  for (std::size_t at = said.run_errors.find(prefix); at != std::string::npos;
       at = said.run_errors.find(prefix, at)) {
    said.run_errors.replace(at, prefix.size(), "kweld: ");
  }
  return said;
}

std::string Entry(const std::string& size, const std::string& rest = "") {
  return "SAMPLE.ZIP  " + size + rest + "\r\n";
}

struct WarningCase {
  const char* name;
  std::string list;
  std::string warning;  // "line N: text", or "" for none
  char thousands = ',';
  bool second_name = false;
  int count = 1;  // the list's warnings, this one among them
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class WarningTest : public testing::TestWithParam<WarningCase> {};

// Each warning reaches --check's output, --diff's standard error and a real
// run's standard error ("kweld: PATH: line N: warning: ..."); a run that
// warns still converts, status 0.
TEST_P(WarningTest, ReachesEveryRun) {
  const WarningCase& c = GetParam();
  const Said said = SayOf(c.list, c.thousands, c.second_name);
  EXPECT_EQ(said.status, 0) << said.run_errors;
  const std::string warnings =
      std::to_string(c.warning.empty() ? 0 : c.count) + " warnings";
  EXPECT_NE(said.check.find(warnings), std::string::npos) << said.check;
  if (c.warning.empty()) {
    EXPECT_EQ(said.run_errors, "");
    return;
  }
  EXPECT_NE(said.check.find("files.bbs: " + c.warning + "\n"),
            std::string::npos)
      << said.check;
  EXPECT_NE(said.diff_errors.find("files.bbs: " + c.warning + "\n"),
            std::string::npos)
      << said.diff_errors;
  // "line N: text" in the dry runs is "line N: warning: text" in a run.
  std::string in_run = c.warning;
  const std::size_t colon = in_run.starts_with("line ") ? in_run.find(": ") : 0;
  in_run.insert(colon == 0 ? 0 : colon + 2, "warning: ");
  EXPECT_NE(said.run_errors.find("kweld: files.bbs: " + in_run + "\n"),
            std::string::npos)
      << said.run_errors;
  EXPECT_EQ(std::count(said.run_errors.begin(), said.run_errors.end(), '\n'),
            c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WarningTest,
    testing::Values(
        WarningCase{"TextAfterTheNumber", Entry("     3 KB"),
                    "line 1: size column \"     3 KB\" is not only a number: "
                    "it is written as 3"},
        WarningCase{"FractionRounded", Entry("     1.5M"),
                    "line 1: size column \"     1.5M\" is not only a number: "
                    "it is written as 2"},
        WarningCase{"SecondNumber", Entry("    12-34"),
                    "line 1: size column \"    12-34\" is not only a number: "
                    "it is written as 12"},
        WarningCase{"NoNumberAtAll", Entry("     $100"),
                    "line 1: size column \"     $100\" is not only a number: "
                    "it becomes blanks"},
        WarningCase{"OtherLocalesSeparator", Entry("    1.024"),
                    "line 1: size column \"    1.024\" is not only a number: "
                    "it is written as 1"},
        WarningCase{"ThisLocalesSeparator", Entry("    1.024"), "", '.'},
        WarningCase{"DigitsBlanksAndCommas", Entry("1 234,567"), ""},
        WarningCase{"DigitsRightAfterTheColumn", Entry("123456789", "0 x"),
                    "line 1: digits \"0\" right after the size column "
                    "\"123456789\" are not part of the size: they stay after "
                    "it",
                    ',', false, 2},
        WarningCase{"DateRightAfterTheColumn", Entry("     1234", "07-15-99"),
                    ""},
        WarningCase{"Tab", "ARC.ZIP\t\t48213\t01-15-95\r\n",
                    "line 1: a tab in the entry line: columns are counted by "
                    "bytes; a tab counts as one",
                    ',', false, 2},
        WarningCase{"Utf8CutByAColumn",
                    "CAFE_LIST.Z\xC3\xA9IP  1234  01-01-95  Caf\xC3\xA9\r\n",
                    "line 1: column 13 begins inside a UTF-8 character: "
                    "columns are counted by bytes",
                    ',', false, 2},
        WarningCase{"NotUtf8",
                    "CAFE_LIST.Z\xC3\xA9IP  1234  01-01-95  x\xFF\r\n",
                    "line 1: size column \"\\xA9IP  1234\" is not only a "
                    "number: it becomes blanks"},
        WarningCase{"WiderThanItsColumn", Entry("12345678 "),
                    "line 1: size 12,345,678 takes 10 columns: the line grows "
                    "by 1 column"},
        WarningCase{"AlreadyWider", Entry("12,345,678 "), ""},
        WarningCase{"NulBytes", "\0\0"s + Entry("    1,234"),
                    "line 1: 2 NUL bytes dropped"},
        WarningCase{"SecondName", Entry("     1234"),
                    "the list's file has 1 other name: its other names keep "
                    "the former bytes",
                    ',', true}),
    [](const testing::TestParamInfo<WarningCase>& info) {
      return std::string(info.param.name);
    });

// A power loss can leave gigabytes of NULs where a list ended. Their count,
// past what a long holds on a 32-bit host, is told whole by the dry run and
// by the run, which drops them. The file is sparse: it takes no room, but
// its first reading fills the page cache with its 2 GiB.
TEST(WarningTest, NulRunPastTwoGibibytesIsCountedWhole) {
  const std::string line = Entry("     1234");
  const std::uint64_t nuls = (std::uint64_t{1} << 31) + 1001;
  const std::string warning =
      "line 2: " + std::to_string(nuls) + " NUL bytes dropped";
  TempFolder folder;
  WriteBytes(folder / "files.bbs", line);
  fs::resize_file(folder / "files.bbs", line.size() + nuls);

  const RunResult check =
      RunKweldBinary(In(folder.path(), {"--check", "files.bbs"}));
  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs"}));

  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.output.find("files.bbs: " + warning + "\n"),
            std::string::npos)
      << check.output;
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.errors.find("kweld: " + (folder / "files.bbs").string() +
                            ": line 2: warning: " + std::to_string(nuls) +
                            " NUL bytes dropped\n"),
            std::string::npos)
      << run.errors;
  // The NULs were a line of their own, which stays, empty.
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), "SAMPLE.ZIP      1,234\r\n\r\n");
}

// A size wider than its column, grouped by blanks, is not read back whole:
// the run says so.
TEST(WarningTest, BlankSeparatedWideSize) {
  const Said said = SayOf(Entry("12345678 "), ' ');
  EXPECT_NE(said.run_errors.find(
                "line 1: warning: size 12 345 678 is wider than its column and "
                "its groups are separated by blanks: a second run would change "
                "it\n"),
            std::string::npos)
      << said.run_errors;
}

// A real run shows the first 20 warnings, then counts the rest, before the
// cause line of a refusal; standard output is as without them.
TEST(WarningTest, TwentyShownThenCounted) {
  std::string list;
  for (int i = 0; i < 25; ++i) list += Entry("     3 KB");
  const Said plenty = SayOf(list);
  EXPECT_EQ(plenty.status, 0);
  const std::vector<std::string> lines = LfLines(plenty.run_errors);
  ASSERT_EQ(lines.size(), 21u) << plenty.run_errors;
  EXPECT_EQ(lines[20], "kweld: files.bbs: 5 more warnings not shown");
  EXPECT_NE(plenty.check.find("25 warnings"), std::string::npos);

  const Said refused = SayOf(list + "A\0B\r\n"s);
  EXPECT_EQ(refused.status, 1);
  const std::vector<std::string> refused_lines = LfLines(refused.run_errors);
  ASSERT_EQ(refused_lines.size(), 22u) << refused.run_errors;
  EXPECT_EQ(refused_lines[20], "kweld: files.bbs: 5 more warnings not shown");
  EXPECT_TRUE(refused_lines[21].ends_with("would be lost"));
}

// The counts add up: no more changes than lines, no warning about a line
// not counted, the grow warning only for a line that changes, the list
// named as a run names it.
TEST(WarningTest, CountsAddUp) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", Entry("12,345,678 ") + "\x1A");
  const RunResult converted =
      RunKweldBinary(In(folder.path(), {"--check", " files.bbs"}));
  EXPECT_EQ(converted.output,
            "files.bbs: 2 lines, 1 entries, 1 would change, 0 warnings\n");
  WriteBytes(folder / "files.bbs", "\x1A\x1A");
  const RunResult mark =
      RunKweldBinary(In(folder.path(), {"--check", "files.bbs"}));
  EXPECT_EQ(mark.output,
            "files.bbs: 1 lines, 0 entries, 1 would change, 1 warnings\n"
            "files.bbs: line 1: a 1Ah mark ends the list here: what follows "
            "it, 1 line (1 byte), is dropped\n");
}

}  // namespace
}  // namespace kweld::test
