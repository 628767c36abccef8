/*
 * Checks the name rules on tables of examples, and the search for host entries on real files in a
 * temporary folder. Both fixtures build the same chain: a PosixHost, a FaultyHost around it that
 * can be given a working directory, environment variables or a failing call, and a HostNames on
 * top. The CanonicalPath tests mostly compare text, with a refusal written as "#" and its code,
 * while the FindHostEntry tests compare conditions and host paths. ShortForm and MatchesPattern
 * need no host, so their tests use no fixture.
 */
#include "textio/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/faulty_host.h"
#include "textio/posix_host.h"
#include "textio/temp_folder_test_support.h"

namespace kweld {
namespace {

// The code CanonicalPath raised, or 0.
int CodeOf(HostNames& names, TextView name, CanonicalName* result = nullptr) {
  try {
    CanonicalName canonical = CanonicalPath(names, name);
    // Not reached when CanonicalPath raises, so on a refusal the caller's result keeps its old
    // value.
    if (result != nullptr) *result = canonical;
    return 0;
  } catch (const RunError& error) {
    return error.code();
  }
}

class CanonicalPathTest : public ::testing::Test {
 protected:
  // The fixed working directory is why relative names in these tests come out under "C:\DATA\".
  CanonicalPathTest() { host_.SetWorkingDirectory("/data"); }

  // The canonical path of name, or "#code" when it is refused.
  std::string Canonical(TextView name) {
    CanonicalName result;
    const int code = CodeOf(names_, name, &result);
    return code != 0 ? "#" + std::to_string(code)
                     : std::string(result.path.view());
  }

  // The order matters: members are constructed as declared, and each of these is built from the
  // one before it.
  PosixHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
};

TEST_F(CanonicalPathTest, FormsTheCheckedAbsolutePath) {
  host_.SetEnvironment("KWELD_DRIVE_A", "/mnt/floppy");
  struct Case {
    std::string name;
    std::string canonical;  // or "#code"
  };
  // "VERYLONGNAME" gets a dot after its eighth character, so the written dot in "VERYLONGNAME.TXT"
  // is a second one and is refused. In "..\.." the first part reaches "C:\" and the second has
  // nothing left to remove. Names with NUL bytes are given with their length, since a plain
  // literal would end at the first one.
  const Case cases[] = {
      {"files.lst", "C:\\DATA\\FILES.LST"},
      {"C:\\DATA\\FILES.LST  ", "C:\\DATA\\FILES.LST"},
      {"C:\\DATA\\..\\LISTS\\ALL", "C:\\LISTS\\ALL"},
      {"VERYLONGNAME", "C:\\DATA\\VERYLONG.NAM"},
      {"VERYLONGNAME.TXT", "#64"},
      {"FILES.LIST", "C:\\DATA\\FILES.LIS"},
      {"C:\\DATA\\ FILES", "#64"},
      {"a:x", "A:\\X"},  // a mapped drive stands at its root
      // The 8.3 cut.
      {"ABCDEFGHIJK", "C:\\DATA\\ABCDEFGH.IJK"},
      {"ABCDEFGHIJKLMN", "C:\\DATA\\ABCDEFGH.IJK"},
      {"ABCDEFGH.", "C:\\DATA\\ABCDEFGH."},
      {"A.B.C", "#64"},
      {"LISTKWFILES.OLD", "#64"},
      {"FILE NAME", "C:\\DATA\\FILE NAM.E"},
      // Separators stay as written; the current directory fills relatives.
      {"sub/x.txt", "C:\\DATA\\SUB/X.TXT"},
      {"C:x", "C:\\DATA\\X"},
      {"c:", "C:\\DATA\\"},
      {"", "C:\\DATA\\"},
      {"\\lists\\all", "C:\\LISTS\\ALL"},
      {"//server/share/f.txt", "//SERVER/SHARE/F.TXT"},
      {"\\\\server\\share\\..\\x", "\\\\SERVER\\X"},
      // "." and "..".
      {".", "C:\\DATA\\"},
      {"..", "C:\\"},
      {"C:\\DATA\\.\\X", "C:\\DATA\\X"},
      {"C:\\A\\B\\..\\..\\X", "C:\\X"},
      {"..\\..", "#64"},
      {"C:\\..", "#64"},
      {"...", "#64"},
      {".X", "#64"},
      {"..X", "#64"},
      {". ", "C:\\DATA\\"},  // the blank at the end goes first
      // Blanks and NUL bytes at the end are dropped, nowhere else.
      {std::string("FILE\0 \0", 7), "C:\\DATA\\FILE"},
      {std::string("FI\0LE", 5), "#64"},
      {" FILE", "#64"},
      // Drives.
      {"@:X", "#68"},
      {"E:X", "#68"},
      {"1:X", "#68"},
      {"e:\\x", "#68"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Canonical(c.name), c.canonical) << "name '" << c.name << "'";
  }
}

TEST_F(CanonicalPathTest, ReportsTheLastPartsWildcardAndDot) {
  struct Case {
    std::string name;
    bool wildcard;
    bool dot;
  };
  // A "." or ".." at the end is removed and leaves no last part, so both flags are false even
  // after "DIR.X".
  const Case cases[] = {
      {"*.BBS", true, true},         {"FILE?", true, false},
      {"C:\\*\\X", false, false},  // only the last part counts
      {"C:\\A.B\\X", false, false},  {"NAME.TXT", false, true},
      {"VERYLONGNAME", false, true},  // the inserted dot counts
      {"NAME", false, false},        {"C:\\DIR.X\\.", false, false},
      {"C:\\DIR\\..", false, false},
  };
  for (const Case& c : cases) {
    CanonicalName result;
    // Stops the test at a refusal, because result would hold only its defaults.
    ASSERT_EQ(CodeOf(names_, c.name, &result), 0) << c.name;
    EXPECT_EQ(result.wildcard, c.wildcard) << c.name;
    EXPECT_EQ(result.dot, c.dot) << c.name;
  }
}

TEST_F(CanonicalPathTest, RefusesControlBytesAndTheElevenCharacters) {
  for (int code = 1; code < 0x20; ++code) {
    const std::string name = std::string("A") + static_cast<char>(code) + "B";
    EXPECT_EQ(Canonical(name), "#64") << "byte " << code;
  }
  for (const char c : std::string("\"+,:;<=>[]|")) {
    // Two letters stand in front because ":" after a single one would be read as a drive.
    EXPECT_EQ(Canonical(std::string("AB") + c + "C"), "#64") << c;
  }
  // The last bytes, 80h and FFh, are negative where char is signed, so they show that the control
  // test works on unsigned values.
  for (const char c : std::string("!#$%&'()-@^_`{}~\x7F\x80\xFF")) {
    const std::string name = std::string("A") + c + "B";
    EXPECT_EQ(Canonical(name), "C:\\DATA\\" + name) << c;
  }
}

TEST_F(CanonicalPathTest, AllowsAtMost129Characters) {
  host_.SetWorkingDirectory("/");
  std::string folders = "C:\\";
  // 3 characters for "C:\" and 13 times 9 make 120. "ABCDE.FGH" adds 9 and just fits; "ABCDEF.GHI"
  // adds 10 and makes 130.
  for (int i = 0; i < 13; ++i) folders += "ABCDEFGH\\";
  ASSERT_EQ(folders.size(), 120u);
  EXPECT_EQ(Canonical(folders + "ABCDE.FGH").size(), 129u);
  EXPECT_EQ(Canonical(folders + "ABCDEF.GHI"), "#64");
  // Extension characters that are cut off never count.
  EXPECT_EQ(Canonical(folders + "ABCDE.FGHXYZ").size(), 129u);
  // The current directory counts; so does a length passed on the way.
  host_.SetWorkingDirectory("/abcdefgh");
  // substr(12) takes off "C:\ABCDEFGH\", and the current directory puts the same 12 characters
  // back, so the totals stay 129 and 130.
  EXPECT_EQ(Canonical(folders.substr(12) + "ABCDE.FGH").size(), 129u);
  EXPECT_EQ(Canonical(folders.substr(12) + "ABCDEF.GHI"), "#64");
  // The result would have only 121 characters, but the path reaches 130 before ".." takes the long
  // part away.
  EXPECT_EQ(Canonical(folders + "ABCDEF.GHI\\..\\X"), "#64");
}

TEST_F(CanonicalPathTest, TakesTheCurrentDirectoryFromTheWorkingDirectory) {
  host_.SetWorkingDirectory("/");
  EXPECT_EQ(Canonical("X"), "C:\\X");
  EXPECT_EQ(Canonical("..\\X"), "#64");
  host_.SetWorkingDirectory("/srv/bbs-files/.hidden");
  // ".hidden" is kept although NamePart refuses ".X", because the working directory does not pass
  // through it.
  EXPECT_EQ(Canonical("f"), "C:\\SRV\\BBS-FILES\\.HIDDEN\\F");
  // A drive root asks for no directory; a relative name on C: does.
  host_.FailCall(HostCall::kWorkingDirectory, 1, FileCondition::kPathNotFound);
  // Comes before the relative name on purpose: if a rooted name asked for the working directory,
  // it would meet the failure and give "#68".
  EXPECT_EQ(Canonical("C:\\X"), "C:\\X");
  EXPECT_EQ(Canonical("X"), "#68");
}

TEST(ShortFormTest, PutsHostNamesIntoTheEightThreeForm) {
  struct Case {
    std::string host_name;
    std::optional<std::string> form;
  };
  // "bbs-files" has nine characters, so its "s" moves into the extension. "files.list" only loses
  // its fourth extension character, while "my.list.txt" fails at its second dot.
  const Case cases[] = {
      {"files.bbs", "FILES.BBS"},  {"bbs-files", "BBS-FILE.S"},
      {"files.list", "FILES.LIS"}, {"my.list.txt", std::nullopt},
      {".profile", std::nullopt},  {"a+b", std::nullopt},
      {" lead", std::nullopt},     {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortForm(c.host_name), c.form) << c.host_name;
  }
}

TEST(MatchesPatternTest, MatchesEightThreeFormsByDosRules) {
  struct Case {
    std::string pattern;
    std::string host_name;
    bool matches;
  };
  // "*" leaves the extension blank, so it takes "readme" but not "read.me". "*.*" fills both
  // fields with "?", yet it still misses names that have no 8.3 form, such as ".hidden".
  const Case cases[] = {
      {"*.OLD", "kwfiles.old", true},
      {"*.OLD", "KWFILES.OLDER", true},  // 8.3 form KWFILES.OLD
      {"*.OLD", "kwfiles.txt", false},
      {"*.*", "readme", true},
      {"*", "readme", true},
      {"*", "read.me", false},
      {"KW*", "kwfiles.old", false},  // "*" ends the name, not the extension
      {"KW*.*", "kwfiles.old", true},
      {"?????.BBS", "files.bbs", true},
      {"????.BBS", "files.bbs", false},
      {"FILE?.BBS", "file.bbs", true},  // "?" takes no character at the end
      {"BBS-FILE.?", "bbs-files", true},
      {"*.*", ".hidden", false},
      {"*.*", "two.dots.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.host_name), c.matches)
        << c.pattern << " / " << c.host_name;
  }
}

class FindHostEntryTest : public ::testing::Test {
 protected:
  // Drive D: is the temporary folder, so host paths can be compared with folder_.Path().
  FindHostEntryTest() { host_.SetEnvironment("KWELD_DRIVE_D", folder_.path()); }

  // Takes the canonical path as written and does not go through CanonicalPath, so a test can use a
  // part such as "FILES.LIST" that CanonicalPath would cut.
  HostEntry Find(const std::string& canonical) {
    return FindHostEntry(names_, canonical);
  }

  TempFolder folder_;
  PosixHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
};

TEST_F(FindHostEntryTest, FindsNamesInAnyCaseAndByTheirEightThreeForm) {
  folder_.MakeFolder("bbs-files");
  folder_.Write("bbs-files/files.list", "x");
  // The same file is reached by whole names, by 8.3 forms and with "/" as the separator.
  for (const std::string canonical :
       {"D:\\BBS-FILES\\FILES.LIS", "D:\\BBS-FILE.S\\FILES.LIS",
        "D:/BBS-FILES/FILES.LIST"}) {
    const HostEntry entry = Find(canonical);
    EXPECT_EQ(entry.condition, FileCondition::kOk) << canonical;
    EXPECT_EQ(entry.host_path, folder_.Path("bbs-files/files.list"));
    EXPECT_EQ(entry.status.kind, EntryKind::kRegular);
  }
  // The separator at the end leaves an empty last part, so the walk stops at the folder itself.
  const HostEntry folder = Find("D:\\BBS-FILES\\");
  EXPECT_EQ(folder.host_path, folder_.Path("bbs-files"));
  EXPECT_EQ(folder.status.kind, EntryKind::kDirectory);
}

TEST_F(FindHostEntryTest, FindsRelativeNamesThroughTheWorkingDirectory) {
  folder_.Write("Files.Bbs", "x");
  // The name now goes through C:, and the folder's whole path becomes part of it. That path, "C:"
  // and the file name together have to stay within 129 characters.
  host_.SetWorkingDirectory(folder_.path());
  const CanonicalName name = CanonicalPath(names_, "files.bbs");
  const HostEntry entry = FindHostEntry(names_, name.path);
  EXPECT_EQ(entry.condition, FileCondition::kOk);
  EXPECT_EQ(entry.host_path, folder_.Path("Files.Bbs"));
}

TEST_F(FindHostEntryTest, PrefersTheExactNameThenByteOrder) {
  // These names can exist side by side only on a file system that tells upper and lower case
  // apart.
  folder_.Write("readme", "lower");
  folder_.Write("ReadMe", "mixed");
  // Neither name is exactly "README", so byte order decides, and "R" (52h) comes before "r" (72h).
  EXPECT_EQ(Find("D:\\README").host_path, folder_.Path("ReadMe"));
  folder_.Write("README", "upper");
  EXPECT_EQ(Find("D:\\README").host_path, folder_.Path("README"));
  // An exact upper-cased name beats an 8.3 form.
  folder_.Write("bbs-files", "long");
  folder_.Write("bbs-file.s", "short");
  // Neither name equals the part byte for byte, yet both match it. After the shared "bbs-file",
  // "." (2Eh) sorts before "s" (73h), so "bbs-file.s" is taken.
  EXPECT_EQ(Find("D:\\BBS-FILE.S").host_path, folder_.Path("bbs-file.s"));
}

TEST_F(FindHostEntryTest, FindsDotNamesOnlyByTheirWholeName) {
  folder_.MakeFolder(".hidden");
  folder_.Write(".hidden/list", "x");
  EXPECT_EQ(Find("D:\\.HIDDEN\\LIST").host_path, folder_.Path(".hidden/list"));
  folder_.MakeFolder(".longhidden");
  // A name with a leading dot has no 8.3 form, so only ".LONGHIDDEN" would name this folder. The
  // separator at the end makes the part a folder on the way, hence kPathNotFound.
  EXPECT_EQ(Find("D:\\.LONGHID.DEN\\").condition, FileCondition::kPathNotFound);
  folder_.Write(".profile", "x");
  EXPECT_EQ(Find("D:\\.PROFILE").host_path, folder_.Path(".profile"));
  EXPECT_EQ(Find("D:\\.PROFILE").condition, FileCondition::kOk);
}

TEST_F(FindHostEntryTest, TellsAMissingFileFromAMissingFolder) {
  folder_.Write("file", "x");
  HostEntry entry = Find("D:\\NEW.TXT");
  EXPECT_EQ(entry.condition, FileCondition::kFileNotFound);
  // The path was never found before, so the component itself becomes the name to create.
  EXPECT_EQ(entry.host_path, folder_.Path("NEW.TXT"));
  EXPECT_EQ(Find("D:\\NOFOLDER\\NEW.TXT").condition,
            FileCondition::kPathNotFound);
  // FILE matches a plain file, and the walk fails when it tries to list it as a folder.
  EXPECT_EQ(Find("D:\\FILE\\NEW.TXT").condition, FileCondition::kPathNotFound);
  // The doubled separator gives an empty part before the last, which counts as a missing folder.
  EXPECT_EQ(Find("D:\\\\NEW.TXT").condition, FileCondition::kPathNotFound);
  EXPECT_EQ(Find("E:\\NEW.TXT").condition, FileCondition::kPathNotFound);
  EXPECT_EQ(Find("\\\\SERVER\\NEW.TXT").condition,
            FileCondition::kPathNotFound);
}

TEST_F(FindHostEntryTest, MissingFileKeepsTheHostNameItWasFoundUnder) {
  folder_.Write("files.bbs", "x");
  // This find is what stores the lower-case host name, so the rest of the test depends on it.
  ASSERT_EQ(Find("D:\\FILES.BBS").condition, FileCondition::kOk);
  ASSERT_EQ(std::remove(folder_.Path("files.bbs").c_str()), 0);
  const HostEntry entry = Find("D:\\FILES.BBS");
  EXPECT_EQ(entry.condition, FileCondition::kFileNotFound);
  // Without the remembered name this would be "FILES.BBS", the component as written.
  EXPECT_EQ(entry.host_path, folder_.Path("files.bbs"));
  EXPECT_EQ(names_.Recall("D:\\FILES.BBS"), folder_.Path("files.bbs"));
}

TEST_F(FindHostEntryTest, PassesHostFailuresOn) {
  host_.FailCall(HostCall::kListFolder, 1, FileCondition::kDeviceFailure);
  // No X exists, so kFileNotFound here would mean that a failed listing had been taken for a
  // missing file.
  EXPECT_EQ(Find("D:\\X").condition, FileCondition::kDeviceFailure);
  host_.FailCall(HostCall::kListFolder, 2, FileCondition::kAccessDenied);
  folder_.MakeFolder("sub");
  // This walk needs two listings, first the drive's folder and then "sub".
  EXPECT_EQ(Find("D:\\SUB\\X").condition, FileCondition::kAccessDenied);
}

}  // namespace
}  // namespace kweld
