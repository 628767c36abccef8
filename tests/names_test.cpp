// KWELD acts on the file the user named, and on no other: host folders and
// typed names of every kind, each run end to end in a folder of its own,
// with every entry of the folder compared before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

// The user an unprivileged run drops to.
constexpr uid_t kNobody = 65534;

// One entry made before the run. Bytes "LIST" stand for SmallList().
struct Made {
  enum Kind { kFile, kFolder, kLink, kHardLink, kPipe, kMode } kind;
  std::string path;
  std::string value;  // bytes, link target, or mode in octal
};
Made File(std::string path, std::string bytes = "LIST") {
  return {Made::kFile, std::move(path), std::move(bytes)};
}
Made Folder(std::string path) { return {Made::kFolder, std::move(path), ""}; }
Made Link(std::string path, std::string target) {
  return {Made::kLink, std::move(path), std::move(target)};
}
Made HardLink(std::string path, std::string target) {
  return {Made::kHardLink, std::move(path), std::move(target)};
}
Made Pipe(std::string path) { return {Made::kPipe, std::move(path), ""}; }
Made Mode(std::string path, std::string octal) {
  return {Made::kMode, std::move(path), std::move(octal)};
}

enum class Place {
  kTemporary,       // an ordinary temporary folder
  kReadOnlyDisk,    // a tmpfs mounted read-only once the entries are made
  kAsOrdinaryUser,  // kweld runs as an unprivileged user
};

struct NameCase {
  const char* name;
  std::vector<Made> made;
  std::string working;  // kweld's working folder, relative; "" the folder
  // "{TMP}" stands for the folder's absolute path.
  std::vector<std::string> arguments;
  int status;
  // The line after the banner (after the report's empty line for status
  // 255); a last "*" stands for the rest of it.
  std::string line;
  // The files the run may change, with their bytes afterwards ("LIST" the
  // list as it was, "REWRITTEN" as kweld writes it), or nothing when gone.
  // Every other entry must stay as it was.
  std::vector<std::pair<std::string, std::optional<std::string>>> changed;
  Place place = Place::kTemporary;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

std::string Report(const std::string& message) {
  return message +
         " in line No line number in module KWELD    at address 1A2B:*";
}

std::string Bytes(const std::string& shown) {
  if (shown == "LIST") return SmallList();
  if (shown == "REWRITTEN") return SmallListRewritten();
  return shown;
}

// Every entry under root by its relative path: a file's bytes, a link's
// target, or what else it is, with its permission bits.
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    const fs::file_status status = it->symlink_status();
    std::string& shown = tree[relative];
    if (fs::is_symlink(status)) {
      shown = "link to " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      shown = "folder";
    } else if (fs::is_regular_file(status)) {
      shown = "file " + ReadBytes(it->path());
    } else {
      shown = "other";
    }
    shown += " mode " + std::to_string(ModeOf(it->path()));
  }
  return tree;
}

void MakeEntries(const fs::path& root, const std::vector<Made>& made) {
  for (const Made& entry : made) {
    const fs::path path = root / entry.path;
    if (entry.kind != Made::kMode) fs::create_directories(path.parent_path());
    switch (entry.kind) {
      case Made::kFile:
        WriteBytes(path, Bytes(entry.value));
        break;
      case Made::kFolder:
        fs::create_directories(path);
        break;
      case Made::kLink:
        fs::create_symlink(entry.value, path);
        break;
      case Made::kHardLink:
        fs::create_hard_link(root / entry.value, path);
        break;
      case Made::kPipe:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
      case Made::kMode:
        ASSERT_EQ(chmod(path.c_str(), std::stoul(entry.value, nullptr, 8)), 0);
        break;
    }
  }
}

class NamesTest : public testing::TestWithParam<NameCase> {};

TEST_P(NamesTest, ActsOnTheNamedFileOnly) {
  const NameCase& c = GetParam();
  TempFolder temporary;
  std::optional<TmpfsMount> disk;
  fs::path root = temporary.path();
  if (c.place == Place::kReadOnlyDisk) {
    disk.emplace("1m");
    if (!disk->ok()) GTEST_SKIP() << "no read-only disk: " << disk->why_not();
    root = disk->path();
  }
  MakeEntries(root, c.made);
  if (c.place == Place::kReadOnlyDisk && !disk->MakeReadOnly()) {
    GTEST_SKIP() << "no read-only disk: " << disk->why_not();
  }
  RunOptions options = In(root / c.working, c.arguments);
  for (std::string& argument : options.arguments) {
    if (const std::size_t at = argument.find("{TMP}");
        at != std::string::npos) {
      argument.replace(at, 5, root.string());
    }
  }
  if (c.place == Place::kAsOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);  // the user may look in
    if (!ReachableBy(kNobody, root / c.working) ||
        !ReachableBy(kNobody, KweldForEveryUser())) {
      GTEST_SKIP() << "uid " << kNobody << " cannot enter "
                   << fs::temp_directory_path()
                   << " (TMPDIR), where the test's folder and kweld's copy lie";
    }
    options.user = kNobody;
  }
  Tree expected = Snapshot(root);
  for (const auto& [path, bytes] : c.changed) {
    if (bytes) {
      expected[path] = "file " + Bytes(*bytes);
    } else {
      expected.erase(path);
    }
  }

  const RunResult run = RunKweldBinary(options);

  EXPECT_EQ(run.status, c.status) << run.output;
  const std::vector<std::string> lines = SplitLines(run.output).lines;
  const std::size_t at = c.status == 255 ? 4 : 3;
  ASSERT_GT(lines.size(), at) << run.output;
  EXPECT_EQ(LayoutMismatch(lines[at] + "\r\n", {c.line}), "") << run.output;
  Tree after = Snapshot(root);
  // A file made or rewritten gets its mode from the process: only its bytes
  // are compared.
  for (const auto& [path, bytes] : c.changed) {
    if (!bytes || !after.contains(path)) continue;
    std::string& shown = after[path];
    shown.erase(shown.rfind(" mode "));
  }
  EXPECT_EQ(after, expected);
}

const std::string kRenaming = "Renaming FILES.BBS to KWFILES.OLD.";
const std::string kIllegal =
    "Illegal command. Use KWELD /? at DOS prompt for help.";
const std::string kExists =
    "\a\a\aKWFILES.OLD already exists. Use the /E switch to remove or delete "
    "the old";
const std::vector<std::pair<std::string, std::optional<std::string>>>
    kListConverted = {{"files.bbs", "REWRITTEN"}, {"KWFILES.OLD", "LIST"}};

INSTANTIATE_TEST_SUITE_P(
    TypedNames, NamesTest,
    testing::Values(
        // Exact, other case, case variants.
        NameCase{"Exact",
                 {File("files.bbs")},
                 "",
                 {"files.bbs"},
                 0,
                 kRenaming,
                 kListConverted},
        NameCase{"OtherCase",
                 {File("files.bbs")},
                 "",
                 {"FILES.BBS"},
                 0,
                 kRenaming,
                 kListConverted},
        NameCase{"TwoVariantsTheExactOne",
                 {File("FILES.BBS", "other list\r\n"), File("files.bbs")},
                 "",
                 {"files.bbs"},
                 0,
                 kRenaming,
                 kListConverted},
        NameCase{"TwoVariantsNeitherExactIsMissing",
                 {File("FILES.BBS"), File("files.bbs")},
                 "",
                 {"Files.Bbs"},
                 255,
                 Report("File not found"),
                 {}},
        NameCase{"FolderVariantsNeitherExactIsMissing",
                 {File("Lists/files.bbs"), File("LISTS/files.bbs")},
                 "",
                 {"lists/files.bbs", "/e"},
                 255,
                 Report("Path not found"),
                 {}},
        NameCase{"OldBackupInOtherCaseKeepsItsName",
                 {File("files.bbs"), File("kwfiles.old", "old\r\n")},
                 "",
                 {"files.bbs", "/e"},
                 0,
                 kRenaming,
                 {{"files.bbs", "REWRITTEN"}, {"kwfiles.old", "LIST"}}},
        NameCase{"OldBackupInTwoOtherCasesIsNoBackup",
                 {File("files.bbs"), File("kwfiles.old", "a\r\n"),
                  File("Kwfiles.Old", "b\r\n")},
                 "",
                 {"files.bbs"},
                 0,
                 kRenaming,
                 kListConverted},
        // Names whose 8.3 forms are those of others.
        NameCase{"ShortFormLookAlikesStayAlone",
                 {File("files.bbs"), File("files.bbs~", "mine\r\n"),
                  File("files.bbs1", "mine too\r\n"),
                  File("kwfiles.older", "keep\r\n")},
                 "",
                 {"files.bbs", "/e"},
                 0,
                 kRenaming,
                 kListConverted},
        NameCase{"LongFolderNamesWithOneShortForm",
                 {File("area-utilities/files.bbs"),
                  File("area-utilities-old/files.bbs")},
                 "",
                 {"area-utilities-old/files.bbs"},
                 0,
                 "Renaming AREA-UTILITIES-OLD/FILES.BBS to "
                 "AREA-UTILITIES-OLD/KWFILES.OLD.",
                 {{"area-utilities-old/files.bbs", "REWRITTEN"},
                  {"area-utilities-old/KWFILES.OLD", "LIST"}}},
        NameCase{"AShortFormFindsNothing",
                 {File("area-utilities/files.bbs")},
                 "",
                 {"AREA-UTI.LIT\\FILES.BBS"},
                 255,
                 Report("Path not found"),
                 {}},
        // Long names, long paths, the characters DOS refused.
        NameCase{"LongName",
                 {File("files_area01.bbs")},
                 "",
                 {"files_area01.bbs"},
                 0,
                 "Renaming FILES_AREA01.BBS to KWFILES.OLD.",
                 {{"files_area01.bbs", "REWRITTEN"}, {"KWFILES.OLD", "LIST"}}},
        NameCase{"LongPath",
                 {File(std::string(60, 'a') + "/" + std::string(60, 'b') + "/" +
                       std::string(60, 'c') + "/files.bbs")},
                 "",
                 {std::string(60, 'a') + "/" + std::string(60, 'b') + "/" +
                  std::string(60, 'c') + "/files.bbs"},
                 0,
                 "Renaming ",  // the path goes on a line of its own
                 {{std::string(60, 'a') + "/" + std::string(60, 'b') + "/" +
                       std::string(60, 'c') + "/files.bbs",
                   "REWRITTEN"},
                  {std::string(60, 'a') + "/" + std::string(60, 'b') + "/" +
                       std::string(60, 'c') + "/KWFILES.OLD",
                   "LIST"}}},
        NameCase{
            "AbsolutePathAsTheHostSpellsIt",
            {File("Lists/files.bbs")},
            "",
            {"{TMP}/Lists/files.bbs"},
            0,
            "Renaming /*",
            {{"Lists/files.bbs", "REWRITTEN"}, {"Lists/KWFILES.OLD", "LIST"}}},
        NameCase{"CharactersDosRefused",
                 {File("area;01 [c++].lst"), File("area;01.lst", "x\r\n")},
                 "",
                 {"area;01 [c++].lst"},
                 0,
                 "Renaming AREA;01 [C++].LST to KWFILES.OLD.",
                 {{"area;01 [c++].lst", "REWRITTEN"}, {"KWFILES.OLD", "LIST"}}},
        NameCase{
            "LeadingBlank",
            {File("sub/ files.bbs")},
            "",
            {"sub/ files.bbs"},
            0,
            "Renaming SUB/ FILES.BBS to SUB/KWFILES.OLD.",
            {{"sub/ files.bbs", "REWRITTEN"}, {"sub/KWFILES.OLD", "LIST"}}},
        NameCase{"ControlCharacterIsABadName",
                 {File("files.bbs")},
                 "",
                 {"files\x01.bbs"},
                 255,
                 Report("Bad file name"),
                 {}},
        // The working folder is taken as it is.
        NameCase{"BackslashInTheWorkingFolder",
                 {File("area\\1/files.bbs"), File("area/1/files.bbs")},
                 "area\\1",
                 {"files.bbs"},
                 0,
                 kRenaming,
                 {{"area\\1/files.bbs", "REWRITTEN"},
                  {"area\\1/KWFILES.OLD", "LIST"}}},
        NameCase{"WorkingFolderWithACaseVariant",
                 {File("Bbs/files.bbs"), File("bbs/files.bbs")},
                 "bbs",
                 {"files.bbs"},
                 0,
                 kRenaming,
                 {{"bbs/files.bbs", "REWRITTEN"}, {"bbs/KWFILES.OLD", "LIST"}}},
        // Links, folders and pipes.
        NameCase{"SymlinkedList",
                 {File("real.bbs"), Link("files.bbs", "real.bbs")},
                 "",
                 {"files.bbs"},
                 255,
                 Report("Path/File access error"),
                 {}},
        NameCase{"SymlinkedOldBackup",
                 {File("files.bbs"), File("precious", "keep\r\n"),
                  Link("KWFILES.OLD", "precious")},
                 "",
                 {"files.bbs", "/e"},
                 255,
                 Report("Path/File access error"),
                 {}},
        NameCase{"ListThatIsAFolder",
                 {File("files.bbs/inner")},
                 "",
                 {"files.bbs"},
                 255,
                 Report("Path/File access error"),
                 {}},
        NameCase{"ListThatIsAPipe",
                 {Pipe("files.bbs")},
                 "",
                 {"files.bbs"},
                 255,
                 Report("Path/File access error"),
                 {}},
        NameCase{
            "ListInASymlinkedFolder",
            {File("real/files.bbs"), Link("lists", "real")},
            "",
            {"lists/files.bbs"},
            0,
            "Renaming LISTS/FILES.BBS to LISTS/KWFILES.OLD.",
            {{"real/files.bbs", "REWRITTEN"}, {"real/KWFILES.OLD", "LIST"}}},
        NameCase{
            "DotDotAfterASymlinkedFolder",
            {File("deep/files.bbs"), Folder("deep/real"),
             File("files.bbs", "not this one\r\n"), Link("lists", "deep/real")},
            "",
            {"lists/../files.bbs"},
            0,
            "Renaming LISTS/../FILES.BBS to LISTS/../KWFILES.OLD.",
            {{"deep/files.bbs", "REWRITTEN"}, {"deep/KWFILES.OLD", "LIST"}}},
        // A list named like its backup.
        NameCase{"ListNamedKwfilesOld",
                 {File("KWFILES.OLD")},
                 "",
                 {"KWFILES.OLD", "/E"},
                 1,
                 kIllegal,
                 {}},
        NameCase{"ListNamedKwfilesOldInOtherCase",
                 {File("kwfiles.old")},
                 "",
                 {"KWFILES.OLD"},
                 1,
                 kIllegal,
                 {}},
        NameCase{"OldBackupThatIsAHardLinkOfTheList",
                 {File("files.bbs"), HardLink("KWFILES.OLD", "files.bbs")},
                 "",
                 {"files.bbs"},
                 1,
                 kExists,
                 {}},
        // Refusals of the host.
        NameCase{"ReadOnlyFileSystem",
                 {File("files.bbs")},
                 "",
                 {"files.bbs"},
                 255,
                 Report("Path/File access error"),
                 {},
                 Place::kReadOnlyDisk},
        NameCase{"ReadOnlyFileSystemWithTheSwitch",
                 {File("files.bbs"), File("KWFILES.OLD", "old\r\n")},
                 "",
                 {"files.bbs", "/e"},
                 255,
                 Report("Path/File access error"),
                 {},
                 Place::kReadOnlyDisk},
        NameCase{"FolderWithoutWritePermission",
                 {File("area/files.bbs"), Mode("area", "555")},
                 "area",
                 {"files.bbs"},
                 255,
                 Report("Path/File access error"),
                 {},
                 Place::kAsOrdinaryUser},
        NameCase{"FolderWithoutWritePermissionWithTheSwitch",
                 {File("area/files.bbs"), Mode("area", "555")},
                 "area",
                 {"files.bbs", "/e"},
                 255,
                 Report("Path/File access error"),
                 {},
                 Place::kAsOrdinaryUser},
        NameCase{"OldBackupInAFolderWithoutWritePermission",
                 {File("area/files.bbs"), File("area/KWFILES.OLD", "old\r\n"),
                  Mode("area", "555")},
                 "area",
                 {"files.bbs", "/e"},
                 255,
                 Report("Path/File access error"),
                 {},
                 Place::kAsOrdinaryUser}),
    [](const testing::TestParamInfo<NameCase>& info) {
      return std::string(info.param.name);
    });

// With the switch, an old backup that is another name of the list's file is
// an ordinary old backup: deleted, and the conversion goes on.
TEST(NamesTest, HardLinkedOldBackupGoesWithTheSwitch) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", SmallList());
  fs::create_hard_link(folder / "files.bbs", folder / "KWFILES.OLD");

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs", "/e"}));

  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallListRewritten());
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), SmallList());
}

}  // namespace
}  // namespace kweld::test
