// The bundled sample list, run as `make sample` runs it, comes out exactly as
// its fixture says, and its backup holds it as it was.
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

}  // namespace
}  // namespace kweld::test
