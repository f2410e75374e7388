// The process ends while other threads still use the library. Each case runs
// in a child process (this program started again with --exit-case=N), which
// must end within the time limit with its own exit code and no crash.
//
// On ELF systems exit() runs the library's destructor while the other
// threads go on running until the process is gone; on Windows the other
// threads are ended wherever they were, perhaps holding the guts lock, before
// the library hears of the process exit. The library's formats are
// registered first, so that a teardown would have values to release.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include "qvdynamic.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace {

constexpr int kExitCode = 7;
constexpr int kCopiers = 4;
constexpr std::chrono::seconds kTimeLimit{60};

// ---- What the child processes do ----------------------------------------

// Copies values without pause, so that the guts lock is taken all the time.
// The shared values are never destroyed: the program's own destructors must
// not race with the copiers. On ELF systems the copiers also store into
// sequences, which allocates, while exit runs the destructors; on Windows
// they only copy, which takes no lock but the guts lock: a thread ended
// inside the C heap makes the C runtime's own exit wait for ever under Wine,
// with or without this library.
std::atomic<long> g_copies{0};
VarData* const g_shared = new VarData("shared by every copier");
VarData* const g_row = [] {
  auto* row = new VarData;
  row->SetElement(0, *g_shared);
  return row;
}();

[[noreturn]] void CopyForever() {
  for (;;) {
    VarData copy(*g_shared);
    VarData row(*g_row);
    copy = row;
#if !defined(_WIN32)
    row.SetElement(1, copy.GetElement(0));
    copy.SetElement(2, 1.0);
#endif
    g_copies.fetch_add(1, std::memory_order_relaxed);
  }
}

// Starts the copiers and waits until each has had time to copy.
void StartCopiers(int count) {
  VDTRegisterTessaryFormats();
  for (int i = 0; i < count; ++i) std::thread(CopyForever).detach();
  while (g_copies.load(std::memory_order_relaxed) < 1000L * count) std::this_thread::yield();
}

[[noreturn]] void BlockForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int ExitWhileCopying() {
  StartCopiers(kCopiers);
  std::exit(kExitCode);
}

int ReturnWhileCopying() {
  StartCopiers(kCopiers);
  return kExitCode;
}

int ExitFromAThread() {
  StartCopiers(kCopiers);
  std::thread([] { std::exit(kExitCode); }).detach();
  CopyForever();
}

// A registered thread that runs on, a withdrawal from another thread that
// waits for its end, and a last ThreadCleanup that waits for the withdrawal.
int ExitWhileTheRegistryWaits() {
  StartCopiers(1);
  ThreadStartup();
  std::atomic<QvdThreadHandle> handle{nullptr};
  std::atomic<std::uint32_t> id{0};
  std::thread([&] {
    id = CurrentThreadId();
    handle = OpenCurrentThreadHandle();
    RegisterThreadHandle(handle);
    BlockForever();
  }).detach();
  while (handle.load() == nullptr) std::this_thread::yield();
  std::thread([&] { UnregisterThreadHandle(handle, id); }).detach();
  std::thread(ThreadCleanup).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both wait by now
  std::exit(kExitCode);
}

#if defined(_WIN32)
// A thread holds the guts lock of the test-hook build of the DLL when the
// process exits, as a thread ended inside a reference count change would.
void HoldTheGutsLockOfTheHookDll() {
  HMODULE hooks = LoadLibraryA(QVD_HOOKS_LIBRARY_NAME);
  if (hooks == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", QVD_HOOKS_LIBRARY_NAME);
    std::exit(3);
  }
  auto registerFormats = reinterpret_cast<void (*)()>(
      reinterpret_cast<void*>(GetProcAddress(hooks, "VDTRegisterTessaryFormats")));
  auto hold = reinterpret_cast<void (*)()>(
      reinterpret_cast<void*>(GetProcAddress(hooks, "QvdTestHoldGutsLock")));
  if (registerFormats == nullptr || hold == nullptr) std::exit(3);
  registerFormats();
  std::atomic<bool> held{false};
  std::thread([&] {
    hold();
    held = true;
    BlockForever();
  }).detach();
  while (!held.load()) std::this_thread::yield();
}

// Without copiers: 32-bit Wine itself crashes now and then when ExitProcess
// ends threads that spin (seen without this library too); exit and return
// from main, above, end copiers as well.
int ExitProcessWhileTheLockIsHeld() {
  HoldTheGutsLockOfTheHookDll();
  ExitProcess(kExitCode);
}

int ReturnWhileTheLockIsHeld() {
  HoldTheGutsLockOfTheHookDll();
  return kExitCode;
}
#endif

struct ExitCase {
  const char* name;
  int (*run)();  // the child's main
};

const ExitCase kCases[] = {
    {"exit while threads copy values", ExitWhileCopying},
    {"return from main while threads copy values", ReturnWhileCopying},
    {"exit from one thread while others copy values", ExitFromAThread},
    {"exit while threads wait in the thread registry", ExitWhileTheRegistryWaits},
#if defined(_WIN32)
    {"ExitProcess while a thread holds the guts lock", ExitProcessWhileTheLockIsHeld},
    {"return from main while a thread holds the guts lock", ReturnWhileTheLockIsHeld},
#endif
};
constexpr int kCaseCount = static_cast<int>(sizeof kCases / sizeof kCases[0]);

// ---- The parent -----------------------------------------------------------

struct Outcome {
  bool ended = false;    // within the time limit
  bool exited = false;   // by exit, not by a signal or crash
  int code = -1;         // the exit code, or the signal
};

#if defined(_WIN32)
Outcome RunChild(int index) {
  char path[MAX_PATH];
  if (GetModuleFileNameA(nullptr, path, MAX_PATH) == 0) return {};
  std::string command = std::string("\"") + path + "\" --exit-case=" + std::to_string(index);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return {};
  }
  Outcome outcome;
  const DWORD limit = static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kTimeLimit).count());
  if (WaitForSingleObject(process.hProcess, limit) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.ended = true;
    // An unhandled exception ends a process with its exception code.
    outcome.exited = code < 0x100;
    outcome.code = static_cast<int>(code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return outcome;
}
#else
Outcome RunChild(int index) {
  std::string self = "/proc/self/exe";
  std::string flag = "--exit-case=" + std::to_string(index);
  char* argv[] = {self.data(), flag.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) return {};
  Outcome outcome;
  auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  outcome.ended = true;
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return outcome;
}
#endif

TEST(ExitTest, TheProcessEndsPromptlyWithItsCode) {
  for (int index = 0; index < kCaseCount; ++index) {
    SCOPED_TRACE(kCases[index].name);
    Outcome outcome = RunChild(index);
    if (!outcome.ended) {
      ADD_FAILURE() << "the process did not end within " << kTimeLimit.count() << " s";
      continue;
    }
    EXPECT_TRUE(outcome.exited) << "the process crashed: " << outcome.code;
    EXPECT_EQ(outcome.code, kExitCode);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* prefix = "--exit-case=";
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
      int index = std::atoi(argv[i] + std::strlen(prefix));
      if (index < 0 || index >= kCaseCount) return 2;
      return kCases[index].run();
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
