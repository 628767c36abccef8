// A console that cannot be written never stops or spoils a conversion: a
// pipe whose reader goes away, a closed standard output, a full device.
#include <gtest/gtest.h>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

struct BrokenConsole {
  const char* name;
  Output output;
  std::optional<std::size_t> read_at_most;
};

void PrintTo(const BrokenConsole& c, std::ostream* out) { *out << c.name; }

class BrokenConsoleTest : public testing::TestWithParam<BrokenConsole> {};

TEST_P(BrokenConsoleTest, RunCompletesAsAnyOther) {
  const BrokenConsole& c = GetParam();
  TempFolder folder;
  // Long enough that the reader is gone well before the closing block.
  const std::string list = MakeList(256 << 10);
  WriteBytes(folder / "files.bbs", list);
  RunOptions options = In(folder.path(), {"files.bbs"});
  options.output = c.output;
  options.read_at_most = c.read_at_most;

  const RunResult run = RunKweldBinary(options);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), list);
  TempFolder clean;
  WriteBytes(clean / "files.bbs", list);
  ASSERT_EQ(RunKweldBinary(In(clean.path(), {"files.bbs"})).status, 0);
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), ReadBytes(clean / "files.bbs"));
  const std::vector<std::string> names = {"KWFILES.OLD", "files.bbs"};
  EXPECT_EQ(NamesIn(folder.path()), names);
  if (c.read_at_most) {
    EXPECT_EQ(run.output, "KWELD vers");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, BrokenConsoleTest,
    testing::Values(BrokenConsole{"PipeClosedAfterTenBytes", Output::kPipe, 10},
                    BrokenConsole{"StandardOutputClosed", Output::kClosed,
                                  std::nullopt},
                    BrokenConsole{"AllThreeStandardDescriptorsClosed",
                                  Output::kAllClosed, std::nullopt},
                    BrokenConsole{"FullDevice", Output::kFull, std::nullopt}),
    [](const testing::TestParamInfo<BrokenConsole>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace kweld::test
