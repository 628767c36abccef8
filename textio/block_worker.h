// The block worker: a second thread that does one step of a file's input or
// output at a time (a host read or write of one block) while the caller goes
// on with the block before. At most one step is in hand; the caller waits for
// it before it touches anything the step uses.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace kweld {

class BlockWorker {
 public:
  BlockWorker() = default;
  // Waits for the step in hand and ends the thread; never throws.
  ~BlockWorker();
  BlockWorker(const BlockWorker&) = delete;
  BlockWorker& operator=(const BlockWorker&) = delete;

  // Hands step to the thread, which is started at the first step; where no
  // thread can be had the step is done here and now. The step before must
  // be finished (Wait). A step notes its own failures for the caller; an
  // exception it throws is kept for Finish.
  void Post(std::function<void()> step);
  // Waits until the step in hand, if any, is done; never throws.
  void Wait();
  // Waits, then throws the exception the step threw, once.
  void Finish();

 private:
  // The thread's loop: one step after another until the worker ends.
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> step_;
  bool in_hand_ = false;  // a step is posted and not yet done
  bool ending_ = false;
  std::exception_ptr thrown_;
  std::thread thread_;
};

}  // namespace kweld
