#include "textio/block_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kweld {
namespace {

// Steps are done one at a time, in order, on a thread other than the
// caller's; what a step did is seen once the caller has waited for it.
TEST(BlockWorkerTest, DoesEachStepOnItsThreadBeforeTheWaitReturns) {
  BlockWorker worker;
  std::vector<int> done;
  std::thread::id where;
  for (int step = 0; step < 100; ++step) {
    worker.Post([&done, &where, step] {
      where = std::this_thread::get_id();
      done.push_back(step);
    });
    worker.Wait();
    ASSERT_EQ(done.size(), static_cast<std::size_t>(step + 1));
    EXPECT_EQ(done.back(), step);
    EXPECT_NE(where, std::this_thread::get_id());
  }
}

// An exception a step throws comes out of the next Finish, once, and the
// worker takes further steps.
TEST(BlockWorkerTest, ExceptionOfAStepComesOutOfFinishOnce) {
  BlockWorker worker;
  worker.Post([] { throw std::runtime_error("step failed"); });
  EXPECT_THROW(worker.Finish(), std::runtime_error);
  EXPECT_NO_THROW(worker.Finish());
  bool later = false;
  worker.Post([&later] { later = true; });
  worker.Finish();
  EXPECT_TRUE(later);
}

// The end of the worker waits for the step in hand.
TEST(BlockWorkerTest, EndsOnlyAfterTheStepInHand) {
  bool done = false;
  {
    BlockWorker worker;
    worker.Post([&done] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = true;
    });
  }
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace kweld
