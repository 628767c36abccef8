#include "errors/run_error.h"

#include <gtest/gtest.h>

namespace kweld {
namespace {

FaultAddress AddressOf(CallSite site = CallSite::Here()) {
  return site.Address();
}

FaultAddress SameSiteEveryTime() { return AddressOf(); }

TEST(FaultAddressTest, DistinctSitesGiveDistinctPositions) {
  const FaultAddress first = AddressOf();
  const FaultAddress second = AddressOf();
  EXPECT_NE(first.position, second.position);
  EXPECT_EQ(first.unit, second.unit);
  EXPECT_EQ(first.unit, kCodeUnit);
}

TEST(FaultAddressTest, TheSameSiteAlwaysGivesTheSamePosition) {
  EXPECT_EQ(SameSiteEveryTime(), SameSiteEveryTime());
}

void FailInside(CallSite site) { Raise(61, site); }

TEST(FaultAddressTest, ARaisedErrorCarriesTheOutermostSite) {
  const CallSite outer = CallSite::Here();
  try {
    FailInside(outer);
    FAIL() << "nothing raised";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 61);
    EXPECT_EQ(error.address(), outer.Address());
  }
}

}  // namespace
}  // namespace kweld
