/*
 * Checks the path BackupPathFor builds for a table of list paths, and the error it raises for an
 * empty one.
 */
#include "convert/list_paths.h"

#include <gtest/gtest.h>

#include "tests/support/run_error_testing.h"

namespace kweld {
namespace {

struct BackupCase {
  const char* list_path;
  const char* backup_path;
};

TEST(BackupPathForTest, PutsTheBackupInTheListsFolder) {
  // The rows cover both separators, a mix in which the last one wins, a drive prefix without a
  // folder, and bare names.
  const BackupCase cases[] = {
      {"C:\\LISTS\\AREA001.LST", "C:\\LISTS\\KWFILES.OLD"},
      {"C:\\LISTS\\FILES.TXT", "C:\\LISTS\\KWFILES.OLD"},
      {"C:\\LISTS\\AREA0001.LST", "C:\\LISTS\\KWFILES.OLD"},
      {"/SRV/BBS/FILES.BBS", "/SRV/BBS/KWFILES.OLD"},
      {"LISTS/SUB\\A.B", "LISTS/SUB\\KWFILES.OLD"},
      {"FILES.BBS", "KWFILES.OLD"},
      {"A:FILE.LST", "A:KWFILES.OLD"},
      {"D:ABCDE.LST", "D:KWFILES.OLD"},
      {"C:", "C:KWFILES.OLD"},
      {"C:\\", "C:\\KWFILES.OLD"},
      {"\\\\SERVER\\SHARE\\FILES.BBS", "\\\\SERVER\\SHARE\\KWFILES.OLD"},
      {"X", "KWFILES.OLD"},
      {"/?", "/KWFILES.OLD"},
  };
  for (const BackupCase& c : cases) {
    // The rows share this line, so a failure prints the list path to tell which one broke.
    EXPECT_EQ(BackupPathFor(c.list_path).view(), c.backup_path) << c.list_path;
  }
}

TEST(BackupPathForTest, EmptyListPathIsAnIllegalFunctionCall) {
  EXPECT_EQ(CodeRaisedBy([] { (void)BackupPathFor(""); }), 5);
}

}  // namespace
}  // namespace kweld
