/*
 * Checks how a call site becomes the address in a report, from the default argument that records
 * the line to the error that Raise throws.
 */
#include "errors/run_error.h"

#include <gtest/gtest.h>

#include "errors/error_codes.h"

namespace kweld {
namespace {

// The default argument is evaluated where the call stands, so the result is the address of the
// calling line, not of this one.
FaultAddress AddressOf(CallSite site = CallSite::Here()) {
  return site.Address();
}

FaultAddress SameSiteEveryTime() { return AddressOf(); }

TEST(FaultAddressTest, DistinctSitesGiveDistinctPositions) {
  // The two calls need lines of their own: the column is not recorded, so on one line they would
  // share a position.
  const FaultAddress first = AddressOf();
  const FaultAddress second = AddressOf();
  EXPECT_NE(first.position, second.position);
  EXPECT_EQ(first.unit, second.unit);
  EXPECT_EQ(first.unit, kCodeUnit);
}

TEST(FaultAddressTest, TheSameSiteAlwaysGivesTheSamePosition) {
  EXPECT_EQ(SameSiteEveryTime(), SameSiteEveryTime());
}

// The fold is part of what a user sees: a change to it changes every report.
TEST(FaultAddressTest, FoldsTheFileNameAndLineToFixedPositions) {
  struct Case {
    const char* file;
    unsigned line;
    FaultAddress expected;
  };
  // The first two differ only in the folder, which AddressAt drops before hashing, so both give
  // 0xB475.
  const Case cases[] = {
      {"program_run.cpp", 123, {0x1A2B, 0xB475}},
      {"/src/kweld/convert/program_run.cpp", 123, {0x1A2B, 0xB475}},
      {"file_writer.cpp", 77, {0x1A2B, 0x9883}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallSite::AddressAt(c.file, c.line), c.expected)
        << c.file << ":" << c.line;
  }
}

TEST(FaultAddressTest, AnyCompilerRecordsTheLineOfTheCall) {
  // The check must directly follow this line, because it finds the call as __LINE__ - 1.
  const FaultAddress here = AddressOf();
  EXPECT_EQ(here, CallSite::AddressAt(__FILE__, __LINE__ - 1));
}

void FailInside(CallSite site) { Raise(kDiskFull, site); }

TEST(FaultAddressTest, ARaisedErrorCarriesTheOutermostSite) {
  // Recorded on another line than the call of FailInside, so an address taken from that call would
  // not match.
  const CallSite outer = CallSite::Here();
  try {
    FailInside(outer);
    FAIL() << "nothing raised";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kDiskFull);
    EXPECT_EQ(error.address(), outer.Address());
  }
}

}  // namespace
}  // namespace kweld
