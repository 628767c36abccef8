/*
 * Checks the table's lookups with entries that carry just a number, a mode and a path, so nothing
 * has to be opened.
 */
#include "textio/open_file_table.h"

#include <gtest/gtest.h>

#include "textio/faulty_host.h"
#include "textio/posix_host.h"

namespace kweld {
namespace {

class OpenFileTableTest : public ::testing::Test {
 protected:
  void Enter(int number, FileMode mode, TextView path) {
    OpenFile file;
    file.number = number;
    file.mode = mode;
    file.canonical_path = Text(path);
    files_.Insert(std::move(file));
  }

  // The order matters: each of the last three is built from the member before it, and destruction
  // runs in reverse.
  PosixHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
  OpenFileTable files_{names_};
};

TEST_F(OpenFileTableTest, FindsByNumberAndByPathPassingOverModes) {
  EXPECT_TRUE(files_.empty());
  Enter(3, FileMode::kInput, "C:\\KWFILES.OLD");
  Enter(2, FileMode::kOutput, "C:\\FILES.BBS");
  Enter(7, FileMode::kInput, "C:\\FILES.BBS");
  EXPECT_EQ(files_.Numbers(), (std::vector<int>{2, 3, 7}));
  ASSERT_NE(files_.Find(3), nullptr);
  EXPECT_EQ(files_.Find(3)->canonical_path.view(), "C:\\KWFILES.OLD");
  EXPECT_EQ(files_.Find(4), nullptr);

  // Entries 2 and 7 share this path and 2 comes first; passing over output leaves 7, passing over
  // input leaves 2.
  EXPECT_EQ(files_.FindPath("C:\\FILES.BBS", false, false)->number, 2);
  EXPECT_EQ(files_.FindPath("C:\\FILES.BBS", false, true)->number, 7);
  EXPECT_EQ(files_.FindPath("C:\\FILES.BBS", true, false)->number, 2);
  // Only entry 3 has this path, and its mode is input.
  EXPECT_EQ(files_.FindPath("C:\\KWFILES.OLD", true, false), nullptr);
  // Paths compare byte for byte.
  EXPECT_EQ(files_.FindPath("C:/FILES.BBS", false, false), nullptr);

  files_.Remove(2);
  EXPECT_EQ(files_.Find(2), nullptr);
  EXPECT_EQ(files_.Numbers(), (std::vector<int>{3, 7}));
}

}  // namespace
}  // namespace kweld
