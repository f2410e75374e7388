// The thread-handle registry through its exported functions, with real
// threads: which calls wait for which threads, and which return at once.
// Every test leaves the process-wide registry closed and empty.
#include "qvdynamic/threads.h"

#include <gtest/gtest.h>

#include "thread_support.h"

namespace {

using thread_support::Pending;
using thread_support::ReturnsInTime;
using thread_support::Worker;

void RegisterSelf(Worker& worker) {
  worker.Do([&] { RegisterThreadHandle(worker.handle()); });
}

void WithdrawSelf(Worker& worker) {
  worker.Do([&] { UnregisterThreadHandle(worker.handle(), worker.id()); });
}

TEST(ThreadRegistryTest, HandlesAreMadeForTheCallingThread) {
  Worker worker;
  ASSERT_NE(worker.handle(), nullptr);
  EXPECT_NE(worker.id(), CurrentThreadId());
  std::uint32_t again = 0;
  worker.Do([&] { again = CurrentThreadId(); });
  EXPECT_EQ(again, worker.id());
  CloseThreadHandle(worker.handle());
  CloseThreadHandle(nullptr);
}

TEST(ThreadRegistryTest, CleanupWithNothingRegisteredReturnsAtOnce) {
  ThreadStartup();
  ReturnsInTime(ThreadCleanup);
}

TEST(ThreadRegistryTest, WithdrawalFromAnotherThreadWaitsForTheThreadsEnd) {
  ThreadStartup();
  Worker worker;
  RegisterSelf(worker);
  Pending withdrawal([&] { UnregisterThreadHandle(worker.handle(), worker.id()); });
  EXPECT_TRUE(withdrawal.Blocks()) << "the thread still runs";
  worker.End();
  withdrawal.Finish();
  ReturnsInTime(ThreadCleanup);  // nothing is registered any more
}

TEST(ThreadRegistryTest, LastCleanupWaitsForTheWithdrawalAndThenForTheEnd) {
  ThreadStartup();
  Worker worker;
  RegisterSelf(worker);
  Pending cleanup(ThreadCleanup);
  EXPECT_TRUE(cleanup.Blocks()) << "the thread has not withdrawn";
  WithdrawSelf(worker);
  EXPECT_TRUE(cleanup.Blocks()) << "the thread has withdrawn but still runs";
  worker.End();
  cleanup.Finish();
}

TEST(ThreadRegistryTest, NestedStartupsKeepTheRegistryOpenUntilTheLastCleanup) {
  ThreadStartup();
  ThreadStartup();
  Worker worker;
  RegisterSelf(worker);
  ReturnsInTime(ThreadCleanup);  // one use remains: nothing to wait for yet
  Pending last(ThreadCleanup);
  EXPECT_TRUE(last.Blocks());
  WithdrawSelf(worker);
  worker.End();
  last.Finish();
}

TEST(ThreadRegistryTest, RegistrationWhileClosedIsIgnored) {
  Worker worker;
  RegisterSelf(worker);  // no use is under way
  ThreadStartup();
  // The registry does not wait for a thread whose handle it refused.
  ReturnsInTime(ThreadCleanup);
  CloseThreadHandle(worker.handle());  // still the caller's
}

// A handle registered twice stays the registry's, open, until its second
// withdrawal: withdrawals from other threads, one after the other or both
// waiting at once, never wait on a handle the registry has closed.
TEST(ThreadRegistryTest, AHandleRegisteredTwiceIsWithdrawnTwiceFromOtherThreads) {
  for (bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "both waiting at once" : "one after the other");
    ThreadStartup();
    Worker worker;
    RegisterSelf(worker);
    RegisterSelf(worker);
    if (atOnce) {
      Pending first([&] { UnregisterThreadHandle(worker.handle(), worker.id()); });
      Pending second([&] { UnregisterThreadHandle(worker.handle(), worker.id()); });
      EXPECT_TRUE(first.Blocks());
      EXPECT_TRUE(second.Blocks());
      worker.End();
      first.Finish();
      second.Finish();
    } else {
      worker.End();
      ReturnsInTime([&] { UnregisterThreadHandle(worker.handle(), worker.id()); });
      Pending cleanup(ThreadCleanup);
      EXPECT_TRUE(cleanup.Blocks()) << "one registration is still pending";
      ReturnsInTime([&] { UnregisterThreadHandle(worker.handle(), worker.id()); });
      cleanup.Finish();
      continue;
    }
    ReturnsInTime(ThreadCleanup);
  }
}

// Withdrawals that match no registration still to be withdrawn. Each used to
// take the registered count below 0, after which no withdrawal signalled the
// end of the registrations and the next last cleanup waited for ever.
struct Misuse {
  const char* name;
  void (*act)(Worker& worker);
  bool handleStaysTheCallers;
};

const Misuse kMisuses[] = {
    {"refused, then withdrawn by the thread itself",
     [](Worker& worker) {
       RegisterSelf(worker);
       WithdrawSelf(worker);
     },
     true},
    {"refused, then withdrawn from another thread while open",
     [](Worker& worker) {
       RegisterSelf(worker);
       ThreadStartup();
       worker.End();
       UnregisterThreadHandle(worker.handle(), worker.id());
       ThreadCleanup();
     },
     true},
    {"accepted, then withdrawn twice by the thread itself",
     [](Worker& worker) {
       ThreadStartup();
       RegisterSelf(worker);
       WithdrawSelf(worker);
       WithdrawSelf(worker);
       worker.End();
       ThreadCleanup();
     },
     false},
};

TEST(ThreadRegistryTest, UnmatchedWithdrawalsCannotHangTheNextShutdown) {
  for (const Misuse& misuse : kMisuses) {
    SCOPED_TRACE(misuse.name);
    {
      Worker worker;
      ReturnsInTime([&] { misuse.act(worker); });
      worker.End();
      if (misuse.handleStaysTheCallers) CloseThreadHandle(worker.handle());
    }
    ThreadStartup();
    Worker next;
    RegisterSelf(next);
    WithdrawSelf(next);
    next.End();
    ReturnsInTime(ThreadCleanup);
  }
}

TEST(ThreadRegistryTest, ReopensAfterTheLastCleanup) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ThreadStartup();
    Worker worker;
    RegisterSelf(worker);
    worker.End();
    ReturnsInTime([&] { UnregisterThreadHandle(worker.handle(), worker.id()); });
    ReturnsInTime(ThreadCleanup);
  }
}

}  // namespace
