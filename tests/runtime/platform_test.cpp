/*
 * Exercises the platform layer's locks, events, thread handles, thread ids and local year with
 * real threads. The lock tests make threads contend for plain counters and compare the totals
 * after joining. The event and handle tests order their steps with promises, futures and joins, so
 * a thread is known to be running or ended when it is checked. The handle tests run once for each
 * setting of handle_backend, which is state shared by the whole process.
 */
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>
#include <vector>

#include "internal/handle_backend.h"

namespace {

using qvd::platform::Event;
using qvd::platform::Mutex;
using qvd::platform::MutexLock;
using qvd::platform::QuickLock;
using qvd::platform::QuickLockHold;
using qvd::platform::ThreadHandle;
using qvd::platform::WaitResult;

TEST(PlatformTest, MutexSerialisesThreads) {
  Mutex mutex;
  long counter = 0;  // unguarded but for the mutex: TSan watches this
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        // Taken anew for each increment, so the threads interleave; 4 threads of 10000 rounds must
        // give 40000, and a lost update would lower the total.
        MutexLock lock(mutex);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

// More threads than the lock's holder can serve by spinning alone, each
// holding it across a few steps, so that takers also sleep and are woken.
// The pair must always be seen equal inside the lock; TSan watches both.
TEST(PlatformTest, QuickLockSerialisesThreads) {
  QuickLock lock;
  long first = 0;
  long second = 0;
  // Atomic so that counting a failure does not itself depend on the lock under test.
  std::atomic<long> torn{0};
  // hardware_concurrency may return 0 when the count is unknown; the added 4 still leaves several
  // threads to contend.
  const int kThreads = static_cast<int>(std::thread::hardware_concurrency()) + 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        QuickLockHold hold(lock);
        if (first != second) torn.fetch_add(1);
        ++first;
        // Yields between the two increments, while first is one ahead of second, so a thread let
        // in too early would see them differ. Adding t staggers the rounds: thread 0 yields at i =
        // 0, 64, 128, thread 1 at i = 63, 127.
        if ((i + t) % 64 == 0) std::this_thread::yield();  // the holder loses the processor
        ++second;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(first, 20000L * kThreads);
  EXPECT_EQ(second, first);
}

TEST(PlatformTest, ManualResetEventStaysSignalledUntilReset) {
  Event event;
  ASSERT_TRUE(event.Create(true));
  EXPECT_TRUE(event.IsPresent());
  event.Wait();  // signalled at creation: returns at once
  event.Wait();  // and stays signalled

  // Must come before the waiters start, or they would pass straight through on the earlier signal.
  event.Reset();
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      event.Wait();
      released.fetch_add(1);
    });
  }
  // A waiter that reaches Wait only after this call still gets through, because the event stays
  // signalled.
  event.Set();  // releases every waiter
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
  event.Close();
  EXPECT_FALSE(event.IsPresent());
  event.Close();  // harmless on an absent event
}

TEST(PlatformTest, ResetEventBlocksAWaiter) {
  Event event;
  ASSERT_TRUE(event.Create(false));
  auto waited = std::async(std::launch::async, [&] { event.Wait(); });
  // The timeout shows that Wait has not returned while the event is unsignalled.
  EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  event.Set();
  // The long limit only bounds a failing run; normally the future is ready soon after Set.
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  event.Close();
}

class ThreadHandleTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { handle_backend::Use(GetParam()); }
  // Puts the backend choice back to false so that later tests in the process do not inherit this
  // one's parameter.
  void TearDown() override { handle_backend::Use(false); }
};

TEST_P(ThreadHandleTest, TellsARunningThreadFromAnEndedOne) {
  std::promise<ThreadHandle> opened;
  std::promise<void> finish;
  std::thread worker([&] {
    // The worker opens a handle to itself and passes it out, then blocks on finish so that it
    // stays alive during the polls.
    opened.set_value(qvd::platform::OpenCurrentThread());
    finish.get_future().wait();
  });
  ThreadHandle handle = opened.get_future().get();
  ASSERT_NE(handle, nullptr);
  // With true the call polls and reports TimedOut for a live thread; the second poll checks that
  // the first did not use up the handle.
  EXPECT_EQ(qvd::platform::WaitThread(handle, true), WaitResult::TimedOut);
  EXPECT_EQ(qvd::platform::WaitThread(handle, true), WaitResult::TimedOut);

  // Another thread waits without a time limit while this one lets it end.
  auto waiter = std::async(std::launch::async, [&] { return qvd::platform::WaitThread(handle, false); });
  finish.set_value();
  EXPECT_EQ(waiter.get(), WaitResult::Ended);
  worker.join();
  // Any number of waits, polls included, after the end.
  EXPECT_EQ(qvd::platform::WaitThread(handle, false), WaitResult::Ended);
  EXPECT_EQ(qvd::platform::WaitThread(handle, true), WaitResult::Ended);
  qvd::platform::CloseThread(handle);
}

TEST_P(ThreadHandleTest, SeveralHandlesOfOneThread) {
  std::promise<void> finish;
  std::promise<std::pair<ThreadHandle, ThreadHandle>> opened;
  std::thread worker([&] {
    ThreadHandle a = qvd::platform::OpenCurrentThread();
    ThreadHandle b = qvd::platform::OpenCurrentThread();
    opened.set_value({a, b});
    finish.get_future().wait();
  });
  auto [a, b] = opened.get_future().get();
  // The worker is still blocked on finish here, so b must report a running thread even though a is
  // gone.
  qvd::platform::CloseThread(a);  // closing one leaves the other usable
  EXPECT_EQ(qvd::platform::WaitThread(b, true), WaitResult::TimedOut);
  finish.set_value();
  worker.join();
  EXPECT_EQ(qvd::platform::WaitThread(b, false), WaitResult::Ended);
  qvd::platform::CloseThread(b);
  qvd::platform::CloseThread(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, ThreadHandleTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           // Names the two runs by backend in the test output, in place of an
                           // index.
                           return info.param ? "ExitNotifier" : "Preferred";
                         });

TEST(PlatformTest, ThreadIdsDifferBetweenRunningThreads) {
  std::uint32_t main_id = qvd::platform::CurrentThreadId();
  EXPECT_EQ(main_id, qvd::platform::CurrentThreadId());
  std::uint32_t other_id = 0;
  // Joining the temporary thread makes its write to other_id visible before the checks. The main
  // thread is alive throughout, so its id cannot have been reused.
  std::thread([&] { other_id = qvd::platform::CurrentThreadId(); }).join();
  EXPECT_NE(other_id, main_id);
  EXPECT_NE(other_id, 0u);
}

TEST(PlatformTest, LocalYearIsTheCalendarYear) {
  std::time_t now = std::time(nullptr);
  // tm_year counts from 1900, so 2024 is stored as 124. Reading the year before and after the call
  // lets the test pass if New Year falls between them.
  int before = std::localtime(&now)->tm_year + 1900;
  int year = qvd::platform::LocalYear();
  now = std::time(nullptr);
  int after = std::localtime(&now)->tm_year + 1900;
  EXPECT_TRUE(year == before || year == after) << year;
}

}  // namespace
