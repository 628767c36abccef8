// The bundled sample list, run as `make sample` runs it, comes out exactly as
// its fixture says, and its backup holds it as it was; a list of many blocks
// comes out whole.
#include <gtest/gtest.h>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

TEST(SampleListTest, RewritesTheBundledList) {
  const fs::path source = KWELD_SOURCE_DIR;
  const std::string sample = ReadBytes(source / "examples/files.bbs");
  TempFolder folder;
  WriteBytes(folder / "files.bbs", sample);

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs"}));

  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadBytes(folder / "files.bbs"),
            ReadBytes(source / "tests/fixtures/files.bbs.rewritten"));
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), sample);
}

// Ten megabytes are far more than any block counter of 16 bits reaches,
// whatever the block size.
TEST(SampleListTest, RewritesATenMegabyteListWhole) {
  const std::string small = SmallList();
  const std::string small_rewritten = SmallListRewritten();
  std::string list;
  std::string rewritten;
  while (list.size() < 10'000'000) {
    list += small;
    rewritten += small_rewritten;
  }
  TempFolder folder;
  WriteBytes(folder / "files.bbs", list);

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs"}));

  EXPECT_EQ(run.status, 0) << run.output;
  const std::string written = ReadBytes(folder / "files.bbs");
  EXPECT_EQ(written.size(), rewritten.size());
  EXPECT_TRUE(written == rewritten) << "the rewritten list differs";
  EXPECT_TRUE(ReadBytes(folder / "KWFILES.OLD") == list);
}

}  // namespace
}  // namespace kweld::test
