#include "runtime/thread_registry.h"

#include "qvdynamic/threads.h"
#include "runtime/module.h"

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
  // From here on no other call adds, removes or closes an entry: withdrawals
  // only count down their pending registrations, so the table can be walked
  // without the registry lock while the waits let them go on.
  if (idle_.IsPresent()) idle_.Wait();
  for (const auto& [key, entry] : table_) {
    if (!entry.held) continue;
    platform::WaitThread(HandleOf(key), false);
    platform::CloseThread(HandleOf(key));
  }
  // Registrations still pending (possible only without the idle event) keep
  // their entries, holding no handle, so that their withdrawals count down.
  platform::MutexLock registry(registryLock_);
  for (auto entry = table_.begin(); entry != table_.end();) {
    auto next = std::next(entry);
    entry->second.held = false;
    entry->second.exited = false;
    EraseIfSpent(entry);
    entry = next;
  }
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
  // A handle already held keeps its entry as it is.
  if (!entry->second.held) {
    entry->second.held = true;
    entry->second.exited = false;
  }
  ++entry->second.pending;
  ++registeredCount_;
  if (idle_.IsPresent()) idle_.Reset();
  return true;
}

void ThreadRegistry::Unregister(ThreadHandle handle, std::uint32_t threadId) {
  // A thread cannot wait for its own end; any other caller waits first,
  // outside the lock, so that waiting for one thread blocks no other.
  const bool self = threadId == platform::CurrentThreadId();
  if (!self) platform::WaitThread(handle, false);

  platform::MutexLock registry(registryLock_);
  auto entry = table_.find(KeyOf(handle));
  // Only a withdrawal that matches a pending registration counts: one that
  // was refused or repeats an earlier one must not take the count below the
  // registrations it stands for (the idle event would never be signalled).
  if (entry == table_.end() || entry->second.pending == 0) return;
  --entry->second.pending;
  if (!closed_) {
    if (self) {
      if (entry->second.held) {
        entry->second.exited = true;
        ++exitedCount_;
      }
    } else {
      if (entry->second.held) platform::CloseThread(handle);
      entry->second.held = false;
      entry->second.exited = false;
      EraseIfSpent(entry);
    }
    Sweep();  // `entry` may be gone from here on
  }
  // While Closed or Closing the table is the last Cleanup's; only the count
  // changes.
  if (--registeredCount_ == 0 && idle_.IsPresent()) idle_.Set();
}

void ThreadRegistry::Sweep() {
  // The registered count still includes the thread now withdrawing.
  if (exitedCount_ <= registeredCount_) return;
  for (auto entry = table_.begin(); entry != table_.end();) {
    auto next = std::next(entry);
    if (entry->second.held && entry->second.exited &&
        platform::WaitThread(HandleOf(entry->first), true) != platform::WaitResult::TimedOut) {
      platform::CloseThread(HandleOf(entry->first));
      entry->second.held = false;
      entry->second.exited = false;
      --exitedCount_;
      EraseIfSpent(entry);
    }
    entry = next;
  }
}

void ThreadRegistry::EraseIfSpent(Table::iterator entry) {
  if (!entry->second.held && entry->second.pending == 0) table_.erase(entry);
}

ThreadRegistry::Snapshot ThreadRegistry::Inspect() {
  platform::MutexLock registry(registryLock_);
  Snapshot snapshot{};
  snapshot.registeredCount = registeredCount_;
  snapshot.exitedCount = exitedCount_;
  snapshot.closed = closed_;
  snapshot.idleSignalled = idle_.IsPresent() && idle_.IsSignalled();
  for (const auto& [key, entry] : table_) {
    if (!entry.held) continue;
    ++snapshot.entries;
    if (entry.exited) ++snapshot.marked;
  }
  return snapshot;
}

bool ThreadRegistry::Holds(ThreadHandle handle, bool* marked) {
  platform::MutexLock registry(registryLock_);
  auto entry = table_.find(KeyOf(handle));
  if (entry == table_.end() || !entry->second.held) return false;
  if (marked != nullptr) *marked = entry->second.exited;
  return true;
}

}  // namespace qvd

// ---- Exported functions -----------------------------------------------------

QVD_EXTERN_C_BEGIN

void ThreadStartup(void) { qvd::g_module->threadRegistry.Startup(); }

void ThreadCleanup(void) { qvd::g_module->threadRegistry.Cleanup(); }

void RegisterThreadHandle(QvdThreadHandle handle) {
  qvd::g_module->threadRegistry.Register(handle);
}

void UnregisterThreadHandle(QvdThreadHandle handle, uint32_t threadId) {
  qvd::g_module->threadRegistry.Unregister(handle, threadId);
}

QvdThreadHandle OpenCurrentThreadHandle(void) { return qvd::platform::OpenCurrentThread(); }

void CloseThreadHandle(QvdThreadHandle handle) { qvd::platform::CloseThread(handle); }

uint32_t CurrentThreadId(void) { return qvd::platform::CurrentThreadId(); }

QVD_EXTERN_C_END
