// The platform layer on Windows: critical sections, a manual-reset event,
// real thread handles, GetLocalTime, OutputDebugStringA, and DllMain, which
// builds and destroys the module-lifetime objects.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <new>
#if defined(QVD_TEST_HOOKS)
#endif

#include "runtime/handle_census.h"
#include "runtime/module.h"
#include "runtime/platform.h"
#include "runtime/trace.h"

namespace qvd::platform {

// ---- Mutex ----------------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= 64 && alignof(CRITICAL_SECTION) <= 8,
              "Mutex storage holds a critical section");

static CRITICAL_SECTION* AsSection(unsigned char* storage) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

Mutex::Mutex() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

Mutex::~Mutex() { DeleteCriticalSection(AsSection(storage_)); }

void Mutex::Lock() { EnterCriticalSection(AsSection(storage_)); }

void Mutex::Unlock() { LeaveCriticalSection(AsSection(storage_)); }

// ---- QuickLock ------------------------------------------------------------
//
// Sleepers wait on a semaphore that every unlock finding sleepers releases
// once. A release that finds no waiter leaves a count, so a wake is never
// lost; a spare count only makes a sleeper look at the lock once more.

void QuickLock::SpinPause() { YieldProcessor(); }

QuickLock::QuickLock() {
  // Null when it cannot be made: sleepers then yield their time slice.
  sleepers_ = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
}

QuickLock::~QuickLock() {
  if (sleepers_ != nullptr) CloseHandle(static_cast<HANDLE>(sleepers_));
}


void QuickLock::Sleep() {
  if (sleepers_ == nullptr) {
    SwitchToThread();
    return;
  }
  WaitForSingleObject(static_cast<HANDLE>(sleepers_), INFINITE);
}

void QuickLock::WakeOne() {
  if (sleepers_ != nullptr) ReleaseSemaphore(static_cast<HANDLE>(sleepers_), 1, nullptr);
}

// ---- Event ----------------------------------------------------------------

static_assert(sizeof(HANDLE) <= 128, "Event storage holds a handle");

static HANDLE& AsHandle(unsigned char* storage) {
  return *std::launder(reinterpret_cast<HANDLE*>(storage));
}

bool Event::Create(bool signalled) {
  if (present_) return true;
  // Manual reset, unnamed, default security.
  HANDLE event = CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
  if (event == nullptr) return false;
  new (storage_) HANDLE(event);
  present_ = true;
  return true;
}

void Event::Close() {
  if (!present_) return;
  CloseHandle(AsHandle(storage_));
  present_ = false;
}

void Event::Set() { SetEvent(AsHandle(storage_)); }

void Event::Reset() { ResetEvent(AsHandle(storage_)); }

void Event::Wait() { WaitForSingleObject(AsHandle(storage_), INFINITE); }

bool Event::IsSignalled() { return WaitForSingleObject(AsHandle(storage_), 0) == WAIT_OBJECT_0; }

// ---- Thread handles ---------------------------------------------------------

ThreadHandle OpenCurrentThread() {
  HANDLE process = GetCurrentProcess();
  HANDLE handle = nullptr;
  if (!DuplicateHandle(process, GetCurrentThread(), process, &handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  CountHandleOpened(handle);
  return handle;
}

WaitResult WaitThread(ThreadHandle handle, bool poll) {
  if (handle == nullptr || !CountHandleWaited(handle)) return WaitResult::Failed;
  switch (WaitForSingleObject(static_cast<HANDLE>(handle), poll ? 0 : INFINITE)) {
    case WAIT_OBJECT_0:
      return WaitResult::Ended;
    case WAIT_TIMEOUT:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

void CloseThread(ThreadHandle handle) {
  if (handle == nullptr || !CountHandleClosed(handle)) return;
  CloseHandle(static_cast<HANDLE>(handle));
}

std::uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

void ForceThreadExitNotifierForTests(bool) {}


// ---- Local year and debug channel -----------------------------------------

int LocalYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

namespace {
std::atomic<void (*)(const char*)> g_debugHook{nullptr};
}

void DebugOutput(const char* text) {
  if (auto* hook = g_debugHook.load(std::memory_order_acquire)) {
    hook(text);
    return;
  }
  OutputDebugStringA(text);
}

void SetDebugOutputHook(void (*hook)(const char* text)) {
  g_debugHook.store(hook, std::memory_order_release);
}

}  // namespace qvd::platform

// ---- Module entry -----------------------------------------------------------

#if !defined(QVD_STATIC_BUILD)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  QVD_TRACE("Qvdynamic::DllMain()\n");
  // The module-lifetime objects exist before process attach returns and go
  // at the process detach of FreeLibrary (reserved null). At the process
  // detach of a process exit (reserved not null) the other threads are gone,
  // perhaps holding a lock that the teardown would wait for: nothing is torn
  // down, and the system reclaims the memory. Every notification answers
  // true.
  if (reason == DLL_PROCESS_ATTACH) qvd::ModuleLoad();
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) qvd::ModuleUnload();
  return TRUE;
}
#endif
