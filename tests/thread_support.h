// Real threads for the tests of the thread-handle registry: a worker that
// runs the test's steps on its own thread, and calls that are shown to block
// or to return within a bounded wait (a test fails rather than hangs).
#ifndef QVDYNAMIC_TESTS_THREAD_SUPPORT_H
#define QVDYNAMIC_TESTS_THREAD_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "qvdynamic/threads.h"

namespace thread_support {

// Long enough for any machine, sanitizers and emulators included.
inline constexpr std::chrono::seconds kPatience{60};
// How long a call must stay blocked to count as blocking.
inline constexpr std::chrono::milliseconds kBlockedFor{50};

// Ends the process when a wait that must finish does not: the blocked thread
// cannot be taken back, and the test must not hang.
[[noreturn]] inline void GiveUp(const char* what) {
  std::fprintf(stderr, "FATAL: %s did not finish within %lld s\n", what,
               static_cast<long long>(kPatience.count()));
  std::fflush(stderr);
  std::abort();
}

// A call running on a thread of its own.
class Pending {
 public:
  explicit Pending(std::function<void()> call)
      : done_(std::async(std::launch::async, std::move(call))) {}
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (done_.valid()) Finish();
  }

  // Whether the call is still running after kBlockedFor.
  bool Blocks() { return done_.wait_for(kBlockedFor) == std::future_status::timeout; }
  // Waits (bounded) until the call has returned.
  void Finish() {
    if (done_.wait_for(kPatience) != std::future_status::ready) GiveUp("a registry call");
    done_.get();
  }

 private:
  std::future<void> done_;
};

// Runs `call` and requires it to return within the bounded wait.
inline void ReturnsInTime(std::function<void()> call) { Pending(std::move(call)).Finish(); }

// A worker thread that opens a handle of itself and then runs the steps the
// test gives it, one at a time, until it is told to end.
class Worker {
 public:
  Worker() : thread_([this] { Run(); }) {
    Do([this] {
      handle_ = OpenCurrentThreadHandle();
      id_ = CurrentThreadId();
    });
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { End(); }

  QvdThreadHandle handle() const { return handle_; }
  std::uint32_t id() const { return id_; }

  // Runs `step` on the worker and waits (bounded) until it has run.
  void Do(std::function<void()> step) {
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    Post([&] {
      step();
      ran.set_value();
    });
    if (done.wait_for(kPatience) != std::future_status::ready) GiveUp("a worker step");
  }
  // Runs `step` on the worker without waiting for it.
  void Post(std::function<void()> step) {
    std::lock_guard<std::mutex> hold(lock_);
    steps_.push_back(std::move(step));
    wake_.notify_one();
  }
  // Lets the thread end and joins it (bounded).
  void End() {
    if (!thread_.joinable()) return;
    Post(nullptr);
    Pending([this] { thread_.join(); }).Finish();
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> step;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return !steps_.empty(); });
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      if (!step) return;
      step();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> steps_;
  QvdThreadHandle handle_ = nullptr;
  std::uint32_t id_ = 0;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace thread_support

#endif  // QVDYNAMIC_TESTS_THREAD_SUPPORT_H
