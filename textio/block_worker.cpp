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
  unsigned now = counter.load();
  while (now == value && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
    now = counter.load();
  }
  if (now != value) return now;
  // Counted before the last look: a change after it sees the sleeper and
  // wakes it under the lock, so that the wake-up cannot come between the
  // look and the sleep.
  std::unique_lock<std::mutex> lock(mutex_);
  sleepers_.fetch_add(1);
  while ((now = counter.load()) == value) changed_.wait(lock);
  sleepers_.fetch_sub(1);
  return now;
}

void BlockWorker::WakeSleeper() {
  if (sleepers_.load() == 0) return;
  { const std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

BlockWorker::~BlockWorker() {
  if (!thread_.joinable()) return;
  Wait();
  ending_ = true;
  posted_.fetch_add(1);
  WakeSleeper();
  thread_.join();
}

bool BlockWorker::StartThread() {
  // On a single processor a second thread only takes turns with the caller,
  // and its looking again costs the caller's time.
  if (std::thread::hardware_concurrency() == 1) return false;
  try {
    thread_ = StartQuietThread([this] { Serve(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void BlockWorker::Post(std::function<void()> step) {
  if (!thread_.joinable() && !StartThread()) {
    // No second thread: the step is done on this one.
    try {
      step();
    } catch (...) {
      thrown_ = std::current_exception();
    }
    return;
  }
  step_ = std::move(step);
  posted_.fetch_add(1);
  WakeSleeper();
}

void BlockWorker::Wait() {
  const unsigned posted = posted_.load(std::memory_order_relaxed);
  unsigned done = done_.load();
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
    done_.store(seen);
    WakeSleeper();
  }
}

}  // namespace kweld
