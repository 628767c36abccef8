// The bundled sample list, run as `make sample` runs it, comes out exactly as
// its fixture says, and its backup holds it as it was; a list of many blocks
// comes out whole; the generated benchmark list comes out as it always has.
#include <gtest/gtest.h>

#include "tests/run_support.h"
#include "tests/support/list_maker.h"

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

// FNV-1a, 64 bits.
std::uint64_t Fingerprint(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  }
  return hash;
}

// The generated 10 MB list (the benchmarks' typical list) holds no stray LF,
// no short entry line, no NUL and nothing after a 1Ah: a run writes it byte
// for byte as before the one-run mends, whatever it warns of.
TEST(SampleListTest, GeneratedListComesOutAsBefore) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", MakeList(10'000'000));

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs"}));

  EXPECT_EQ(run.status, 0) << run.output;
  const std::string rewritten = ReadBytes(folder / "files.bbs");
  EXPECT_EQ(rewritten.size(), 10'000'000u);
  EXPECT_EQ(Fingerprint(rewritten), 0xa01c1a8729220dd8ull);
}

}  // namespace
}  // namespace kweld::test
