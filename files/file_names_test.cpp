#include "files/file_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/system_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unix_only.h"

namespace kweld {
namespace {

class CanonicalPathTest : public ::testing::Test {
 protected:
  CanonicalPathTest() {
    host_.SetWorkingDirectory("/data");
    host_.SetEnvironment("KWELD_DRIVE_A", "/mnt/floppy/");
  }

  // The start folder and the parts of name as "start|part|part", or "#code"
  // when it is refused.
  std::string Canonical(TextView name) {
    try {
      const CanonicalName canonical = CanonicalPath(names_, name);
      std::string shown = canonical.start;
      for (const std::string& part : canonical.parts) shown += "|" + part;
      return shown;
    } catch (const RunError& error) {
      return "#" + std::to_string(error.code());
    }
  }

  SystemHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
};

TEST_F(CanonicalPathTest, TakesNamesApartByHostRules) {
  struct Case {
    std::string name;
    std::string canonical;  // or "#code"
  };
  const Case cases[] = {
      {"files.lst", "/data|files.lst"},
      {"C:\\DATA\\FILES.LST  ", "/|DATA|FILES.LST"},
      {"sub/x.txt", "/data|sub|x.txt"},
      {"lists\\Files.Bbs", "/data|lists|Files.Bbs"},
      {"C:x", "/data|x"},
      {"c:", "/data"},
      {"", "/data"},
      {"\\lists\\all", "/|lists|all"},
      {"a:x", "/mnt/floppy|x"},  // a mapped drive starts at its folder
      {"A:\\x", "/mnt/floppy|x"},
      // Names of any length and shape; "." and ".." are left to the host.
      {"files_area01.bbs", "/data|files_area01.bbs"},
      {"my.list.of.files", "/data|my.list.of.files"},
      {"C:\\..\\x", "/|..|x"},
      {"./a/../b", "/data|.|a|..|b"},
      {"...", "/data|..."},
      {".profile", "/data|.profile"},
      // Characters the host allows.
      {"c++", "/data|c++"},
      {"area;01.lst", "/data|area;01.lst"},
      {" lead", "/data| lead"},
      {"a\"b<c>d|e[f]g=h,i", "/data|a\"b<c>d|e[f]g=h,i"},
      {"\xE4\xFF", "/data|\xE4\xFF"},
      // Empty parts go; a separator at the end stands for the folder.
      {"a//b", "/data|a|b"},
      {"dir/", "/data|dir|"},
      {"C:\\", "/|"},
      // Blanks and NUL bytes at the end are dropped, nowhere else.
      {std::string("FILE\0 \0", 7), "/data|FILE"},
      {"FILE NAME ", "/data|FILE NAME"},
      // A network name lies on no host folder.
      {"//server/share/f.txt", "|server|share|f.txt"},
      // Control characters and wildcards on the way.
      {std::string("FI\0LE", 5), "#64"},
      {"a\x7F"
       "b",
       "#64"},
      {"a*/b", "#64"},
      {"C:\\x?\\b", "#64"},
      {"*.BBS", "/data|*.BBS"},
      // Drives.
      {"@:X", "#68"},
      {"E:X", "#68"},
      {"1:X", "#68"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Canonical(c.name), c.canonical) << "name '" << c.name << "'";
  }
}

TEST_F(CanonicalPathTest, RefusesControlCharactersOnly) {
  for (int code = 1; code < 0x100; ++code) {
    const char c = static_cast<char>(code);
    if (c == '\\' || c == '/' || c == '*' || c == '?' || c == ' ') continue;
    const std::string name = std::string("AB") + c + "C";
    const bool control = code < 0x20 || code == 0x7F;
    EXPECT_EQ(Canonical(name), control ? "#64" : "/data|" + name)
        << "byte " << code;
  }
}

TEST_F(CanonicalPathTest, TakesLongNamesAndPathsWhole) {
  const std::string component(255, 'n');
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "folder" + std::to_string(i) + "/";
  const CanonicalName canonical = CanonicalPath(names_, deep + component);
  ASSERT_EQ(canonical.parts.size(), 41u);
  EXPECT_EQ(canonical.parts.back(), component);
}

TEST_F(CanonicalPathTest, ReportsTheLastPartsWildcardAndDot) {
  struct Case {
    std::string name;
    bool wildcard;
    bool dot;
  };
  const Case cases[] = {
      {"*.BBS", true, true},         {"FILE?", true, false},
      {"C:\\A.B\\X", false, false},  {"NAME.TXT", false, true},
      {"NAME", false, false},        {"C:\\DIR.X\\.", false, false},
      {"C:\\DIR\\..", false, false},
  };
  for (const Case& c : cases) {
    const CanonicalName result = CanonicalPath(names_, c.name);
    EXPECT_EQ(result.wildcard, c.wildcard) << c.name;
    EXPECT_EQ(result.dot, c.dot) << c.name;
  }
}

TEST_F(CanonicalPathTest, StartsFromTheWorkingFolderAsTheHostGivesIt) {
  // Its text is never taken apart: a "\" in a folder's name stays in it.
  host_.SetWorkingDirectory("/srv/area\\1/Bbs");
  EXPECT_EQ(Canonical("f"), "/srv/area\\1/Bbs|f");
  EXPECT_EQ(Canonical("C:f"), "/srv/area\\1/Bbs|f");
  // A drive root asks for no working folder; a relative name on C: does.
  host_.FailCall(HostCall::kWorkingDirectory, 1, FileCondition::kPathNotFound);
  EXPECT_EQ(Canonical("C:\\X"), "/|X");
  EXPECT_EQ(Canonical("X"), "#68");
}

// Where the host's paths begin with a drive, the working folder's drive is
// the current one: a name without a drive, or with that one, is on it.
TEST_F(CanonicalPathTest, TheCurrentDriveIsTheWorkingFoldersOnAHostWithDrives) {
  host_.SetEnvironment("KWELD_DRIVE_D", "/mnt/d");
  host_.SetWorkingDirectory("D:/bbs");
  struct Case {
    std::string name;
    std::string canonical;
  };
  const Case cases[] = {
      {"files.bbs", "D:/bbs|files.bbs"},
      {"\\area\\files.bbs", "/mnt/d|area|files.bbs"},
      {"d:files.bbs", "D:/bbs|files.bbs"},
      {"D:\\files.bbs", "/mnt/d|files.bbs"},
      {"C:files.bbs", "/|files.bbs"},  // another drive starts at its root
      {"C:\\files.bbs", "/|files.bbs"},
      // Network names are the system's own there.
      {"\\\\srv\\bbs\\area\\files.bbs", "//srv/bbs|area|files.bbs"},
      {"//srv/bbs", "//srv/bbs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Canonical(c.name), c.canonical) << c.name;
  }
}

TEST(MatchesPatternTest, MatchesWholeHostNames) {
  struct Case {
    std::string pattern;
    std::string host_name;
    bool matches;
  };
  const Case cases[] = {
      {"*.OLD", "kwfiles.old", true},
      {"*.OLD", "kwfiles.older", false},  // no short form stands in for it
      {"*.OLD", "kwfiles.txt", false},
      {"*", "readme", true},
      {"*", "read.me", true},
      {"KW*", "kwfiles.old", true},
      {"?????.BBS", "files.bbs", true},
      {"????.BBS", "files.bbs", false},
      {"FILE?.BBS", "file.bbs", false},  // "?" is exactly one character
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.*", ".hidden", false},
      {"*.*", "two.dots.txt", true},
      {"\xE4*", "\xC4x", false},  // only a to z match in either case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.host_name), c.matches)
        << c.pattern << " / " << c.host_name;
  }
}

class FindHostEntryTest : public ::testing::Test {
 protected:
  FindHostEntryTest() { host_.SetWorkingDirectory(folder_.path().string()); }

  HostEntry Find(const std::string& name) { return LookUp(names_, name); }
  // The host path name is found at, or "#condition".
  std::string Found(const std::string& name) {
    const HostEntry entry = Find(name);
    if (entry.condition != FileCondition::kOk) {
      return std::string("#") + ConditionName(entry.condition);
    }
    return entry.path();
  }

  test::TempFolder folder_;
  SystemHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
};

TEST_F(FindHostEntryTest, AComponentNamesOneEntryOrNone) {
  KWELD_UNIX_ONLY("two names that differ only in case");
  folder_.Write("files.bbs", "lower");
  folder_.Write("FILES.BBS", "upper");
  folder_.Write("ReadMe", "x");
  folder_.Write("files.bbs~", "x");
  folder_.Write("kwfiles.older", "x");
  folder_.MakeFolder("area-utilities");
  folder_.MakeFolder("area-utilities-old");
  folder_.Write("area-utilities-old/list", "x");
  folder_.MakeFolder("Bbs");
  folder_.MakeFolder("bbs");
  folder_.MakeFolder("BBS");
  folder_.Write("bbs/list", "x");
  struct Case {
    std::string name;
    std::string found;  // relative to the folder, or "#condition"
  };
  const Case cases[] = {
      // Exact bytes first.
      {"files.bbs", "files.bbs"},
      {"FILES.BBS", "FILES.BBS"},
      {"bbs/list", "bbs/list"},
      // Else the only entry equal ignoring case.
      {"README", "ReadMe"},
      {"readme", "ReadMe"},
      {"AREA-UTILITIES-OLD/LIST", "area-utilities-old/list"},
      // Two alike and none exact: nothing.
      {"Files.Bbs", "#file not found"},
      {"bBs/list", "#path not found"},
      // No short forms.
      {"KWFILES.OLD", "#file not found"},
      {"AREA-UTI.LIT/LIST", "#path not found"},
      {"area-utilities/list", "#file not found"},
  };
  for (const Case& c : cases) {
    const std::string found = Found(c.name);
    EXPECT_EQ(found, c.found.starts_with("#") ? c.found : folder_.Path(c.found))
        << c.name;
  }
}

TEST_F(FindHostEntryTest, GivesTheNameToCreateWhenOnlyTheLastPartIsMissing) {
  KWELD_UNIX_ONLY("two names that differ only in case");
  folder_.Write("Files.Bbs", "x");
  folder_.Write("FILES.bbs", "x");
  HostEntry entry = Find("files.bbs");  // two alike: created as typed
  EXPECT_EQ(entry.condition, FileCondition::kFileNotFound);
  EXPECT_EQ(entry.path(), folder_.Path("files.bbs"));
  EXPECT_EQ(Find("NOFOLDER\\NEW.TXT").condition, FileCondition::kPathNotFound);
  EXPECT_EQ(Find("Files.Bbs\\NEW.TXT").condition, FileCondition::kPathNotFound);
  EXPECT_EQ(Find("//server/NEW.TXT").condition, FileCondition::kPathNotFound);
}

TEST_F(FindHostEntryTest, FindsDotNamesLikeAnyOther) {
  folder_.MakeFolder(".hidden");
  folder_.Write(".hidden/list", "x");
  EXPECT_EQ(Found(".HIDDEN/LIST"), folder_.Path(".hidden/list"));
  EXPECT_EQ(Found("..."), "#file not found");
}

#if !defined(_WIN32)  // symbolic links
// "." and ".." are the host's: ".." after a linked folder leads to the
// parent of the folder linked to, as "cd -P" does.
TEST_F(FindHostEntryTest, LeavesDotAndDotDotToTheHost) {
  folder_.MakeFolder("real/sub");
  folder_.Write("real/list", "x");
  ASSERT_EQ(::symlink("real/sub", folder_.Path("link").c_str()), 0);
  const HostEntry entry = Find("LINK/../LIST");
  ASSERT_EQ(entry.condition, FileCondition::kOk);
  FileStatus real;
  ASSERT_EQ(real_.Status(folder_.Path("real/list"), real), FileCondition::kOk);
  EXPECT_EQ(entry.status.inode, real.inode);
  EXPECT_EQ(Found("./real/./list"), folder_.Path("./real/./list"));
  const HostEntry folder = Find("real/");
  EXPECT_EQ(folder.name, "");
  EXPECT_EQ(folder.status.kind, EntryKind::kDirectory);
}
#endif

TEST_F(FindHostEntryTest, StartsFromTheWorkingFolderItself) {
  folder_.MakeFolder("a\\b/Bbs");
  folder_.MakeFolder("a\\b/bbs");
  folder_.Write("a\\b/bbs/files.bbs", "x");
  host_.SetWorkingDirectory(folder_.Path("a\\b/bbs"));
  EXPECT_EQ(Found("files.bbs"), folder_.Path("a\\b/bbs/files.bbs"));
}

// Once found, a name stands for that folder and exact host name for the
// rest of the run, whatever comes to match it later.
TEST_F(FindHostEntryTest, ANameFoundStaysWithItsEntry) {
  KWELD_UNIX_ONLY("two names that differ only in case");
  folder_.MakeFolder("lists");
  folder_.Write("lists/files.bbs", "x");
  ASSERT_EQ(Found("LISTS/FILES.BBS"), folder_.Path("lists/files.bbs"));
  ASSERT_EQ(std::remove(folder_.Path("lists/files.bbs").c_str()), 0);
  folder_.Write("lists/Files.bbs", "other");
  const HostEntry entry = Find("LISTS/FILES.BBS");
  EXPECT_EQ(entry.condition, FileCondition::kFileNotFound);
  EXPECT_EQ(entry.path(), folder_.Path("lists/files.bbs"));
  // The folder found is kept for every name in it.
  folder_.MakeFolder("Lists");
  EXPECT_EQ(Find("LISTS/KWFILES.OLD").folder, folder_.Path("lists"));
}

TEST_F(FindHostEntryTest, PassesHostFailuresOn) {
  folder_.MakeFolder("sub");
  host_.FailCall(HostCall::kListFolder, 1, FileCondition::kDeviceFailure);
  EXPECT_EQ(Find("X").condition, FileCondition::kDeviceFailure);
  folder_.Write("x", "x");
  host_.FailCall(HostCall::kStatus, 1, FileCondition::kDriveNotReady);
  EXPECT_EQ(Find("x").condition, FileCondition::kDriveNotReady);
}

// A folder that may be crossed but not listed is crossed by the exact name
// only; one that cannot be crossed is named, with the errno the host gave.
TEST_F(FindHostEntryTest, CrossesFoldersThatCannotBeListedByTheExactName) {
#if defined(_WIN32)
  GTEST_SKIP() << "a folder that may be crossed but not listed is Unix's";
#endif
  using C = FileCondition;
  folder_.MakeFolder("sub");
  folder_.Write("sub/list", "x");
  struct Case {
    const char* name;
    int refused_listing;  // the ListFolder call refused, 0 for none
    bool status_refused;  // the exact name's status refused too
    C condition;
    std::string path;
  };
  const Case cases[] = {
      {"sub/list", 1, false, C::kOk, folder_.Path("sub/list")},
      {"SUB/list", 1, false, C::kPathNotFound, folder_.Path("SUB")},
      {"sub/list", 2, false, C::kOk, folder_.Path("sub/list")},
      // Only the exact bytes are found where the folder cannot be listed.
      {"SUB/LIST", 2, false, C::kFileNotFound, folder_.Path("sub/LIST")},
      {"sub/nothing", 2, false, C::kFileNotFound, folder_.Path("sub/nothing")},
      {"none/list", 1, false, C::kPathNotFound, folder_.Path("none")},
      {"sub/list", 1, true, C::kPathNotFound, folder_.path().string()},
      {"sub/list", 2, true, C::kAccessDenied, folder_.Path("sub")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " listing " +
                 std::to_string(c.refused_listing));
    HostNames names(host_);
    host_.ClearFailures();
    host_.FailCall(HostCall::kListFolder, c.refused_listing, C::kAccessDenied);
    if (c.status_refused) {
      host_.FailCall(HostCall::kStatus, 1, C::kAccessDenied);
    }
    const HostEntry entry = FindHostEntry(names, CanonicalPath(names, c.name));
    EXPECT_EQ(entry.condition, c.condition);
    EXPECT_EQ(entry.path(), c.path);
    if (c.status_refused) {
      EXPECT_EQ(entry.error_number, EACCES);
    }
  }
}

}  // namespace
}  // namespace kweld
