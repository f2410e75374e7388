// The thread-handle registry from inside, with real threads: its counts, its
// table and the handles it closes. Each test has a registry of its own; the
// fixture proves through the platform layer's census that every handle the
// test made was closed exactly once.
#include "runtime/thread_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/alloc.h"
#include "internal/handle_backend.h"
#include "runtime/platform.h"
#include "thread_support.h"

namespace {

using qvd::ThreadRegistry;
using qvd::platform::ThreadHandleCensus;
using thread_support::Pending;
using thread_support::ReturnsInTime;
using thread_support::Worker;

// Registers or withdraws the worker's handle on the worker's own thread.
bool RegisterOnThread(ThreadRegistry& registry, Worker& worker) {
  bool accepted = false;
  worker.Do([&] { accepted = registry.Register(worker.handle()); });
  return accepted;
}
void WithdrawOnThread(ThreadRegistry& registry, Worker& worker) {
  worker.Do([&] { registry.Unregister(worker.handle(), worker.id()); });
}

class ThreadRegistryInternalTest : public testing::Test {
 protected:
  void SetUp() override {
    handle_backend::Use(false);
    before_ = qvd::platform::CountThreadHandlesForTests();
  }
  void TearDown() override {
    ThreadHandleCensus now = qvd::platform::CountThreadHandlesForTests();
    EXPECT_EQ(now.opened - before_.opened, now.closed - before_.closed)
        << "every handle made was closed";
    EXPECT_EQ(now.stray, before_.stray) << "no handle was closed twice";
    EXPECT_EQ(now.strayWaits, before_.strayWaits) << "no wait on a closed handle";
  }

  // Handles closed since the test began.
  std::uint64_t Closed() const {
    return qvd::platform::CountThreadHandlesForTests().closed - before_.closed;
  }

  bool RegisterSelf(Worker& worker) { return RegisterOnThread(registry_, worker); }
  void WithdrawSelf(Worker& worker) { WithdrawOnThread(registry_, worker); }

  // Waits (bounded, yielding) until the last Cleanup has closed the registry.
  static void WaitUntilClosed(ThreadRegistry& registry) {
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
  ReturnsInTime([&] { registry_.Cleanup(); });
  EXPECT_EQ(Closed(), 1u);
}

TEST_F(ThreadRegistryInternalTest, SelfWithdrawalKeepsAMarkedEntryForTheLastCleanup) {
  registry_.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterSelf(worker));
  WithdrawSelf(worker);
  bool marked = false;
  EXPECT_TRUE(registry_.Holds(worker.handle(), &marked));
  EXPECT_TRUE(marked);
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_EQ(state.registeredCount, 0u);
  EXPECT_EQ(state.exitedCount, 1u);
  EXPECT_TRUE(state.idleSignalled);
  EXPECT_EQ(Closed(), 0u);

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
  std::uint64_t closedBefore = Closed();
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
  registry_.Startup();
  EXPECT_FALSE(registry_.Inspect().closed);
  registry_.Cleanup();
}

TEST_F(ThreadRegistryInternalTest, CleanupWithNothingRegisteredFindsTheEventSignalled) {
  registry_.Startup();
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_FALSE(state.closed);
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
  WaitUntilClosed(registry_);

  Worker late;
  EXPECT_FALSE(RegisterSelf(late));
  // A withdrawal while closing only counts down: the entry stays unmarked.
  WithdrawSelf(registered);
  bool marked = true;
  EXPECT_TRUE(registry_.Holds(registered.handle(), &marked));
  EXPECT_FALSE(marked);
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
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
  EXPECT_EQ(Closed(), 1u);
}

// A handle registered more than once, or withdrawn while the last Cleanup
// runs or after it: the registry keeps the handle open while a registration
// of it is pending or a withdrawal waits on it, never waits on a handle it
// has closed, and closes each handle once. Each case ends with the worker's
// thread ended and every registration withdrawn.
struct SharedHandleCase {
  const char* name;
  bool idleEvent;  // false: a registry whose idle event is absent
  void (*act)(ThreadRegistry& registry, Worker& worker);
};

const SharedHandleCase kSharedHandleCases[] = {
    {"registered twice, withdrawn twice from another thread", true,
     [](ThreadRegistry& registry, Worker& worker) {
       registry.Startup();
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       worker.End();
       registry.Unregister(worker.handle(), worker.id());
       EXPECT_TRUE(registry.Holds(worker.handle())) << "a registration is still pending";
       EXPECT_EQ(registry.Inspect().registeredCount, 1u);
       registry.Unregister(worker.handle(), worker.id());
       EXPECT_FALSE(registry.Holds(worker.handle()));
       registry.Cleanup();
     }},
    {"registered twice, withdrawn from two threads that wait at once", true,
     [](ThreadRegistry& registry, Worker& worker) {
       registry.Startup();
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       Pending first([&] { registry.Unregister(worker.handle(), worker.id()); });
       Pending second([&] { registry.Unregister(worker.handle(), worker.id()); });
       EXPECT_TRUE(first.Blocks());
       EXPECT_TRUE(second.Blocks());
       worker.End();
       first.Finish();
       second.Finish();
       registry.Cleanup();
     }},
    {"registered twice, withdrawn by the thread and then from another thread", true,
     [](ThreadRegistry& registry, Worker& worker) {
       registry.Startup();
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       WithdrawOnThread(registry, worker);
       EXPECT_EQ(registry.Inspect().exitedCount, 1u);
       worker.End();
       registry.Unregister(worker.handle(), worker.id());
       EXPECT_FALSE(registry.Holds(worker.handle()));
       EXPECT_EQ(registry.Inspect().exitedCount, 0u) << "the closed entry is no longer counted";
       registry.Cleanup();
     }},
    {"registered twice, withdrawn twice by the thread, then swept", true,
     [](ThreadRegistry& registry, Worker& worker) {
       registry.Startup();
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       WithdrawOnThread(registry, worker);
       WithdrawOnThread(registry, worker);
       EXPECT_EQ(registry.Inspect().exitedCount, 1u) << "one entry, marked once";
       worker.End();
       // Two more threads that withdraw themselves make the sweep run.
       for (int i = 0; i < 2; ++i) {
         Worker other;
         ASSERT_TRUE(RegisterOnThread(registry, other));
         WithdrawOnThread(registry, other);
         other.End();
       }
       registry.Cleanup();
     }},
    {"withdrawn from another thread after the last Cleanup, without the idle event", false,
     [](ThreadRegistry& registry, Worker& worker) {
       registry.Startup();
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       worker.End();
       registry.Cleanup();  // waits for the thread only
       EXPECT_TRUE(registry.Holds(worker.handle())) << "its registration is still pending";
       EXPECT_EQ(registry.Inspect().registeredCount, 1u);
       ReturnsInTime([&] { registry.Unregister(worker.handle(), worker.id()); });
       EXPECT_FALSE(registry.Holds(worker.handle()));
     }},
    {"registered twice, withdrawn on both sides of the last Cleanup, without the idle event",
     false,
     [](ThreadRegistry& registry, Worker& worker) {
       registry.Startup();
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       worker.End();
       registry.Unregister(worker.handle(), worker.id());
       registry.Cleanup();
       ReturnsInTime([&] { registry.Unregister(worker.handle(), worker.id()); });
     }},
    {"withdrawn again from another thread while the last Cleanup waits for the thread", true,
     [](ThreadRegistry& registry, Worker& worker) {
       registry.Startup();
       ASSERT_TRUE(RegisterOnThread(registry, worker));
       WithdrawOnThread(registry, worker);
       Pending again([&] { registry.Unregister(worker.handle(), worker.id()); });
       Pending cleanup([&] { registry.Cleanup(); });
       EXPECT_TRUE(again.Blocks());
       EXPECT_TRUE(cleanup.Blocks());
       worker.End();
       cleanup.Finish();
       again.Finish();
     }},
};

TEST_F(ThreadRegistryInternalTest, SharedHandlesStayOpenWhileInUseAndCloseOnce) {
  for (const SharedHandleCase& c : kSharedHandleCases) {
    SCOPED_TRACE(c.name);
    ThreadHandleCensus before = qvd::platform::CountThreadHandlesForTests();
    {
      std::unique_ptr<ThreadRegistry> registry =
          c.idleEvent ? std::make_unique<ThreadRegistry>()
                      : std::make_unique<ThreadRegistry>(ThreadRegistry::WithoutIdleEvent{});
      Worker worker;
      ReturnsInTime([&] { c.act(*registry, worker); });
      ThreadRegistry::Snapshot state = registry->Inspect();
      EXPECT_TRUE(state.closed);
      EXPECT_EQ(state.registeredCount, 0u);
      EXPECT_EQ(state.exitedCount, 0u);
      EXPECT_EQ(state.entries, 0u);
    }
    ThreadHandleCensus after = qvd::platform::CountThreadHandlesForTests();
    EXPECT_EQ(after.opened - before.opened, after.closed - before.closed)
        << "every handle the case made was closed";
    EXPECT_EQ(after.stray, before.stray) << "no handle was closed twice";
    EXPECT_EQ(after.strayWaits, before.strayWaits) << "no wait on a closed handle";
  }
}

TEST_F(ThreadRegistryInternalTest, UnmatchedWithdrawalsChangeNothing) {
  // Refused registrations withdrawn by the thread and from another thread,
  // while closed and while open.
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    std::uint64_t closedBefore = Closed();
    Worker worker;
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
  registry_.Startup();
  ThreadRegistry::Snapshot state = registry_.Inspect();
  EXPECT_FALSE(state.closed);
  EXPECT_EQ(state.entries, 0u);
  EXPECT_EQ(state.exitedCount, 0u);
  EXPECT_EQ(state.registeredCount, 0u);
  registry_.Cleanup();
}

TEST_F(ThreadRegistryInternalTest, WithoutTheIdleEventCleanupStillWaitsForEveryThread) {
  ThreadRegistry registry{ThreadRegistry::WithoutIdleEvent{}};
  EXPECT_FALSE(registry.Inspect().idleSignalled);
  registry.Startup();
  Worker worker;
  ASSERT_TRUE(RegisterOnThread(registry, worker));
  WithdrawOnThread(registry, worker);
  Pending cleanup([&] { registry.Cleanup(); });
  EXPECT_TRUE(cleanup.Blocks());
  worker.End();
  cleanup.Finish();
  EXPECT_EQ(Closed(), 1u);
}

TEST_F(ThreadRegistryInternalTest, RefusesARegistrationWhenTheTableCannotGrow) {
  registry_.Startup();
  Worker worker;
  qvd::FailAllocationAfter(1);
  bool accepted = RegisterSelf(worker);
  qvd::FailAllocationAfter(0);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(registry_.Inspect().registeredCount, 0u);
  worker.End();
  ReturnsInTime([&] { registry_.Cleanup(); });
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
    ThreadRegistryInternalTest::SetUp();
    handle_backend::Use(GetParam());
  }
  void TearDown() override {
    ThreadRegistryInternalTest::TearDown();
    handle_backend::Use(false);
  }
};

TEST_P(ThreadRegistryStressTest, EveryAcceptedHandleIsClosedOnce) {
  constexpr int kRounds = 50;
  constexpr int kWorkers = 64;
  constexpr int kWithdrawers = 8;
  constexpr int kStarters = 3;
  std::atomic<int> accepted{0};
  std::atomic<int> refused{0};

  for (int round = 0; round < kRounds; ++round) {
    ReturnsInTime([&] {
      struct Slot {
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
          if (w % 2 == 0) {
            registry_.Unregister(slot.handle, slot.id);
            if (!slot.accepted) qvd::platform::CloseThread(slot.handle);
          }
          slot.published.set_value();
        });
      }
      std::vector<std::thread> withdrawers;
      for (int d = 0; d < kWithdrawers; ++d) {
        withdrawers.emplace_back([&, d] {
          for (int w = 1 + 2 * d; w < kWorkers; w += 2 * kWithdrawers) {
            Slot& slot = slots[w];
            slot.published.get_future().wait();
            registry_.Unregister(slot.handle, slot.id);  // waits for the end
            if (!slot.accepted) qvd::platform::CloseThread(slot.handle);
          }
        });
      }
      for (std::thread& thread : workers) thread.join();
      for (std::thread& thread : withdrawers) thread.join();
      workersDone.store(true);
      for (std::thread& thread : starters) thread.join();
    });
    ThreadRegistry::Snapshot state = registry_.Inspect();
    ASSERT_TRUE(state.closed);
    ASSERT_EQ(state.registeredCount, 0u);
    ASSERT_EQ(state.entries, 0u);
  }
  EXPECT_GT(accepted.load(), 0) << "the registry was open for some registrations";
  RecordProperty("accepted", accepted.load());
  RecordProperty("refused", refused.load());
}

INSTANTIATE_TEST_SUITE_P(Backends, ThreadRegistryStressTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ExitNotifier" : "Preferred";
                         });

// Rounds of 128 workers whose handles are shared between registrations and
// withdrawals, while other threads open and close the registry, with and
// without the idle event (without it, withdrawals may come after the last
// Cleanup has closed the handle). Kinds of worker: 0 registers once and
// withdraws itself; 1 registers once and is withdrawn by another thread; 2
// registers twice, withdraws itself once and is withdrawn once by another
// thread; 3 registers twice and is withdrawn by two other threads, which may
// wait on the handle at once. A handle is withdrawn as many times as its
// registrations were accepted, or once when none was; then it stays the
// caller's, who closes it after that withdrawal. Afterwards every handle was
// closed exactly once and no call hung.
struct SharingParam {
  bool notifier;   // the exit-notifier handles rather than the preferred ones
  bool idleEvent;  // false: the registry's idle event is absent
};

class ThreadRegistrySharingStressTest : public ThreadRegistryInternalTest,
                                        public testing::WithParamInterface<SharingParam> {
 protected:
  void SetUp() override {
    ThreadRegistryInternalTest::SetUp();
    handle_backend::Use(GetParam().notifier);
  }
  void TearDown() override {
    ThreadRegistryInternalTest::TearDown();
    handle_backend::Use(false);
  }
};

TEST_P(ThreadRegistrySharingStressTest, SharedHandlesAreClosedOnce) {
  // Valgrind runs one thread at a time, so further rounds there only repeat
  // the paths that memcheck has seen in the first.
  const int kRounds = handle_backend::UnderValgrind() ? 1 : 10;
  constexpr int kWorkers = 128;
  constexpr int kWithdrawers = 16;
  constexpr int kStarters = 3;
  constexpr int kKinds = 4;
  std::unique_ptr<ThreadRegistry> registry =
      GetParam().idleEvent ? std::make_unique<ThreadRegistry>()
                           : std::make_unique<ThreadRegistry>(ThreadRegistry::WithoutIdleEvent{});
  int twiceAccepted = 0;

  for (int round = 0; round < kRounds; ++round) {
    struct Slot {
      std::promise<void> publish;
      std::shared_future<void> published = publish.get_future().share();
      qvd::platform::ThreadHandle handle = nullptr;
      std::uint32_t id = 0;
      int accepted = 0;  // registrations accepted
    };
    std::vector<Slot> slots(kWorkers);
    ReturnsInTime([&] {
      std::atomic<bool> workersDone{false};
      std::vector<std::thread> starters;
      for (int s = 0; s < kStarters; ++s) {
        starters.emplace_back([&] {
          do {
            registry->Startup();
            std::this_thread::yield();
            registry->Cleanup();
          } while (!workersDone.load());
        });
      }
      std::vector<std::thread> workers;
      for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
          Slot& slot = slots[w];
          const int kind = w % kKinds;
          slot.handle = qvd::platform::OpenCurrentThread();
          slot.id = qvd::platform::CurrentThreadId();
          for (int r = 0; r < (kind >= 2 ? 2 : 1); ++r) {
            if (registry->Register(slot.handle)) ++slot.accepted;
          }
          if (kind == 0 || kind == 2) {
            registry->Unregister(slot.handle, slot.id);
            if (slot.accepted == 0) qvd::platform::CloseThread(slot.handle);
          }
          slot.publish.set_value();
        });
      }
      std::vector<std::thread> withdrawers;
      for (int d = 0; d < kWithdrawers; ++d) {
        withdrawers.emplace_back([&, d] {
          for (int w = 0; w < kWorkers; ++w) {
            const int kind = w % kKinds;
            const bool first = kind != 0 && w % kWithdrawers == d;
            const bool second = kind == 3 && (w + 1) % kWithdrawers == d;
            if (!first && !second) continue;
            Slot& slot = slots[w];
            slot.published.wait();
            bool withdraw = false;
            if (kind == 1) withdraw = true;
            if (kind == 2) withdraw = slot.accepted == 2;
            if (kind == 3) withdraw = first ? true : slot.accepted == 2;
            if (!withdraw) continue;
            registry->Unregister(slot.handle, slot.id);  // waits for the end
            if (slot.accepted == 0) qvd::platform::CloseThread(slot.handle);
          }
        });
      }
      for (std::thread& thread : workers) thread.join();
      for (std::thread& thread : withdrawers) thread.join();
      workersDone.store(true);
      for (std::thread& thread : starters) thread.join();
    });
    for (const Slot& slot : slots) twiceAccepted += slot.accepted == 2 ? 1 : 0;
    ThreadRegistry::Snapshot state = registry->Inspect();
    ASSERT_TRUE(state.closed);
    ASSERT_EQ(state.registeredCount, 0u);
    ASSERT_EQ(state.exitedCount, 0u);
    ASSERT_EQ(state.entries, 0u);
  }
  // That the stress met its case depends on the interleaving; valgrind runs
  // one thread at a time and may never give it.
  if (!handle_backend::UnderValgrind()) {
    EXPECT_GT(twiceAccepted, 0) << "some handles were held twice";
  }
  RecordProperty("twiceAccepted", twiceAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ThreadRegistrySharingStressTest,
    testing::Values(SharingParam{false, true}, SharingParam{true, true},
                    SharingParam{false, false}, SharingParam{true, false}),
    [](const testing::TestParamInfo<SharingParam>& info) {
      return std::string(info.param.notifier ? "ExitNotifier" : "Preferred") +
             (info.param.idleEvent ? "" : "WithoutIdleEvent");
    });

}  // namespace
