// The block worker: a second thread that does one step of a file's input or
// output at a time (a host read or write of one block) while the caller goes
// on with the block before. At most one step is in hand; the caller waits for
// it before it touches anything the step uses.
//
// A step takes microseconds and comes every few tens of them: the thread,
// and a caller that waits for it, first look again for a while before they
// sleep, as the wake-up of a sleeping thread costs more than the step.
#pragma once

#include <atomic>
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
  // thread can be had, or the machine has one processor, the step is done
  // here and now. The step before must be finished (Wait). A step notes its
  // own failures for the caller; an exception it throws is kept for Finish.
  void Post(std::function<void()> step);
  // Waits until the step in hand, if any, is done; never throws.
  void Wait();
  // Waits, then throws the exception the step threw, once.
  void Finish();

 private:
  // Starts the thread; false where there is none to be had or no use in one.
  bool StartThread();
  // The thread's loop: one step after another until the worker ends.
  void Serve();
  // Waits until counter no longer holds value; returns what it holds.
  unsigned AwaitChange(const std::atomic<unsigned>& counter, unsigned value);
  // Wakes a thread that sleeps in AwaitChange, after a counter changed.
  void WakeSleeper();

  std::function<void()> step_;
  std::exception_ptr thrown_;
  bool ending_ = false;
  // Steps posted, and steps done: the step in hand is done when they agree.
  std::atomic<unsigned> posted_ = 0;
  std::atomic<unsigned> done_ = 0;
  // A thread that has looked long enough sleeps on changed_; sleepers_
  // counts them, so that a change wakes no one when no one sleeps.
  std::atomic<int> sleepers_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace kweld
