// The platform layer on POSIX systems (Linux first): pthread locks and
// events, thread handles, the local year, standard error as the debug
// channel, and the hooks that load and unload the module.
#include <errno.h>
#include <locale.h>
#if defined(__GLIBC__)
#include <langinfo.h>
#endif
#if defined(__linux__)
#include <linux/futex.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>

#include "runtime/alloc.h"
#include "runtime/handle_census.h"
#include "runtime/module.h"
#include "runtime/platform.h"
#include "runtime/trace.h"

namespace qvd::platform {

// ---- Mutex ----------------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 8,
              "Mutex storage holds a pthread mutex");

static pthread_mutex_t* AsMutex(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

Mutex::Mutex() {
  auto* mutex = new (storage_) pthread_mutex_t;
  pthread_mutex_init(mutex, nullptr);
}

Mutex::~Mutex() { pthread_mutex_destroy(AsMutex(storage_)); }

void Mutex::Lock() { pthread_mutex_lock(AsMutex(storage_)); }

void Mutex::Unlock() { pthread_mutex_unlock(AsMutex(storage_)); }

// ---- QuickLock ------------------------------------------------------------

void QuickLock::SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The futex word is the lock's state: there is nothing to open or close.
void QuickLock::OpenSleepers() {}

void QuickLock::CloseSleepers() {}


#if defined(__linux__)

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word is the lock's state");

void QuickLock::Sleep() {
  // The kernel sleeps only while the word still holds kSleepers, so a wake
  // between the exchange and this call is never lost.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, kSleepers,
          nullptr, nullptr, 0);
}

void QuickLock::WakeOne() {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr,
          nullptr, 0);
}

#else

// Without a futex, a sleeper yields its time slice and tries again.
void QuickLock::Sleep() { sched_yield(); }

void QuickLock::WakeOne() {}

#endif

// ---- Event ----------------------------------------------------------------

namespace {

struct EventState {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool signalled;
};

}  // namespace

static_assert(sizeof(EventState) <= 128 && alignof(EventState) <= 8,
              "Event storage holds the event state");

static EventState* AsEvent(unsigned char* storage) {
  return std::launder(reinterpret_cast<EventState*>(storage));
}

bool Event::Create(bool signalled) {
  if (present_) return true;
  auto* state = new (storage_) EventState;
  if (pthread_mutex_init(&state->mutex, nullptr) != 0) return false;
  if (pthread_cond_init(&state->cond, nullptr) != 0) {
    pthread_mutex_destroy(&state->mutex);
    return false;
  }
  state->signalled = signalled;
  present_ = true;
  return true;
}

void Event::Close() {
  if (!present_) return;
  EventState* state = AsEvent(storage_);
  pthread_cond_destroy(&state->cond);
  pthread_mutex_destroy(&state->mutex);
  present_ = false;
}

void Event::Set() {
  EventState* state = AsEvent(storage_);
  pthread_mutex_lock(&state->mutex);
  state->signalled = true;
  pthread_cond_broadcast(&state->cond);
  pthread_mutex_unlock(&state->mutex);
}

void Event::Reset() {
  EventState* state = AsEvent(storage_);
  pthread_mutex_lock(&state->mutex);
  state->signalled = false;
  pthread_mutex_unlock(&state->mutex);
}

void Event::Wait() {
  EventState* state = AsEvent(storage_);
  pthread_mutex_lock(&state->mutex);
  while (!state->signalled) pthread_cond_wait(&state->cond, &state->mutex);
  pthread_mutex_unlock(&state->mutex);
}

bool Event::IsSignalled() {
  EventState* state = AsEvent(storage_);
  pthread_mutex_lock(&state->mutex);
  bool signalled = state->signalled;
  pthread_mutex_unlock(&state->mutex);
  return signalled;
}

// ---- Thread handles ---------------------------------------------------------
//
// A handle is a thread pidfd (PIDFD_THREAD, Linux 6.9 and later), which
// becomes readable when the kernel has finished the thread. Where the kernel
// has none, the handle shares an "ended" flag with a thread-local notifier
// of that thread, set by the notifier's destructor as the thread exits.

namespace {

struct EndState {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  bool ended = false;
};

struct ExitNotifier {
  std::shared_ptr<EndState> state;
  ~ExitNotifier() {
    if (!state) return;
    pthread_mutex_lock(&state->mutex);
    state->ended = true;
    pthread_cond_broadcast(&state->cond);
    pthread_mutex_unlock(&state->mutex);
  }
};

thread_local ExitNotifier t_exitNotifier;

struct PosixThreadHandle {
  int pidfd = -1;                   // the thread's pidfd, or -1
  std::shared_ptr<EndState> state;  // when there is no pidfd
};

constexpr unsigned kPidfdThread = 0x80;  // PIDFD_THREAD, O_EXCL on Linux

// Set once the kernel has answered that it has no thread pidfds (no
// pidfd_open at all, or no PIDFD_THREAD before Linux 6.9; valgrind answers
// the same for the system call it does not know), so that every later handle
// goes straight to the exit notifier instead of asking again.
std::atomic<bool> g_noThreadPidfd{false};

int OpenThreadPidfd() {
#if defined(__linux__) && defined(SYS_pidfd_open)
  if (g_noThreadPidfd.load(std::memory_order_relaxed)) return -1;
  long fd = syscall(SYS_pidfd_open, static_cast<long>(syscall(SYS_gettid)), kPidfdThread);
  if (fd >= 0) return static_cast<int>(fd);
  // Other failures (out of descriptors, say) may pass; these never do.
  if (errno == ENOSYS || errno == EINVAL) g_noThreadPidfd.store(true, std::memory_order_relaxed);
  return -1;
#else
  return -1;
#endif
}

#if defined(QVD_TEST_HOOKS)
std::atomic<bool> g_forceExitNotifier{false};
#endif


}  // namespace

ThreadHandle OpenCurrentThread() {
  auto* handle = New<PosixThreadHandle>();
  if (handle == nullptr) return nullptr;
#if defined(QVD_TEST_HOOKS)
  if (!g_forceExitNotifier.load(std::memory_order_relaxed)) handle->pidfd = OpenThreadPidfd();
#else
  handle->pidfd = OpenThreadPidfd();
#endif
  if (handle->pidfd < 0) {
    if (!t_exitNotifier.state) {
      try {
        t_exitNotifier.state = std::allocate_shared<EndState>(LibraryAllocator<EndState>());
      } catch (const std::bad_alloc&) {
        Delete(handle);
        return nullptr;
      }
    }
    handle->state = t_exitNotifier.state;
  }
  CountHandleOpened(handle);
  return handle;
}

WaitResult WaitThread(ThreadHandle handle, bool poll) {
  auto* thread = static_cast<PosixThreadHandle*>(handle);
  if (thread == nullptr || !CountHandleWaited(thread)) return WaitResult::Failed;
  if (thread->pidfd >= 0) {
    pollfd entry{thread->pidfd, POLLIN, 0};
    for (;;) {
      int ready = ::poll(&entry, 1, poll ? 0 : -1);
      if (ready > 0) return WaitResult::Ended;
      if (ready == 0) return WaitResult::TimedOut;
      if (errno != EINTR) return WaitResult::Failed;
    }
  }
  EndState& state = *thread->state;
  pthread_mutex_lock(&state.mutex);
  if (!poll) {
    while (!state.ended) pthread_cond_wait(&state.cond, &state.mutex);
  }
  bool ended = state.ended;
  pthread_mutex_unlock(&state.mutex);
  return ended ? WaitResult::Ended : WaitResult::TimedOut;
}

void CloseThread(ThreadHandle handle) {
  auto* thread = static_cast<PosixThreadHandle*>(handle);
  if (thread == nullptr || !CountHandleClosed(thread)) return;
  if (thread->pidfd >= 0) close(thread->pidfd);
  Delete(thread);
}

std::uint32_t CurrentThreadId() {
  // Linux thread ids are positive pid_t numbers.
  return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

#if defined(QVD_TEST_HOOKS)
// Makes OpenCurrentThread use the exit notifier even where pidfds exist, so
// that the tests prove both ways.
void ForceThreadExitNotifierForTests(bool force) {
  g_forceExitNotifier.store(force, std::memory_order_relaxed);
}
#endif


// ---- Local year and debug channel -----------------------------------------

int LocalYear() {
  time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return 1970;
  return local.tm_year + 1900;
}

// glibc keeps the data of every locale that setlocale has put in force for
// the life of the process (only the names are freed), so the address of
// their lower-case table names them. nl_langinfo reads the locale of the
// calling thread, so a thread with a locale of its own is switched to the
// process locale for the read.
bool ProcessCaseIdentity(std::uint64_t* identity) noexcept {
#if defined(__GLIBC__)
  const locale_t own = uselocale(static_cast<locale_t>(nullptr));
  if (own != LC_GLOBAL_LOCALE) uselocale(LC_GLOBAL_LOCALE);
  const char* table = nl_langinfo(_NL_CTYPE_TOLOWER);
  if (own != LC_GLOBAL_LOCALE) uselocale(own);
  *identity = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(table));
  return table != nullptr;
#else
  (void)identity;
  return false;
#endif
}

// Switching to LC_GLOBAL_LOCALE, even from it, also makes glibc reload the
// thread's cached ctype tables, which another thread's setlocale leaves as
// they were.
void* EnterProcessLocale() noexcept { return uselocale(LC_GLOBAL_LOCALE); }

void LeaveProcessLocale(void* previous) noexcept {
  if (previous != nullptr) uselocale(static_cast<locale_t>(previous));
}

// duplocale of the global locale takes setlocale's own lock, so the copy is
// one locale, never half of one and half of the next.
bool ProcessLocaleCopy::Enter(std::uint64_t* identity) noexcept {
#if defined(__GLIBC__)
  const locale_t copy = duplocale(LC_GLOBAL_LOCALE);
  if (copy == static_cast<locale_t>(nullptr)) return false;
  const char* table = nl_langinfo_l(_NL_CTYPE_TOLOWER, copy);
  if (table == nullptr) {
    freelocale(copy);
    return false;
  }
  copy_ = copy;
  previous_ = uselocale(copy);
  entered_ = true;
  *identity = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(table));
  return true;
#else
  (void)identity;
  return false;
#endif
}

ProcessLocaleCopy::~ProcessLocaleCopy() {
#if defined(__GLIBC__)
  if (!entered_) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(copy_));
#endif
}

void WriteDebugChannel(const char* text) { std::fputs(text, stderr); }

}  // namespace qvd::platform

// ---- Module load and unload -----------------------------------------------
//
// The shared library builds its module-lifetime objects when the loader maps
// it and destroys them when it is unmapped. The internal static build leaves
// both steps to its host.
#if !defined(QVD_STATIC_BUILD)
__attribute__((constructor)) static void QvdModuleAttach() {
  qvd::ModuleLoad();
  QVD_TRACE("Qvdynamic::DllMain()\n");
}

// The destructor runs at the last dlclose and at exit, while other threads
// may still run and use the library (see runtime/module.h): it releases only
// what no other thread may be using.
__attribute__((destructor)) static void QvdModuleDetach() {
  QVD_TRACE("Qvdynamic::DllMain()\n");
  qvd::ModuleUnload(qvd::Unload::WhileThreadsRun);
}
#endif
