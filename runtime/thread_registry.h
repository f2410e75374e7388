// The thread-handle registry: worker threads hand their thread handles to it
// while they run, and the last ThreadCleanup of the process waits until every
// registered thread has withdrawn and ended and closes every handle it holds.
// One registry lives in the Module; the exported functions of
// include/qvdynamic/threads.h call it.
//
// States: Closed (at creation, and after the last Cleanup), Open (from the
// first Startup), Closing (while the last Cleanup waits). Registrations are
// accepted only while Open.
//
// Locks: the start lock serialises Startup and Cleanup and is held through
// the waits of the last Cleanup; the registry lock guards the table, the
// closed flag, the registered and exited counts and the idle event. The start
// lock is always taken first; the registry lock is never held while a call
// waits for a thread or for the event, so one wait never blocks the others.
#ifndef QVDYNAMIC_RUNTIME_THREAD_REGISTRY_H
#define QVDYNAMIC_RUNTIME_THREAD_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>

#include "runtime/alloc.h"
#include "runtime/platform.h"

namespace qvd {

// An allocator for the registry's table that goes through Allocate, so that
// the test build can make it fail. Throws std::bad_alloc when the heap has
// no block; the registry catches it.
template <class T>
struct RegistryAllocator {
  using value_type = T;
  RegistryAllocator() = default;
  template <class U>
  RegistryAllocator(const RegistryAllocator<U>&) {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = Allocate(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { Deallocate(block); }
  template <class U>
  bool operator==(const RegistryAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const RegistryAllocator<U>&) const { return false; }
};

class ThreadRegistry {
 public:
  using ThreadHandle = platform::ThreadHandle;

  // Creates the locks, the empty table and the idle event (signalled), in
  // that order, Closed. When the event cannot be made it stays absent and
  // every step on it is skipped.
  ThreadRegistry();
  // Closes the idle event, then releases the table without waiting for or
  // closing the handles left in it, then the locks.
  ~ThreadRegistry();
  ThreadRegistry(const ThreadRegistry&) = delete;
  ThreadRegistry& operator=(const ThreadRegistry&) = delete;

  // Opens the registry when the start count is 0; counts one use more.
  void Startup();
  // Counts one use less. The call that brings the count to 0 closes the
  // registry, waits until the registered count is 0 (the idle event), then
  // waits for the thread of every handle in the table, closes the handles
  // and empties the table. Other Startup and Cleanup calls wait meanwhile.
  void Cleanup();
  // Takes ownership of `handle` while the registry is Open and returns true;
  // otherwise (or when the table cannot grow) returns false and the handle
  // stays the caller's. A handle registered twice has one entry and counts
  // twice.
  bool Register(ThreadHandle handle);
  // Withdraws the thread `handle` stands for; `threadId` is that thread's
  // identifier. From another thread the call first waits for the thread to
  // end, then (while Open) removes the entry and closes the handle; the
  // thread itself only marks its entry, and a sweep or the last Cleanup
  // closes the handle once the thread has ended. Counts down only a
  // withdrawal that matches an accepted registration not yet withdrawn (a
  // handle registered twice may be withdrawn twice); any other withdrawal
  // changes nothing once its wait is over.
  void Unregister(ThreadHandle handle, std::uint32_t threadId);

  // The state as tests look at it, read under the registry lock.
  struct Snapshot {
    std::uint32_t registeredCount;
    std::uint32_t exitedCount;
    bool closed;
    bool idleSignalled;      // false as well when the event is absent
    std::size_t entries;     // handles the table holds
    std::size_t marked;      // of those, marked exited
  };
  Snapshot Inspect();
  // Whether the table holds `handle` (not closed yet), and its mark.
  bool Holds(ThreadHandle handle, bool* marked = nullptr);

#if defined(QVD_TEST_HOOKS)
  // A registry whose idle event is absent, as when its creation failed.
  struct WithoutIdleEvent {};
  explicit ThreadRegistry(WithoutIdleEvent);
#endif

 private:
  // One handle value of the table. `held`: the registry owns an open handle
  // of this value. `pending`: accepted registrations of this value not yet
  // withdrawn. An entry that holds no handle stays only while registrations
  // of its value are pending (after misuse: a handle registered twice whose
  // handle was closed at the first withdrawal), so that their withdrawals
  // still count down.
  struct Entry {
    bool held = false;
    bool exited = false;
    std::uint32_t pending = 0;
  };
  using Key = std::uintptr_t;  // handles ordered as unsigned numbers
  using Table = std::map<Key, Entry, std::less<Key>, RegistryAllocator<std::pair<const Key, Entry>>>;

  static Key KeyOf(ThreadHandle handle) { return reinterpret_cast<Key>(handle); }
  static ThreadHandle HandleOf(Key key) { return reinterpret_cast<ThreadHandle>(key); }

  // Closes the handles of marked entries whose threads have ended, when the
  // marked entries outnumber the registered threads. Under the registry lock.
  void Sweep();
  // Removes an entry that holds no handle and has nothing pending.
  void EraseIfSpent(Table::iterator entry);

  platform::Mutex startLock_;
  platform::Mutex registryLock_;
  Table table_;
  platform::Event idle_;
  bool closed_ = true;
  // The start count wraps at 32 bits (unmatched Cleanup calls take it below
  // 0, and Startup then only raises it).
  std::int32_t startCount_ = 0;
  // Equal to the sum of the entries' pending registrations: never below 0.
  std::uint32_t registeredCount_ = 0;
  std::uint32_t exitedCount_ = 0;
};

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_THREAD_REGISTRY_H
