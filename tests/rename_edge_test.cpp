// Where the backup goes and when the rename is refused: list paths of every
// shape, drives, an old backup in the way, what each leaves on disk, and the
// cause a refusal or a report names on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

// Runs the kweld binary in a fresh temporary folder for each case and checks four things: the exit
// status, the console text, standard error and the bytes left on disk. A table of cases feeds one
// parameterized body that writes the lists, runs once and compares. The single tests after it
// cover what the table cannot hold, such as two runs in a row, a read-only backup, an empty list
// or a folded console line. Throughout, a converted list leaves its former bytes in KWFILES.OLD in
// its own folder, and a refused run leaves the list unchanged.
struct EdgeCase {
  const char* name;
  std::vector<std::string> lists;  // files holding SmallList(), "/" separated
  std::vector<std::string> arguments;
  bool drive_d;  // KWELD_DRIVE_D names the subfolder "d"
  // 0 for a converted list, 1 for a refusal with a message, 255 for a run-time report. The test
  // body also uses 255 to decide which console line to compare.
  int status;
  std::string line;  // the "Renaming" line, a message or the report's line
  // Lists rewritten, each with the backup it must have got beside it.
  std::vector<std::pair<std::string, std::string>> converted;
  std::vector<std::string> absent;  // must not exist afterwards
  std::string errors = "";  // standard error; "{dir}" stands for the folder
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EdgeCase. Without it a failure would dump the bytes of the struct instead of the case's name.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

// Builds the line expected in 255 cases. Only the message differs between them, so the tail is
// kept in this one place.
std::string Report(const std::string& message) {
  return message +
         " in line No line number in module KWELD    at address 1A2B:*";
}

// The table's cases register as ListPaths/RenameEdgeTest, while the plain TESTs below register as
// RenameEdgeTest and do not use this fixture. A test filter has to allow for both names.
class RenameEdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(RenameEdgeTest, PlacesTheBackupOrRefuses) {
  const EdgeCase& c = GetParam();
  TempFolder folder;
  for (const std::string& list : c.lists) {
    // For a bare name the parent is the temporary folder itself; create_directories accepts a
    // folder that already exists.
    fs::create_directories((folder / list).parent_path());
    WriteBytes(folder / list, SmallList());
  }
  RunOptions options = In(folder.path(), c.arguments);
  if (c.drive_d) {
    fs::create_directories(folder / "d");
    options.environment.push_back("KWELD_DRIVE_D=" + (folder / "d").string());
  }

  const RunResult run = RunKweldBinary(options);

  EXPECT_EQ(run.status, c.status);
  // After the banner block; a report begins with an empty line of its own.
  const std::vector<std::string> lines = SplitLines(run.output).lines;
  const std::size_t at = c.status == 255 ? 4 : 3;
  // An ASSERT, because the lines below index the vector at 3 and at this position, and a shorter
  // output would be read past its end.
  ASSERT_GT(lines.size(), at) << run.output;
  // Demands an empty line only for a report; in the other cases the line is compared with itself
  // and passes.
  EXPECT_EQ(lines[3], at == 4 ? "" : lines[3]);
  // The split lines carry no line ends, so CR LF is put back before the layout is compared.
  EXPECT_EQ(LayoutMismatch(lines[at] + "\r\n", {c.line}), "") << run.output;
  EXPECT_EQ(WithoutWarnings(run.errors), WithFolder(c.errors, folder.path()));
  for (const std::string& list : c.lists) {
    // A list that the case does not name as converted must keep its bytes. One loop thus covers
    // refused runs as well as bystander files, such as the KWFILES.OLD in the parent folder that
    // /e must not touch when the list is sub/a.b.
    const bool is_converted =
        std::any_of(c.converted.begin(), c.converted.end(),
                    [&](const auto& pair) { return pair.first == list; });
    EXPECT_EQ(ReadBytes(folder / list),
              is_converted ? SmallListRewritten() : SmallList())
        << list;
  }
  for (const auto& [list, backup] : c.converted) {
    EXPECT_EQ(ReadBytes(folder / backup), SmallList()) << backup;
  }
  for (const std::string& name : c.absent) {
    EXPECT_FALSE(fs::exists(folder / name)) << name;
  }
}

// The name lengths matter because cutting a fixed 11 characters off the path would misplace the
// backup. LISTS\AREA0001.LST has 18 characters and would leave LISTS\A, giving lists/AKWFILES.OLD;
// LISTS\FILES.TXT has 15 and would leave LIST, giving LISTKWFILES.OLD. D:ABCDE.LST has exactly 11,
// so the drive would be lost. The absent names catch these results.
INSTANTIATE_TEST_SUITE_P(
    ListPaths, RenameEdgeTest,
    testing::Values(
        EdgeCase{"NineCharacterNameFilesBbs",
                 {"FILES.BBS"},
                 {"FILES.BBS"},
                 false,
                 0,
                 "Renaming FILES.BBS to KWFILES.OLD.",
                 {{"FILES.BBS", "KWFILES.OLD"}},
                 {}},
        EdgeCase{"ElevenCharacterName",
                 {"AREA001.LST"},
                 {"area001.lst"},
                 false,
                 0,
                 "Renaming AREA001.LST to KWFILES.OLD.",
                 {{"AREA001.LST", "KWFILES.OLD"}},
                 {}},
        EdgeCase{"TwelveCharacterNameInFolder",
                 {"lists/AREA0001.LST"},
                 {"lists\\area0001.lst"},
                 false,
                 0,
                 "Renaming LISTS\\AREA0001.LST to LISTS\\KWFILES.OLD.",
                 {{"lists/AREA0001.LST", "lists/KWFILES.OLD"}},
                 {"lists/AKWFILES.OLD", "KWFILES.OLD"}},
        EdgeCase{"NineCharacterNameInFolder",
                 {"lists/files.txt"},
                 {"lists\\files.txt"},
                 false,
                 0,
                 "Renaming LISTS\\FILES.TXT to LISTS\\KWFILES.OLD.",
                 {{"lists/files.txt", "lists/KWFILES.OLD"}},
                 {"LISTKWFILES.OLD"}},
        EdgeCase{"SwitchGluedToPathInFolder",
                 {"lists/area001.lst"},
                 {"lists/area001.lst/e"},
                 false,
                 0,
                 "Renaming LISTS/AREA001.LST to LISTS/KWFILES.OLD.",
                 {{"lists/area001.lst", "lists/KWFILES.OLD"}},
                 {}},
        EdgeCase{"ShortNameKeepsBackupOutOfTheParent",
                 {"sub/a.b", "KWFILES.OLD"},
                 {"sub/a.b", "/e"},
                 false,
                 0,
                 "Renaming SUB/A.B to SUB/KWFILES.OLD.",
                 {{"sub/a.b", "sub/KWFILES.OLD"}},
                 {}},
        EdgeCase{"ElevenCharactersOnDriveD",
                 {"d/abcde.lst"},
                 {"D:ABCDE.LST"},
                 true,
                 0,
                 "Renaming D:ABCDE.LST to D:KWFILES.OLD.",
                 {{"d/abcde.lst", "d/KWFILES.OLD"}},
                 {"KWFILES.OLD"}},
        EdgeCase{"SwitchAloneIsIllegal",
                 {"FILES.BBS"},
                 {"/E"},
                 false,
                 1,
                 "Illegal command. Use KWELD /? at DOS prompt for help.",
                 {},
                 {"KWFILES.OLD"},
                 "kweld: /E: read the command: no list path\n"},
        EdgeCase{"HelpWithBlankIsAPathWithWildcard",
                 {"FILES.BBS"},
                 {"/?", ""},
                 false,
                 255,
                 Report("Bad file name"),
                 {},
                 {"KWFILES.OLD"},
                 "kweld: /?: open and lock: wildcard in the name\n"},
        EdgeCase{"MissingList",
                 {"FILES.BBS"},
                 {"OTHER.BBS"},
                 false,
                 255,
                 Report("File not found"),
                 {},
                 {"KWFILES.OLD"},
                 "kweld: {dir}/OTHER.BBS: open and lock: No such file or "
                 "directory\n"},
        EdgeCase{"MissingFolder",
                 {"FILES.BBS"},
                 {"NOFOLDER\\FILES.BBS"},
                 false,
                 255,
                 Report("Path not found"),
                 {},
                 {"KWFILES.OLD"},
                 "kweld: {dir}/NOFOLDER: open and lock: No such file or "
                 "directory\n"},
        EdgeCase{"DriveThatIsNotMapped",
                 {"FILES.BBS"},
                 {"A:FILE.LST"},
                 false,
                 255,
                 Report("Device unavailable"),
                 {},
                 {"KWFILES.OLD"},
                 "kweld: A:FILE.LST: open and lock: no drive A: (KWELD_DRIVE_A "
                 "names no folder)\n"}),
    [](const testing::TestParamInfo<EdgeCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here, and each name must be unique
      // within the suite.
      return std::string(info.param.name);
    });

// The report's line comes after the banner block and the report's CR LF.
TEST(RenameEdgeTest, ReportFollowsAnEmptyLine) {
  TempFolder folder;
  const RunResult run = RunKweldBinary(In(folder.path(), {"OTHER.BBS"}));
  EXPECT_EQ(LayoutMismatch(run.output,
                           Then(BannerBlock(), {"", Report("File not found")})),
            "");
}

TEST(RenameEdgeTest, SecondRunWithoutSwitchLeavesTheFirstRunsList) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", SmallList());
  const RunOptions options = In(folder.path(), {"files.bbs"});
  // The first run has to succeed, since its backup is what the second run must stumble over.
  ASSERT_EQ(RunKweldBinary(options).status, 0);

  const RunResult second = RunKweldBinary(options);

  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.errors,
            WithFolder("kweld: {dir}/files.bbs: back up as {dir}/KWFILES.OLD: "
                       "File exists\n",
                       folder.path()));
  EXPECT_EQ(LayoutMismatch(second.output,
                           Then(BannerBlock(),
                                {"\a\a\aKWFILES.OLD already exists. Use the /E "
                                 "switch to remove or delete the old",
                                 "file manually."})),
            "");
  // Both files stay as the first run left them. Backing up again would have replaced the only copy
  // of the original list with the rewritten one.
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallListRewritten());
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), SmallList());
}

TEST(RenameEdgeTest, SwitchReplacesTheBackupOfAnEarlierRun) {
  // Sizes of at most nine columns, so that a rewritten list reads back the
  // same.
  const std::string before =
      "SAMPLE.ZIP  1234       01-01-95  Short description\r\n";
  // 1234 gains its separator and moves right to end at column 21, the last of the nine size
  // columns 13 to 21. The date stays at column 24.
  const std::string after =
      "SAMPLE.ZIP      1,234  01-01-95  Short description\r\n";
  TempFolder folder;
  WriteBytes(folder / "files.bbs", before);
  ASSERT_EQ(RunKweldBinary(In(folder.path(), {"files.bbs"})).status, 0);

  const RunResult second =
      RunKweldBinary(In(folder.path(), {"files.bbs", "/e"}));

  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), after);
  // The second run backs up the list it found, which the first had already rewritten. A backup
  // still holding the unconverted line would mean that the switch had not replaced it.
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), after);
}

TEST(RenameEdgeTest, ReadOnlyOldBackupStopsTheSwitch) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", SmallList());
  WriteBytes(folder / "KWFILES.OLD", "kept\r\n");
  // On POSIX, deleting a file depends on the access to its folder, not on the file's own mode. The
  // refusal expected below therefore has to come from a check of the mode, not from a failing
  // delete.
  ASSERT_EQ(chmod((folder / "KWFILES.OLD").c_str(), 0444), 0);

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs", "/e"}));

  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(
      LayoutMismatch(run.output, Then(BannerBlock(),
                                      {"", Report("Path/File access error")})),
      "");
  EXPECT_EQ(run.errors,
            WithFolder("kweld: {dir}/KWFILES.OLD: delete: the file is "
                       "read-only\n",
                       folder.path()));
  // The old backup is dealt with before the list is renamed, so a failure there leaves both files
  // as they were.
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallList());
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), "kept\r\n");
}

TEST(RenameEdgeTest, EmptyListComesBackEmpty) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", "");

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs"}));

  // An empty list is no error: it goes through the whole conversion, with the renaming line, the
  // closing block and a backup that is empty too.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LayoutMismatch(run.output,
                           Then(Then(BannerBlock(),
                                     {"Renaming FILES.BBS to KWFILES.OLD."}),
                                ClosingBlock())),
            "");
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), "");
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), "");
}

// Lines that all start with a blank pass through; every line read comes out
// with CR LF, whatever ended it (a lone LF stays inside its line).
TEST(RenameEdgeTest, PassThroughLinesKeepTheirBytes) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", " one\r\n two\n three\r\n\r\n four");

  ASSERT_EQ(RunKweldBinary(In(folder.path(), {"files.bbs"})).status, 0);

  // The output is the input plus two bytes: the last line had no end and gains CR LF. The empty
  // line survives as a line of its own.
  EXPECT_EQ(ReadBytes(folder / "files.bbs"),
            " one\r\n two\n three\r\n\r\n four\r\n");
}

// A path too long for one console line is carried over by the fitting rule.
TEST(RenameEdgeTest, LongPathsFoldTheRenamingLine) {
  TempFolder folder;
  // The path has 44 characters, so the message would need 124 on one line. It is expected as 67
  // and 57, broken before the second path, with the blank after "to" kept on the first line.
  const std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee";
  fs::create_directories(folder / deep);
  WriteBytes(folder / deep / "files.bbs", SmallList());

  const RunResult run =
      RunKweldBinary(In(folder.path(), {deep + "/files.bbs"}));

  EXPECT_EQ(run.status, 0);
  std::string upper = deep;
  // The console shows the path in capitals while the folders on disk stay lower case. The path
  // holds only ASCII letters and slashes, so no negative char reaches toupper.
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(LayoutMismatch(run.output,
                           Then(Then(BannerBlock(),
                                     {"Renaming " + upper + "/FILES.BBS to ",
                                      upper + "/KWFILES.OLD."}),
                                ClosingBlock())),
            "");
}

}  // namespace
}  // namespace kweld::test
