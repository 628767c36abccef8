#include "textio/block_worker.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "host/process.h"

namespace kweld {

namespace {

// How long a thread looks again before it sleeps: longer than the lines of
// a block take to convert, far shorter than a run.
constexpr std::chrono::microseconds kLookAgainFor{500};

}  // namespace

unsigned BlockWorker::AwaitChange(const std::atomic<unsigned>& counter,
                                  unsigned value) {
  const auto until = std::chrono::steady_clock::now() + kLookAgainFor;
  unsigned now = counter.load(std::memory_order_acquire);
  while (now == value && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
    now = counter.load(std::memory_order_acquire);
  }
  while (now == value) {
    counter.wait(value, std::memory_order_acquire);
    now = counter.load(std::memory_order_acquire);
  }
  return now;
}

BlockWorker::~BlockWorker() {
  if (!thread_.joinable()) return;
  Wait();
  ending_ = true;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
  thread_.join();
}

void BlockWorker::Post(std::function<void()> step) {
  if (!thread_.joinable()) {
    try {
      thread_ = StartQuietThread([this] { Serve(); });
    } catch (const std::system_error&) {
      // No second thread: the step is done on this one.
      try {
        step();
      } catch (...) {
        thrown_ = std::current_exception();
      }
      return;
    }
  }
  step_ = std::move(step);
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
}

void BlockWorker::Wait() {
  const unsigned posted = posted_.load(std::memory_order_relaxed);
  unsigned done = done_.load(std::memory_order_acquire);
  while (done != posted) done = AwaitChange(done_, done);
}

void BlockWorker::Finish() {
  Wait();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void BlockWorker::Serve() {
  unsigned seen = 0;
  for (;;) {
    seen = AwaitChange(posted_, seen);
    if (ending_) return;
    try {
      step_();
    } catch (...) {
      thrown_ = std::current_exception();
    }
    done_.store(seen, std::memory_order_release);
    done_.notify_one();
  }
}

}  // namespace kweld
