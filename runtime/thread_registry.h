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
//
// Handle lifetime: a handle stays open while the registry owns it or while
// a call waits on it outside the registry lock. A call about to wait on a
// handle the table holds first pins it under the lock and unpins it under
// the lock afterwards; whoever leaves a handle neither owned nor pinned
// closes it and removes its entry. The registry gives its own reference up
// only when no registration of the handle is pending and its thread has been
// seen to end: at a withdrawal from another thread (after its wait), in a
// sweep, or in the last Cleanup (after its wait). So no call waits on a
// handle the registry has closed, and while a registration is pending the
// handle's value cannot be reused by a new handle. A handle the table does
// not hold is the caller's: a withdrawal waits on it as given.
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
  // Without the idle event a handle whose registration is still pending
  // stays open (and in the table) until that registration is withdrawn; a
  // handle another call is waiting on is closed when that wait is over.
  void Cleanup();
  // Takes ownership of `handle` while the registry is Open and returns true;
  // otherwise (or when the table cannot grow) returns false and the handle
  // stays the caller's. A handle registered twice has one entry and counts
  // twice.
  bool Register(ThreadHandle handle);
  // Withdraws the thread `handle` stands for; `threadId` is that thread's
  // identifier. From another thread the call first waits for the thread to
  // end, then removes the entry and closes the handle when no other
  // registration of it is pending; the thread itself only marks its entry
  // (while Open), and a sweep or the last Cleanup closes the handle once the
  // thread has ended and nothing of it is pending. Counts down only a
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
  // One handle of the table; an entry exists exactly while the registry
  // keeps its handle open. `owned`: the registry's own reference, kept while
  // a registration is pending and until the thread has been seen to end.
  // `pins`: calls waiting on the handle outside the registry lock. `exited`:
  // the thread withdrew itself while Open (counted once in the exited count).
  // `pending`: accepted registrations not yet withdrawn; never above 0 unless
  // owned.
  struct Entry {
    bool owned = false;
    bool exited = false;
    std::uint32_t pins = 0;
    std::uint32_t pending = 0;
  };
  using Key = std::uintptr_t;  // handles ordered as unsigned numbers
  using Table = std::map<Key, Entry, std::less<Key>, RegistryAllocator<std::pair<const Key, Entry>>>;

  static Key KeyOf(ThreadHandle handle) { return reinterpret_cast<Key>(handle); }
  static ThreadHandle HandleOf(Key key) { return reinterpret_cast<ThreadHandle>(key); }

  // Closes the handles of marked entries whose threads have ended and that
  // have no registration pending, when the marked entries outnumber the
  // registered threads. Under the registry lock.
  void Sweep();
  // Gives up the registry's own reference to the entry's handle and its
  // mark. Under the registry lock; Settle then closes it when nobody waits.
  void Disown(Entry& entry);
  // Closes the handle and removes the entry when it is neither owned nor
  // pinned. Under the registry lock; `entry` may be gone afterwards.
  void Settle(Table::iterator entry);
  // Pins the handle for a wait outside the lock when the table holds it;
  // returns false (nothing pinned) when the handle is not the registry's.
  bool PinForWait(Key key);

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
