#include "runtime/thread_registry.h"

#include "qvdynamic/threads.h"

namespace qvd {

ThreadRegistry::ThreadRegistry() { idle_.Create(true); }

#if defined(QVD_TEST_HOOKS)
ThreadRegistry::ThreadRegistry(WithoutIdleEvent) {}
#endif

ThreadRegistry::~ThreadRegistry() {
  // The members then go in reverse order: the table (its handles are left as
  // they are), the registry lock, the start lock.
  idle_.Close();
}

void ThreadRegistry::Startup() {
  platform::MutexLock start(startLock_);
  if (startCount_ == 0) {
    platform::MutexLock registry(registryLock_);
    closed_ = false;
  }
  startCount_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(startCount_) + 1u);
}

void ThreadRegistry::Cleanup() {
  platform::MutexLock start(startLock_);
  startCount_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(startCount_) - 1u);
  if (startCount_ != 0) return;
  {
    platform::MutexLock registry(registryLock_);
    closed_ = true;
  }
  // From here on no entry is added; withdrawals only count down, pin, and
  // close a handle this call has already waited for.
  if (idle_.IsPresent()) idle_.Wait();
  // In ascending key order: pin each owned handle, wait for its thread
  // without the lock, then give the registry's reference up unless a
  // registration of it is still pending (possible only without the idle
  // event; its withdrawal then closes the handle).
  Key from = 0;
  for (;;) {
    Key key;
    {
      platform::MutexLock registry(registryLock_);
      auto entry = table_.lower_bound(from);
      while (entry != table_.end() && !entry->second.owned) ++entry;
      if (entry == table_.end()) break;
      key = entry->first;
      ++entry->second.pins;
    }
    platform::WaitThread(HandleOf(key), false);
    {
      platform::MutexLock registry(registryLock_);
      auto entry = table_.find(key);  // pinned: still there
      Entry& e = entry->second;
      --e.pins;
      if (e.exited) {
        e.exited = false;
        --exitedCount_;
      }
      if (e.owned && e.pending == 0) Disown(e);
      Settle(entry);
    }
    if (key == static_cast<Key>(-1)) break;
    from = key + 1;
  }
  platform::MutexLock registry(registryLock_);
  exitedCount_ = 0;
}

bool ThreadRegistry::Register(ThreadHandle handle) {
  platform::MutexLock registry(registryLock_);
  if (closed_) return false;
  Table::iterator entry;
  try {
    entry = table_.try_emplace(KeyOf(handle)).first;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A handle already owned keeps its entry as it is; one that only a waiting
  // withdrawal still keeps open becomes the registry's again.
  if (!entry->second.owned) {
    entry->second.owned = true;
    entry->second.exited = false;
  }
  ++entry->second.pending;
  ++registeredCount_;
  if (idle_.IsPresent()) idle_.Reset();
  return true;
}

bool ThreadRegistry::PinForWait(Key key) {
  platform::MutexLock registry(registryLock_);
  auto entry = table_.find(key);
  if (entry == table_.end()) return false;
  ++entry->second.pins;
  return true;
}

void ThreadRegistry::Unregister(ThreadHandle handle, std::uint32_t threadId) {
  // A thread cannot wait for its own end; any other caller waits first,
  // outside the lock, so that waiting for one thread blocks no other. A
  // handle the table holds is pinned through the wait, so that no other
  // call closes it meanwhile; one it does not hold is the caller's.
  const bool self = threadId == platform::CurrentThreadId();
  bool pinned = false;
  if (!self) {
    pinned = PinForWait(KeyOf(handle));
    platform::WaitThread(handle, false);
  }

  platform::MutexLock registry(registryLock_);
  auto entry = table_.find(KeyOf(handle));
  if (entry == table_.end()) return;  // not pinned, or it would be there
  Entry& e = entry->second;
  if (pinned) --e.pins;
  // Only a withdrawal that matches a pending registration counts: one that
  // was refused or repeats an earlier one must not take the count below the
  // registrations it stands for (the idle event would never be signalled).
  if (e.pending == 0) {
    Settle(entry);  // closes the handle when this was its last use
    return;
  }
  --e.pending;
  if (self) {
    if (!closed_ && e.owned && !e.exited) {
      e.exited = true;
      ++exitedCount_;
    }
  } else if (e.pending == 0 && e.owned) {
    // The thread has ended (the wait above) and nothing of it is pending.
    Disown(e);
  }
  Settle(entry);  // `entry` may be gone from here on
  if (!closed_) Sweep();
  if (--registeredCount_ == 0 && idle_.IsPresent()) idle_.Set();
}

void ThreadRegistry::Sweep() {
  // The registered count still includes the thread now withdrawing.
  if (exitedCount_ <= registeredCount_) return;
  for (auto entry = table_.begin(); entry != table_.end();) {
    auto next = std::next(entry);
    Entry& e = entry->second;
    if (e.owned && e.exited && e.pending == 0 &&
        platform::WaitThread(HandleOf(entry->first), true) != platform::WaitResult::TimedOut) {
      Disown(e);
      Settle(entry);
    }
    entry = next;
  }
}

void ThreadRegistry::Disown(Entry& entry) {
  entry.owned = false;
  if (entry.exited) {
    entry.exited = false;
    --exitedCount_;
  }
}

void ThreadRegistry::Settle(Table::iterator entry) {
  if (entry->second.owned || entry->second.pins != 0) return;
  platform::CloseThread(HandleOf(entry->first));
  table_.erase(entry);
}

#if defined(QVD_TEST_HOOKS)
ThreadRegistry::Snapshot ThreadRegistry::Inspect() {
  platform::MutexLock registry(registryLock_);
  Snapshot snapshot{};
  snapshot.registeredCount = registeredCount_;
  snapshot.exitedCount = exitedCount_;
  snapshot.closed = closed_;
  snapshot.idleSignalled = idle_.IsPresent() && idle_.IsSignalled();
  for (const auto& [key, entry] : table_) {
    if (!entry.owned) continue;
    ++snapshot.entries;
    if (entry.exited) ++snapshot.marked;
  }
  return snapshot;
}

bool ThreadRegistry::Holds(ThreadHandle handle, bool* marked) {
  platform::MutexLock registry(registryLock_);
  auto entry = table_.find(KeyOf(handle));
  if (entry == table_.end() || !entry->second.owned) return false;
  if (marked != nullptr) *marked = entry->second.exited;
  return true;
}
#endif

}  // namespace qvd

// ---- Exported functions -----------------------------------------------------

QVD_EXTERN_C_BEGIN

void ThreadStartup(void) { qvd::TheThreadRegistry().Startup(); }

void ThreadCleanup(void) { qvd::TheThreadRegistry().Cleanup(); }

void RegisterThreadHandle(QvdThreadHandle handle) {
  if (handle == nullptr) return;
  qvd::TheThreadRegistry().Register(handle);
}

void UnregisterThreadHandle(QvdThreadHandle handle, uint32_t threadId) {
  if (handle == nullptr) return;
  qvd::TheThreadRegistry().Unregister(handle, threadId);
}

QvdThreadHandle OpenCurrentThreadHandle(void) { return qvd::platform::OpenCurrentThread(); }

void CloseThreadHandle(QvdThreadHandle handle) { qvd::platform::CloseThread(handle); }

uint32_t CurrentThreadId(void) { return qvd::platform::CurrentThreadId(); }

QVD_EXTERN_C_END
