// The thread-handle registry from inside, with real threads: its counts, its
// table and the handles it closes. Each test has a registry of its own; the
// fixture proves through the platform layer's census that every handle the
// test made was closed exactly once.
#include "runtime/thread_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/alloc.h"
#include "runtime/platform.h"
#include "thread_support.h"

namespace {

using qvd::ThreadRegistry;
using qvd::platform::ThreadHandleCensus;
using thread_support::Pending;
using thread_support::ReturnsInTime;
using thread_support::Worker;

// Gives each test a closed registry and a baseline of the handle counts. TearDown runs before
// `registry_` is destroyed, so a test must have called its last Cleanup, and closed its refused
// handles itself, before its body ends.
class ThreadRegistryInternalTest : public testing::Test {
 protected:
  void SetUp() override { before_ = qvd::platform::CountThreadHandlesForTests(); }
  void TearDown() override {
    ThreadHandleCensus now = qvd::platform::CountThreadHandlesForTests();
    // Differences are compared because the counts may already stand above 0: with 7 opened and 7
    // closed before the test and 9 and 9 after it, 2 equals 2.
    EXPECT_EQ(now.opened - before_.opened, now.closed - before_.closed)
        << "every handle made was closed";
    EXPECT_EQ(now.stray, before_.stray) << "no handle was closed twice";
  }

  // Handles closed since the test began.
  std::uint64_t Closed() const {
    return qvd::platform::CountThreadHandlesForTests().closed - before_.closed;
  }

  bool RegisterSelf(Worker& worker) { return RegisterOn(registry_, worker); }
  void WithdrawSelf(Worker& worker) { WithdrawOn(registry_, worker); }

  // Registers from the worker's own thread. `accepted` is read right after Do, so this relies on
  // Do returning only once the action has run.
  static bool RegisterOn(ThreadRegistry& registry, Worker& worker) {
    bool accepted = false;
    worker.Do([&] { accepted = registry.Register(worker.handle()); });
    return accepted;
  }
  // Makes the withdrawing thread the one that `id` names. Such a call cannot wait for the thread's
  // end, since it would wait for itself; the tests of withdrawals from outside call Unregister
  // directly instead.
  static void WithdrawOn(ThreadRegistry& registry, Worker& worker) {
    worker.Do([&] { registry.Unregister(worker.handle(), worker.id()); });
  }

  // Waits (bounded, yielding) until the last Cleanup has closed the registry.
  static void WaitUntilClosed(ThreadRegistry& registry) {
    // Cleanup runs on another thread in the tests that need this, so its progress can only be
    // polled; the deadline turns a registry that never closes into a reported failure.
    auto deadline = std::chrono::steady_clock::now() + thread_support::kPatience;
    while (!registry.Inspect().closed) {
      if (std::chrono::steady_clock::now() > deadline) thread_support::GiveUp("closing");
      std::this_thread::yield();
    }
  }

  ThreadRegistry registry_;
  ThreadHandleCensus before_;
};

TEST_F(ThreadRegistryInternalTest, StartsClosedAndRefusesRegistrations) {
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_TRUE(state.closed);
  EXPECT_TRUE(state.idleSignalled);
  EXPECT_EQ(state.registeredCount, 0u);

  Worker worker;
  EXPECT_FALSE(RegisterSelf(worker));
  EXPECT_FALSE(registry_.Holds(worker.handle()));
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
  worker.End();
  qvd::platform::CloseThread(worker.handle());  // the handle stayed the caller's
}

TEST_F(ThreadRegistryInternalTest, WithdrawalFromAnotherThreadClosesTheHandleAfterTheEnd) {
  registry_.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterSelf(worker));
  EXPECT_EQ(registry_.Inspect().registeredCount, 1u);
  EXPECT_FALSE(registry_.Inspect().idleSignalled);

  // The test thread is not the worker, so Unregister has to wait for the worker's end. It runs as
  // a Pending call to let the test look at the registry meanwhile: the entry is still held and
  // nothing is closed until End lets the worker go.
  Pending withdrawal([&] { registry_.Unregister(worker.handle(), worker.id()); });
  ASSERT_TRUE(withdrawal.Blocks());
  EXPECT_TRUE(registry_.Holds(worker.handle()));
  EXPECT_EQ(Closed(), 0u);
  worker.End();
  withdrawal.Finish();

  EXPECT_FALSE(registry_.Holds(worker.handle()));
  EXPECT_EQ(Closed(), 1u);
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_EQ(state.registeredCount, 0u);
  EXPECT_TRUE(state.idleSignalled);
  EXPECT_EQ(state.entries, 0u);
  // The withdrawal has already removed the entry and closed the handle, so this Cleanup must
  // return at once and leave the closed count at 1.
  ReturnsInTime([&] { registry_.Cleanup(); });
  EXPECT_EQ(Closed(), 1u);
}

TEST_F(ThreadRegistryInternalTest, SelfWithdrawalKeepsAMarkedEntryForTheLastCleanup) {
  registry_.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterSelf(worker));
  WithdrawSelf(worker);
  // Starts as false so that only a value written by Holds can satisfy the check.
  bool marked = false;
  EXPECT_TRUE(registry_.Holds(worker.handle(), &marked));
  EXPECT_TRUE(marked);
  ThreadRegistry::Snapshot state = registry_.Inspect();
  // A self-withdrawal moves the entry from one count to the other: registered goes from 1 to 0 and
  // exited from 0 to 1. The idle event is signalled although the thread still runs, so the event
  // alone does not tell that the handle can be closed.
  EXPECT_EQ(state.registeredCount, 0u);
  EXPECT_EQ(state.exitedCount, 1u);
  EXPECT_TRUE(state.idleSignalled);
  EXPECT_EQ(Closed(), 0u);

  // With no registration left, the only thing this Cleanup can wait for is the marked thread
  // itself.
  Pending cleanup([&] { registry_.Cleanup(); });
  EXPECT_TRUE(cleanup.Blocks()) << "the thread still runs";
  worker.End();
  cleanup.Finish();
  EXPECT_EQ(Closed(), 1u);
  state = registry_.Inspect();
  EXPECT_TRUE(state.closed);
  EXPECT_EQ(state.entries, 0u);
  EXPECT_EQ(state.exitedCount, 0u);
}

TEST_F(ThreadRegistryInternalTest, SweepRunsOnlyWhenMarkedEntriesOutnumberRegistrations) {
  registry_.Startup();
  // T registers and withdraws itself: 1 marked, 1 registered: no sweep.
  Worker t;
  // A second handle, independent of the registry. End alone is not taken as proof that the thread
  // is gone; waiting on this handle is, and the sweep below closes T's entry only if T has really
  // ended.
  qvd::platform::ThreadHandle tEnd = nullptr;  // to learn that T has ended
  t.Do([&] { tEnd = qvd::platform::OpenCurrentThread(); });
  ASSERT_TRUE(RegisterSelf(t));
  WithdrawSelf(t);
  t.End();
  ASSERT_EQ(qvd::platform::WaitThread(tEnd, false), qvd::platform::WaitResult::Ended);
  qvd::platform::CloseThread(tEnd);
  EXPECT_TRUE(registry_.Holds(t.handle())) << "no sweep while T withdrew";
  EXPECT_EQ(registry_.Inspect().exitedCount, 1u);

  // U does the same: 2 marked, 1 registered: the sweep closes T's ended
  // handle and keeps U's, whose thread still runs.
  Worker u;
  ASSERT_TRUE(RegisterSelf(u));
  // Taken after `tEnd` was closed, so the increase of 1 below is T's registered handle alone.
  std::uint64_t closedBefore = Closed();
  // The comparison still counts the registration being withdrawn: 2 marked against 1 registered
  // starts a sweep, where T's own withdrawal had 1 against 1.
  WithdrawSelf(u);
  EXPECT_EQ(Closed(), closedBefore + 1);
  EXPECT_FALSE(registry_.Holds(t.handle()));
  EXPECT_TRUE(registry_.Holds(u.handle()));
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_EQ(state.exitedCount, 1u);
  EXPECT_EQ(state.entries, 1u);
  EXPECT_EQ(state.marked, 1u);
  u.End();
  ReturnsInTime([&] { registry_.Cleanup(); });
}

TEST_F(ThreadRegistryInternalTest, NestedStartupsCloseAtTheLastCleanup) {
  registry_.Startup();
  registry_.Startup();
  // Takes the start count from 2 to 1, so the registry stays open and accepts the worker below.
  registry_.Cleanup();
  EXPECT_FALSE(registry_.Inspect().closed);
  Worker worker;
  EXPECT_TRUE(RegisterSelf(worker));
  WithdrawSelf(worker);
  worker.End();
  registry_.Cleanup();
  EXPECT_TRUE(registry_.Inspect().closed);
  EXPECT_EQ(Closed(), 1u);

  // An unmatched Cleanup takes the start count below 0; Startup then only
  // raises it back, and the registry stays closed.
  registry_.Cleanup();
  registry_.Startup();
  EXPECT_TRUE(registry_.Inspect().closed);
  // From the unmatched Cleanup on, the start count runs 0, -1, 0, 1: only the step from 0 to 1
  // opens the registry.
  registry_.Startup();
  EXPECT_FALSE(registry_.Inspect().closed);
  registry_.Cleanup();
}

TEST_F(ThreadRegistryInternalTest, CleanupWithNothingRegisteredFindsTheEventSignalled) {
  registry_.Startup();
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_FALSE(state.closed);
  // The event must be signalled from the start: with nobody registered, no withdrawal would ever
  // signal it, and the last Cleanup would wait for good.
  EXPECT_TRUE(state.idleSignalled);
  EXPECT_EQ(state.entries, 0u);
  ReturnsInTime([&] { registry_.Cleanup(); });
  EXPECT_TRUE(registry_.Inspect().closed);
}

TEST_F(ThreadRegistryInternalTest, RegistrationDuringTheLastCleanupIsRefused) {
  registry_.Startup();
  Worker registered;
  ASSERT_TRUE(RegisterSelf(registered));
  Pending cleanup([&] { registry_.Cleanup(); });
  // Without this wait the late worker could register before Cleanup has closed the registry, and
  // would be accepted. `registered` keeps Cleanup from finishing in the meantime.
  WaitUntilClosed(registry_);

  Worker late;
  EXPECT_FALSE(RegisterSelf(late));
  // A withdrawal while closing only counts down: the entry stays unmarked.
  WithdrawSelf(registered);
  // Starts as true, so the false expected below must come from Holds.
  bool marked = true;
  EXPECT_TRUE(registry_.Holds(registered.handle(), &marked));
  EXPECT_FALSE(marked);
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
  // The count is already 0 but the thread still runs, so Cleanup has to keep the handle open until
  // End.
  EXPECT_EQ(Closed(), 0u);
  registered.End();
  cleanup.Finish();  // does not wait for `late`, which still runs
  EXPECT_EQ(Closed(), 1u);

  late.End();
  qvd::platform::CloseThread(late.handle());  // refused: the caller's
}

TEST_F(ThreadRegistryInternalTest, AHandleRegisteredTwiceHasOneEntryAndCountsTwice) {
  registry_.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterSelf(worker));
  ASSERT_TRUE(RegisterSelf(worker));
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_EQ(state.entries, 1u);
  // The two numbers answer different questions: the entries say how many handles will be closed,
  // the count how many withdrawals are still due. Two self-withdrawals take the count from 2 over
  // 1 to 0, and the idle event is signalled only at 0.
  EXPECT_EQ(state.registeredCount, 2u);
  WithdrawSelf(worker);
  EXPECT_EQ(registry_.Inspect().registeredCount, 1u);
  EXPECT_FALSE(registry_.Inspect().idleSignalled);
  WithdrawSelf(worker);
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
  EXPECT_TRUE(registry_.Inspect().idleSignalled);
  WithdrawSelf(worker);  // a third withdrawal matches nothing
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
  worker.End();
  ReturnsInTime([&] { registry_.Cleanup(); });
  // One entry means one close, although the handle was registered twice.
  EXPECT_EQ(Closed(), 1u);
}

TEST_F(ThreadRegistryInternalTest, UnmatchedWithdrawalsChangeNothing) {
  // Refused registrations withdrawn by the thread and from another thread,
  // while closed and while open.
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    std::uint64_t closedBefore = Closed();
    Worker worker;
    // Both rounds register while the registry is closed, so both are refused; the second round
    // opens it only afterwards. The two withdrawals below then find no entry, first from the
    // worker itself and then from the test thread.
    EXPECT_FALSE(RegisterSelf(worker));
    if (open) registry_.Startup();
    WithdrawSelf(worker);
    worker.End();
    registry_.Unregister(worker.handle(), worker.id());
    ThreadRegistry::Snapshot state = registry_.Inspect();
    EXPECT_EQ(state.registeredCount, 0u);
    EXPECT_EQ(state.exitedCount, 0u);
    EXPECT_TRUE(state.idleSignalled);
    EXPECT_EQ(Closed(), closedBefore) << "the registry closed a handle it never owned";
    if (open) ReturnsInTime([&] { registry_.Cleanup(); });
    // Closed by the test, since a refused handle never passed to the registry.
    qvd::platform::CloseThread(worker.handle());
  }
  // A repeated withdrawal from another thread after the thread withdrew
  // itself leaves the marked entry for the sweep or the last Cleanup.
  registry_.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterSelf(worker));
  WithdrawSelf(worker);
  worker.End();
  std::uint64_t closedBefore = Closed();
  // The thread has ended, so nothing blocks this call. It must not take the marked entry for a
  // registration of its own: the count stays at 0 and the handle open, and the last Cleanup closes
  // it once.
  registry_.Unregister(worker.handle(), worker.id());
  EXPECT_TRUE(registry_.Holds(worker.handle()));
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
  EXPECT_EQ(Closed(), closedBefore);
  ReturnsInTime([&] { registry_.Cleanup(); });
  EXPECT_EQ(Closed(), closedBefore + 1);
}

TEST_F(ThreadRegistryInternalTest, ReopensEmptyAfterTheLastCleanup) {
  registry_.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterSelf(worker));
  WithdrawSelf(worker);
  worker.End();
  registry_.Cleanup();
  // Starts a second cycle on the same object; counts or entries left over from the first would
  // show in the snapshot.
  registry_.Startup();
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_FALSE(state.closed);
  EXPECT_EQ(state.entries, 0u);
  EXPECT_EQ(state.exitedCount, 0u);
  EXPECT_EQ(state.registeredCount, 0u);
  registry_.Cleanup();
}

TEST_F(ThreadRegistryInternalTest, WithoutTheIdleEventCleanupStillWaitsForEveryThread) {
  // A registry of its own, built by the tag constructor, shows the event as not signalled even
  // while idle, unlike `registry_`. The static helpers take the registry as a parameter for this
  // test.
  ThreadRegistry registry{ThreadRegistry::WithoutIdleEvent{}};
  EXPECT_FALSE(registry.Inspect().idleSignalled);
  registry.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterOn(registry, worker));
  // The worker withdraws before Cleanup starts, so that the blocking below can be put down to the
  // running thread and not to an open registration.
  WithdrawOn(registry, worker);
  Pending cleanup([&] { registry.Cleanup(); });
  EXPECT_TRUE(cleanup.Blocks());
  worker.End();
  cleanup.Finish();
  EXPECT_EQ(Closed(), 1u);
}

TEST_F(ThreadRegistryInternalTest, RefusesARegistrationWhenTheTableCannotGrow) {
  registry_.Startup();
  Worker worker;
  // The failure is armed only around the registration, and the result is kept in a variable so
  // that 0 switches it off before any check runs.
  qvd::FailAllocationAfter(1);
  bool accepted = RegisterSelf(worker);
  qvd::FailAllocationAfter(0);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
  worker.End();
  ReturnsInTime([&] { registry_.Cleanup(); });
  // A registration that failed for lack of memory leaves the handle with the caller, just like one
  // refused by a closed registry.
  qvd::platform::CloseThread(worker.handle());
}

// Many rounds of 64 workers registering and withdrawing (half themselves,
// half from withdrawing threads) while other threads open and close the
// registry. Correct use throughout: a refused handle is closed by its owner
// after its withdrawal. Afterwards every handle was closed exactly once and
// no Cleanup hung.
class ThreadRegistryStressTest : public ThreadRegistryInternalTest,
                                 public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // The backend is chosen before any worker opens a handle. TearDown goes the other way round:
    // it checks the counts first and then restores the default for later tests.
    qvd::platform::ForceThreadExitNotifierForTests(GetParam());
    ThreadRegistryInternalTest::SetUp();
  }
  void TearDown() override {
    ThreadRegistryInternalTest::TearDown();
    qvd::platform::ForceThreadExitNotifierForTests(false);
  }
};

// Each round shares 64 workers between two ways of withdrawing: the 32 even ones withdraw
// themselves, the 32 odd ones are withdrawn by 8 other threads. Three starters open and close the
// registry meanwhile, so registrations meet it open, closing and closed. Over 50 rounds accepted
// and refused add up to 3200.
TEST_P(ThreadRegistryStressTest, EveryAcceptedHandleIsClosedOnce) {
  constexpr int kRounds = 50;
  constexpr int kWorkers = 64;
  constexpr int kWithdrawers = 8;
  constexpr int kStarters = 3;
  std::atomic<int> accepted{0};
  std::atomic<int> refused{0};

  for (int round = 0; round < kRounds; ++round) {
    // The whole round runs under a time limit, so a Cleanup or withdrawal that never returns fails
    // the test.
    ReturnsInTime([&] {
      struct Slot {
        // Hands the slot's other fields from the worker to its withdrawer: setting the promise
        // makes the writes before it visible to the thread that waited.
        std::promise<void> published;
        qvd::platform::ThreadHandle handle = nullptr;
        std::uint32_t id = 0;
        bool accepted = false;
      };
      std::vector<Slot> slots(kWorkers);
      std::atomic<bool> workersDone{false};

      std::vector<std::thread> starters;
      for (int s = 0; s < kStarters; ++s) {
        starters.emplace_back([&] {
          // Every starter pairs its own Startup and Cleanup and does so at least once, so the
          // start count never falls below 0 and is back at 0 when all have been joined.
          do {
            registry_.Startup();
            std::this_thread::yield();
            registry_.Cleanup();
          } while (!workersDone.load());
        });
      }
      std::vector<std::thread> workers;
      for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
          Slot& slot = slots[w];
          slot.handle = qvd::platform::OpenCurrentThread();
          slot.id = qvd::platform::CurrentThreadId();
          slot.accepted = registry_.Register(slot.handle);
          (slot.accepted ? accepted : refused).fetch_add(1);
          // The withdrawal is made even after a refusal, where it must match nothing. A refused
          // handle is closed only after it, because Unregister would otherwise get a handle that
          // is already closed.
          if (w % 2 == 0) {
            registry_.Unregister(slot.handle, slot.id);
            if (!slot.accepted) qvd::platform::CloseThread(slot.handle);
          }
          // Comes last, when the slot is complete; the worker then ends, which the withdrawer's
          // Unregister waits for.
          slot.published.set_value();
        });
      }
      std::vector<std::thread> withdrawers;
      for (int d = 0; d < kWithdrawers; ++d) {
        withdrawers.emplace_back([&, d] {
          // Deals out the odd slots in steps of 16: withdrawer 0 takes 1, 17, 33 and 49,
          // withdrawer 7 takes 15, 31, 47 and 63. No slot is visited twice, as get_future may be
          // called only once per promise.
          for (int w = 1 + 2 * d; w < kWorkers; w += 2 * kWithdrawers) {
            Slot& slot = slots[w];
            slot.published.get_future().wait();
            registry_.Unregister(slot.handle, slot.id);  // waits for the end
            if (!slot.accepted) qvd::platform::CloseThread(slot.handle);
          }
        });
      }
      // The starters are stopped last, so that the registry keeps opening and closing for as long
      // as any registration or withdrawal is under way.
      for (std::thread& thread : workers) thread.join();
      for (std::thread& thread : withdrawers) thread.join();
      workersDone.store(true);
      for (std::thread& thread : starters) thread.join();
    });
    ThreadRegistry::Snapshot state = registry_.Inspect();
    // Checked after every round, since the next one starts from the same registry and would build
    // on anything left behind.
    ASSERT_TRUE(state.closed);
    ASSERT_EQ(state.registeredCount, 0u);
    ASSERT_EQ(state.entries, 0u);
  }
  // Only acceptance is required; how many registrations are refused depends on the scheduling, so
  // both numbers are merely recorded.
  EXPECT_GT(accepted.load(), 0) << "the registry was open for some registrations";
  RecordProperty("accepted", accepted.load());
  RecordProperty("refused", refused.load());
}

INSTANTIATE_TEST_SUITE_P(Backends, ThreadRegistryStressTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ExitNotifier" : "Preferred";
                         });

}  // namespace
