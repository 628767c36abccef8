// What kweld writes to a redirected standard output on each of its paths,
// byte for byte (the free wording of the banner and closing lines matched by
// position), the cause a refusal or a report adds on standard error, the
// exit status and what the run leaves on disk.
#include <gtest/gtest.h>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

const std::vector<std::string> kUsage = {
    "KWELD <drive:\\path\\filename> [switch]", "", "Switches: /? = Help",
    "          /E = Remove KWFILES.OLD"};
const std::vector<std::string> kRenaming = {
    "Renaming FILES.BBS to KWFILES.OLD."};
const std::vector<std::string> kIllegal = {
    "Illegal command. Use KWELD /? at DOS prompt for help."};
const std::vector<std::string> kExists = {
    "\a\a\aKWFILES.OLD already exists. Use the /E switch to remove or delete "
    "the old",
    "file manually."};
const std::vector<std::string> kNotFound = {
    "",
    "File not found in line No line number in module KWELD    at address *"};

constexpr char kOldBackup[] = "an older backup\r\n";

enum class Disk {
  kUntouched,  // the list and any old backup keep their bytes
  kConverted,  // the list rewritten, KWFILES.OLD holds it as it was
};

struct PathCase {
  const char* name;
  std::vector<std::string> arguments;
  bool old_backup;  // a KWFILES.OLD lies beside the list before the run
  std::vector<std::string> after_banner;
  int status;
  Disk disk;
  std::string errors = "";  // "{dir}" stands for the run's folder
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class ConsolePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ConsolePathTest, WritesTheTextOfItsPath) {
  const PathCase& c = GetParam();
  TempFolder folder;
  WriteBytes(folder / "files.bbs", SmallList());
  if (c.old_backup) WriteBytes(folder / "KWFILES.OLD", kOldBackup);

  const RunResult run = RunKweldBinary(In(folder.path(), c.arguments));

  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(LayoutMismatch(run.output, Then(BannerBlock(), c.after_banner)),
            "");
  EXPECT_EQ(WithoutWarnings(run.errors), WithFolder(c.errors, folder.path()));
  switch (c.disk) {
    case Disk::kUntouched:
      EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallList());
      if (c.old_backup) {
        EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), kOldBackup);
      } else {
        EXPECT_FALSE(fs::exists(folder / "KWFILES.OLD"));
      }
      break;
    case Disk::kConverted:
      EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallListRewritten());
      EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), SmallList());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, ConsolePathTest,
    testing::Values(
        PathCase{
            "UsageForEmptyCommand", {}, false, kUsage, 0, Disk::kUntouched},
        PathCase{
            "UsageForBlanksOnly", {"  "}, false, kUsage, 0, Disk::kUntouched},
        PathCase{
            "UsageForHelpSwitch", {"/?"}, false, kUsage, 0, Disk::kUntouched},
        PathCase{"UsageForLongHelp",
                 {"--help"},
                 false,
                 Then(kUsage,
                      {"", "Look first, nothing changed on disk:",
                       "  kweld --check LIST...  lines, entries, changes and "
                       "warnings of each list",
                       "  kweld --diff LIST...   the changes a run would make, "
                       "as a unified diff",
                       "Exit status of both: 0 no change, 1 a list would "
                       "change, 255 failure.",
                       "", "  kweld -h, --help       this text",
                       "  kweld -V, --version    the banner only",
                       "A list named -h, -V or --... is named with its "
                       "folder: kweld ./-h",
                       "",
                       "One run is enough: a second run (with /E) changes no "
                       "byte of what it wrote.",
                       "A list whose conversion would lose bytes (a NUL "
                       "inside a line, text after",
                       "its 1Ah end mark) is refused: status 1, nothing "
                       "changed. Other losses are",
                       "warned of on standard error, \"kweld: PATH: line N: "
                       "warning: ...\", at most",
                       "20 per list."}),
                 0,
                 Disk::kUntouched},
        PathCase{"VersionEndsAfterBanner",
                 {"--VERSION"},
                 false,
                 {},
                 0,
                 Disk::kUntouched},
        PathCase{"ConversionDone",
                 {"files.bbs"},
                 false,
                 Then(kRenaming, ClosingBlock()),
                 0,
                 Disk::kConverted},
        PathCase{"SwitchWithoutList",
                 {"/e"},
                 false,
                 kIllegal,
                 1,
                 Disk::kUntouched,
                 "kweld: /e: read the command: no list path\n"},
        PathCase{"BackupExistsWithoutSwitch",
                 {"files.bbs"},
                 true,
                 kExists,
                 1,
                 Disk::kUntouched,
                 "kweld: {dir}/files.bbs: back up as {dir}/KWFILES.OLD: "
                 "File exists\n"},
        PathCase{"BackupExistsWithSwitch",
                 {"files.bbs", "/E"},
                 true,
                 Then(kRenaming, ClosingBlock()),
                 0,
                 Disk::kConverted},
        PathCase{"SwitchRightAfterThePath",
                 {"files.bbs/e"},
                 true,
                 Then(kRenaming, ClosingBlock()),
                 0,
                 Disk::kConverted},
        PathCase{"OtherFailureReported",
                 {"nothere.bbs"},
                 false,
                 kNotFound,
                 255,
                 Disk::kUntouched,
                 "kweld: {dir}/nothere.bbs: open and lock: No such file or "
                 "directory\n"}),
    [](const testing::TestParamInfo<PathCase>& info) {
      return std::string(info.param.name);
    });

// A first argument that begins with "--" is an option, never a list: an
// unknown one is refused on standard error alone, even where a file of that
// name lies; nothing is written to standard output or the disk.
TEST(OptionsTest, UnknownLongOptionIsRefusedAndTouchesNothing) {
  for (const std::string option : {"--bogus", "--Check-all", "--", "--help "}) {
    TempFolder folder;
    WriteBytes(folder / option, SmallList());
    WriteBytes(folder / "files.bbs", SmallList());

    const RunResult run =
        RunKweldBinary(In(folder.path(), {option, "files.bbs"}));

    EXPECT_EQ(run.status, 1) << option;
    EXPECT_EQ(run.output, "") << option;
    EXPECT_EQ(run.errors,
              "kweld: unknown option " + option + " (see kweld --help)\n");
    EXPECT_EQ(NamesIn(folder.path()),
              (std::vector<std::string>{option, "files.bbs"}));
    EXPECT_EQ(ReadBytes(folder / option), SmallList());
    EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallList());
  }
}

// "-h" and "-V", as first argument, give the texts of "--help" and
// "--version" byte for byte; the arguments after them name no list.
TEST(OptionsTest, ShortOptionsGiveTheTextsOfTheLongOnes) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", SmallList());
  const std::pair<std::vector<std::string>, std::vector<std::string>> pairs[] =
      {{{"-h"}, {"--help"}},
       {{"-V"}, {"--version"}},
       {{"-h", "files.bbs"}, {"--HELP"}},
       {{"--Version", "files.bbs", "/E"}, {"--version"}}};
  for (const auto& [given, same_as] : pairs) {
    const RunResult run = RunKweldBinary(In(folder.path(), given));
    const RunResult expected = RunKweldBinary(In(folder.path(), same_as));
    EXPECT_EQ(run.status, 0) << given[0];
    EXPECT_EQ(run.output, expected.output) << given[0];
    EXPECT_EQ(run.errors, "") << given[0];
  }
  EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallList());
}

// Any other spelling of the short options is a list name, and so is a list
// named like an option once its folder is written before it.
TEST(OptionsTest, OtherDashedNamesAreLists) {
  for (const std::string name : {"-H", "-v", "-x", "./-h", "./--help"}) {
    TempFolder folder;
    const fs::path list = folder / fs::path(name).filename();
    WriteBytes(list, SmallList());

    const RunResult run = RunKweldBinary(In(folder.path(), {name}));

    EXPECT_EQ(run.status, 0) << name << "\n" << run.output << run.errors;
    EXPECT_EQ(ReadBytes(list), SmallListRewritten()) << name;
    EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), SmallList()) << name;
  }
}

}  // namespace
}  // namespace kweld::test
