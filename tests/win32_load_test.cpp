// Windows only: loading and unloading qvdynamic.dll. The loader's
// notifications build the module-lifetime objects before LoadLibrary returns
// and destroy them at FreeLibrary; every notification answers true; and with
// the trace switch off none of it writes to the debug channel.
#include <gtest/gtest.h>

#include <thread>

#include "qvdynamic.h"
#include "win32_debug_capture.h"

namespace {

using NewAnsi = IVarDataAnsi* (*)(const char*);
using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// Whether the library's functions work: a string made and counted, which
// takes the reference-count lock of the module.
bool LibraryWorks(HMODULE library) {
  auto new_ansi = reinterpret_cast<NewAnsi>(
      reinterpret_cast<void*>(GetProcAddress(library, "NewAnsiGuts")));
  if (new_ansi == nullptr) return false;
  IVarDataAnsi* guts = new_ansi("loaded");
  return guts != nullptr && guts->AddRef() == 2 && guts->Release() == 1 &&
         guts->Release() == 0;
}

// The DLL's entry point, which hands every notification to DllMain.
EntryPoint EntryPointOf(HMODULE library) {
  const auto* base = reinterpret_cast<const unsigned char*>(library);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return reinterpret_cast<EntryPoint>(
      reinterpret_cast<void*>(const_cast<unsigned char*>(base) +
                              nt->OptionalHeader.AddressOfEntryPoint));
}

TEST(Win32LoadTest, NotLoadedBeforeTheTest) {
  // The program does not link the DLL: each LoadLibrary below really loads.
  EXPECT_EQ(GetModuleHandleA(QVD_LIBRARY_NAME), nullptr);
}

TEST(Win32LoadTest, LoadAndUnloadAreSilentAndRepeatable) {
  DebugChannelCapture capture;
  OutputDebugStringA("probe");
  ASSERT_EQ(capture.Sent(), std::vector<std::string>{"probe"})
      << "the debug channel cannot be watched here";

  for (int round = 0; round < 2; ++round) {
    HMODULE library = LoadLibraryA(QVD_LIBRARY_NAME);
    ASSERT_NE(library, nullptr) << "round " << round << ", error " << GetLastError();
    EXPECT_TRUE(LibraryWorks(library)) << "round " << round;
    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleA(QVD_LIBRARY_NAME), nullptr) << "unloaded in round " << round;
  }
  EXPECT_EQ(capture.Sent(), std::vector<std::string>{"probe"})
      << "loading and unloading wrote to the debug channel";
}

TEST(Win32LoadTest, ThreadNotificationsAnswerTrueAndKeepTheModule) {
  HMODULE library = LoadLibraryA(QVD_LIBRARY_NAME);
  ASSERT_NE(library, nullptr);
  // A thread that starts and ends sends thread attach and detach.
  bool worked_on_thread = false;
  std::thread([&] { worked_on_thread = LibraryWorks(library); }).join();
  EXPECT_TRUE(worked_on_thread);

  EntryPoint entry = EntryPointOf(library);
  EXPECT_TRUE(entry(library, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(entry(library, DLL_THREAD_DETACH, nullptr));
  EXPECT_TRUE(LibraryWorks(library)) << "the module outlives thread notifications";
  ASSERT_TRUE(FreeLibrary(library));
}

}  // namespace
