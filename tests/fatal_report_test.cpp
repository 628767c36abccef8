// The fatal report: its exact form for a real full disk, the list put back
// afterwards, and the key prompt that follows it only when both standard
// input and standard output are a terminal.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPrompt = "Press any key to return to system";
const std::regex kDiskFull(
    "Disk full in line No line number in module KWELD    at address "
    "1A2B:[0-9A-F]{4}");
const std::regex kFileNotFound(
    "\r\nFile not found in line No line number in module KWELD    at address "
    "1A2B:[0-9A-F]{4}\r\n");

// About 150 KiB of entry lines, more than two blocks of the writer: on a
// 256 KiB disk the rewritten list fills it while its lines are converted.
std::string ListOfEntries() {
  std::string list;
  for (int i = 0; i < 1700; ++i) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "FILE%04d.ZIP %9d  01-01-95  Entry number %04d of a list "
                  "that fills the disk\r\n",
                  i, 1000 + i, i);
    list += line;
  }
  return list;
}

TEST(FatalReportTest, FullDiskIsReportedAndTheListPutBack) {
  TmpfsMount disk("256k");
  if (!disk.ok()) GTEST_SKIP() << "no small disk to fill: " << disk.why_not();
  const std::string list = ListOfEntries();
  WriteBytes(disk.path() / "files.bbs", list);

  const RunResult run = RunKweldBinary(In(disk.path(), {"files.bbs"}));

  EXPECT_EQ(run.status, 255);
  const Lines lines = SplitLines(run.output);
  EXPECT_EQ(LayoutMismatch(run.output,
                           Then(BannerBlock(),
                                {"Renaming FILES.BBS to KWFILES.OLD.", "",
                                 "Disk full in line No line number in module "
                                 "KWELD    at address 1A2B:*"})),
            "");
  ASSERT_EQ(lines.lines.size(), 6u);
  EXPECT_TRUE(std::regex_match(lines.lines[5], kDiskFull)) << lines.lines[5];
  // The cause names the list, the write, the line being converted and the
  // host's reason.
  const std::regex cause("kweld: " + disk.path().string() +
                         "/files.bbs: write at line [0-9]+: No space left on "
                         "device\n");
  EXPECT_TRUE(std::regex_match(WithoutWarnings(run.errors), cause))
      << run.errors;
  EXPECT_EQ(ReadBytes(disk.path() / "files.bbs"), list);
  EXPECT_FALSE(fs::exists(disk.path() / "KWFILES.OLD"));
}

TEST(FatalReportTest, RedirectedOutputGetsNoKeyPrompt) {
  TempFolder folder;
  const RunResult run = RunKweldBinary(In(folder.path(), {"nothere.bbs"}));
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors,
            "kweld: " + folder.path().string() +
                "/nothere.bbs: open and lock: No such file or directory\n");
  EXPECT_EQ(run.output.find(kPrompt), std::string::npos);
  ASSERT_TRUE(run.output.ends_with("\r\n"));
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.output, found, kFileNotFound));
  EXPECT_EQ(found.position(0) + found.length(0),
            static_cast<std::ptrdiff_t>(run.output.size()));
}

struct KeyCase {
  const char* name;
  std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyPromptTest : public testing::TestWithParam<KeyCase> {};

// A key typed before the prompt is thrown away; the prompt waits for the
// next one, an interrupt key included, and then ends the run.
TEST_P(KeyPromptTest, WaitsForOneKeyOnTheTerminal) {
  TempFolder folder;
  bool waited = false;
  const RunResult run = RunOnTerminal(
      In(folder.path(), {"nothere.bbs"}), TerminalEnds::Both(),
      [&](TerminalSession& session) {
        session.Type("a");
        ASSERT_TRUE(session.WaitFor(kPrompt, 20s)) << session.output();
        std::this_thread::sleep_for(600ms);
        waited = session.Running();
        session.Type(GetParam().key);
      });

  EXPECT_TRUE(waited) << "the prompt did not wait for a key";
  EXPECT_FALSE(run.timed_out) << "the key did not end the wait";
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_search(run.output, kFileNotFound)) << run.output;
  EXPECT_TRUE(run.output.ends_with("\r\n" + std::string(kPrompt) + "\r\n"))
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPromptTest,
                         testing::Values(KeyCase{"Letter", "x"},
                                         KeyCase{"InterruptKey", "\x03"}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FatalReportTest, InputRedirectedGetsNoPromptOnTheTerminal) {
  TempFolder folder;
  const RunResult run =
      RunOnTerminal(In(folder.path(), {"nothere.bbs"}),
                    TerminalEnds::InputFromNull(), [](TerminalSession&) {});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_search(run.output, kFileNotFound)) << run.output;
  EXPECT_EQ(run.output.find(kPrompt), std::string::npos);
}

TEST(FatalReportTest, OutputRedirectedGetsNoPromptWithInputOnTheTerminal) {
  TempFolder folder;
  const fs::path output = folder / "out.txt";
  const RunResult run =
      RunOnTerminal(In(folder.path(), {"nothere.bbs"}),
                    TerminalEnds::OutputTo(output), [](TerminalSession&) {});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 255);
  const std::string written = ReadBytes(output);
  EXPECT_EQ(
      LayoutMismatch(written, Then(BannerBlock(),
                                   {"",
                                    "File not found in line No line number in "
                                    "module KWELD    at address 1A2B:*"})),
      "");
}

}  // namespace
}  // namespace kweld::test
