#include "textio/block_worker.h"

#include <system_error>
#include <utility>

#include "host/process.h"

namespace kweld {

BlockWorker::~BlockWorker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    step_ = std::move(step);
    in_hand_ = true;
  }
  changed_.notify_all();
}

void BlockWorker::Wait() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !in_hand_; });
}

void BlockWorker::Finish() {
  Wait();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void BlockWorker::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return in_hand_ || ending_; });
    if (!in_hand_) return;
    std::function<void()> step = std::move(step_);
    lock.unlock();
    std::exception_ptr thrown;
    try {
      step();
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    thrown_ = thrown;
    in_hand_ = false;
    changed_.notify_all();
  }
}

}  // namespace kweld
