/*
 * Checks the table's lookups by number and by file identity, with entries put straight into the
 * slots and no file opened.
 */
#include "files/open_file_table.h"

#include <gtest/gtest.h>

#include "host/system_host.h"
#include "tests/support/faulty_host.h"

namespace kweld {
namespace {

class OpenFileTableTest : public ::testing::Test {
 protected:
  // The entry gets neither reader nor writer, so the table never takes it for one whose handle was
  // released.
  void Enter(int number, FileMode mode, FileIdentity identity) {
    OpenFile file;
    file.number = number;
    file.mode = mode;
    file.identity = identity;
    files_.Insert(std::move(file));
  }

  // Each member refers to the one before it, so this order of declaration must stay.
  SystemHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
  OpenFileTable files_{names_};
};

TEST_F(OpenFileTableTest, FindsByNumberAndByFilePassingOverModes) {
  const FileIdentity backup{1, 10};
  const FileIdentity list{1, 20};
  EXPECT_TRUE(files_.empty());
  Enter(3, FileMode::kInput, backup);
  // Entered out of order, and with one file under both 2 and 7, to show that numbers come back
  // ascending and the lowest match wins.
  Enter(2, FileMode::kOutput, list);
  Enter(7, FileMode::kInput, list);
  EXPECT_EQ(files_.Numbers(), (std::vector<int>{2, 3, 7}));
  ASSERT_NE(files_.Find(3), nullptr);
  EXPECT_EQ(files_.Find(3)->identity, backup);
  EXPECT_EQ(files_.Find(4), nullptr);

  EXPECT_EQ(files_.FindFile(list, false, false)->number, 2);
  EXPECT_EQ(files_.FindFile(list, false, true)->number, 7);
  EXPECT_EQ(files_.FindFile(list, true, false)->number, 2);
  EXPECT_EQ(files_.FindFile(backup, true, false), nullptr);
  // Device and inode both count.
  EXPECT_EQ(files_.FindFile({2, 20}, false, false), nullptr);

  files_.Remove(2);
  EXPECT_EQ(files_.Find(2), nullptr);
  EXPECT_EQ(files_.Numbers(), (std::vector<int>{3, 7}));
}

}  // namespace
}  // namespace kweld
