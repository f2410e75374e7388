// The platform layer: the few operating-system services the library needs,
// behind one small interface. platform_posix.cpp and platform_win32.cpp
// implement it; no other file of the library includes a platform header.
#ifndef QVDYNAMIC_RUNTIME_PLATFORM_H
#define QVDYNAMIC_RUNTIME_PLATFORM_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qvd::platform {

// A process-wide mutual-exclusion lock (a critical section on Windows).
// Not recursive. Created unlocked.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();

 private:
  static constexpr std::size_t kStorageSize = 64;
  alignas(8) unsigned char storage_[kStorageSize];
};

// Holds a Mutex for the life of a scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A small lock for critical sections of a few instructions, such as one
// change of a reference count. A free lock is taken by one compare-and-swap
// and given back by one exchange, both inline; a thread that finds it taken
// spins briefly, then sleeps until the holder wakes it (a futex on Linux, a
// semaphore on Windows). Not recursive. Created unlocked.
class QuickLock {
 public:
  // Opens the primitive that sleepers wait on; closes it again.
  QuickLock() { OpenSleepers(); }
  ~QuickLock() { CloseSleepers(); }
  // A lock for static storage: constant-initialised, without the primitive
  // until its owner calls OpenSleepers. A contended taker of a lock without
  // it yields its time slice instead of sleeping.
  struct Unopened {};
  constexpr explicit QuickLock(Unopened) noexcept {}
  QuickLock(const QuickLock&) = delete;
  QuickLock& operator=(const QuickLock&) = delete;

  void Lock() {
    std::uint32_t expected = kFree;
    if (!state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      LockContended();
    }
  }
  void Unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kSleepers) WakeOne();
  }

  // Makes the primitive that sleepers wait on (a semaphore on Windows;
  // nothing where the lock's word is the primitive). When it cannot be made
  // the lock works without it. Calls while it is open change nothing.
  void OpenSleepers();
  // Closes that primitive; the lock goes on working without it. Only while
  // no thread sleeps on the lock.
  void CloseSleepers();

 private:
  // kSleepers: taken, and a thread may be asleep waiting for it.
  static constexpr std::uint32_t kFree = 0, kLocked = 1, kSleepers = 2;

  // Spins briefly, then sleeps until the lock is taken (runtime/quick_lock.cpp).
  void LockContended();
  // One pause of a spinning taker (the processor's spin-wait hint).
  static void SpinPause();
  // Sleeps while the state is kSleepers (or until woken, or spuriously).
  void Sleep();
  // Wakes one sleeper, if any.
  void WakeOne();

  std::atomic<std::uint32_t> state_{kFree};
#if defined(_WIN32)
  void* sleepers_ = nullptr;  // the semaphore that sleepers wait on
#endif
};

// Holds a QuickLock for the life of a scope.
class QuickLockHold {
 public:
  explicit QuickLockHold(QuickLock& lock) : lock_(lock) { lock_.Lock(); }
  ~QuickLockHold() { lock_.Unlock(); }
  QuickLockHold(const QuickLockHold&) = delete;
  QuickLockHold& operator=(const QuickLockHold&) = delete;

 private:
  QuickLock& lock_;
};

// A manual-reset event: once set it stays signalled, releasing every waiter,
// until it is reset. Creation can fail; an event that failed is absent and
// every operation on it must be skipped by its owner.
class Event {
 public:
  // Creates the event, signalled or not. Returns false when it failed.
  bool Create(bool signalled);
  // Destroys a created event. Harmless on an absent one.
  void Close();
  bool IsPresent() const { return present_; }

  void Set();
  void Reset();
  // Waits, without a time limit, until the event is signalled.
  void Wait();
  // Whether the event is signalled now.
  bool IsSignalled();

 private:
  static constexpr std::size_t kStorageSize = 128;
  alignas(8) unsigned char storage_[kStorageSize];
  bool present_ = false;
};

// A thread handle as the host holds it (a Win32 HANDLE; on POSIX a handle
// made by OpenCurrentThread). It can be waited on any number of times, by any
// thread, until it is closed.
using ThreadHandle = void*;

enum class WaitResult { Ended, TimedOut, Failed };

// A new handle for the calling thread, or null when it cannot be made.
ThreadHandle OpenCurrentThread();
// Waits until the thread has ended. With `poll` the wait has a time limit of
// 0 and tells a running thread (TimedOut) from an ended one.
WaitResult WaitThread(ThreadHandle handle, bool poll);
// Releases the handle. Null is accepted.
void CloseThread(ThreadHandle handle);
// The calling thread's identifier, unique among running threads.
std::uint32_t CurrentThreadId();

#if defined(QVD_TEST_HOOKS)
// Makes OpenCurrentThread use its portable fall-back even where the system
// offers a better way, so that tests can prove both. Test builds only; a
// no-op where there is no choice.
void ForceThreadExitNotifierForTests(bool force);

// The handles made by OpenCurrentThread and released by CloseThread since the
// process started, so that tests can prove every handle is closed exactly
// once and never used after. Closing a handle that is not open (closed
// already, or never made here) counts as stray and releases nothing; waiting
// on one counts as a stray wait and fails at once without touching it. Test
// builds only.
struct ThreadHandleCensus {
  std::uint64_t opened = 0;
  std::uint64_t closed = 0;
  std::uint64_t stray = 0;
  std::uint64_t strayWaits = 0;
};
ThreadHandleCensus CountThreadHandlesForTests();
#endif

// The calendar year of the local date.
int LocalYear();

// The C runtime's process locale, for the case folding of text/case_fold.h.
// An identity of the letter-case data of the process locale's LC_CTYPE now,
// read without the memory that another thread's setlocale may free (the
// locale's name): two reads give the same number when the process locale's
// case data are the same, and a number once given names those data for the
// life of the process. False where the C runtime offers no such identity.
bool ProcessCaseIdentity(std::uint64_t* identity) noexcept;
// Puts the calling thread under the process locale until LeaveProcessLocale
// is called with what this returned, so that the C runtime's case functions
// fold by the process locale there (a thread's own locale, set with
// uselocale, is set aside for that time, and tables the C runtime caches per
// thread are brought up to date). Calls nest.
void* EnterProcessLocale() noexcept;
void LeaveProcessLocale(void* previous) noexcept;

// The calling thread under a copy of the process locale as it is when Enter
// is called, for as long as the object lives: the C runtime's case
// functions fold by that copy however the process locale changes meanwhile.
class ProcessLocaleCopy {
 public:
  ProcessLocaleCopy() = default;
  ~ProcessLocaleCopy();
  ProcessLocaleCopy(const ProcessLocaleCopy&) = delete;
  ProcessLocaleCopy& operator=(const ProcessLocaleCopy&) = delete;
  // Makes the copy and puts the thread under it; gives the identity of the
  // copy's case data, as ProcessCaseIdentity gives it. False, with nothing
  // changed, when no copy can be made.
  bool Enter(std::uint64_t* identity) noexcept;

 private:
  void* previous_ = nullptr;
  void* copy_ = nullptr;
  bool entered_ = false;
};

// Writes a NUL-terminated text to the debug channel, or in test builds to
// the hook when one is set (runtime/debug_output.cpp).
void DebugOutput(const char* text);
// The debug channel itself: the debugger output on Windows, standard error
// elsewhere (the platform files).
void WriteDebugChannel(const char* text);
#if defined(QVD_TEST_HOOKS)
// Sends the debug channel to `hook` instead (null restores the channel).
// Test builds only.
void SetDebugOutputHook(void (*hook)(const char* text));
#endif

#if defined(_WIN32)
// The exceptions that the dictionary's slots raise to a module built by
// MSVC, in MSVC's own form (raised with the C runtime's _CxxThrowException),
// so that such a module catches them as its own KeyErrorException ("key
// error", derived from std::exception) and its own std::bad_alloc. A module
// of a GNU compiler cannot catch them: it never calls these slots (the
// inline members of the headers reach the dictionary through the QvdAbi
// functions instead). On 32-bit Windows MSVC's unwinding passes over the
// library's frames without running their destructors: a caller raises as
// its last act, with nothing of its own left to destroy.
enum class MsvcException { KeyError, BadAlloc };
[[noreturn]] void RaiseForMsvc(MsvcException exception);
#endif

}  // namespace qvd::platform

#endif  // QVDYNAMIC_RUNTIME_PLATFORM_H
