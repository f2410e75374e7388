// Windows only: watches what the process writes to the debug channel. With no
// debugger attached, OutputDebugStringA raises a DBG_PRINTEXCEPTION_C
// exception carrying the text, which a vectored handler sees before the
// system swallows it.
#ifndef QVDYNAMIC_TESTS_WIN32_DEBUG_CAPTURE_H
#define QVDYNAMIC_TESTS_WIN32_DEBUG_CAPTURE_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Collects the debug texts of every thread while it lives. One at a time.
class DebugChannelCapture {
 public:
  DebugChannelCapture() { handler_ = AddVectoredExceptionHandler(1, &Handler); }
  ~DebugChannelCapture() {
    RemoveVectoredExceptionHandler(handler_);
    std::lock_guard<std::mutex> lock(Mutex());
    Texts().clear();
  }
  DebugChannelCapture(const DebugChannelCapture&) = delete;
  DebugChannelCapture& operator=(const DebugChannelCapture&) = delete;

  // The texts written so far, in order. Wide texts show as "(wide text)".
  std::vector<std::string> Sent() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Texts();
  }

 private:
  static constexpr DWORD kPrintWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C

  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }

  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2) {
      // Parameters: the length with the terminating NUL, then the text.
      const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
      std::size_t length = record.ExceptionInformation[0];
      std::size_t used = length > 0 ? length - 1 : 0;
      std::lock_guard<std::mutex> lock(Mutex());
      Texts().emplace_back(text, strnlen(text, used));
    } else if (record.ExceptionCode == kPrintWide) {
      std::lock_guard<std::mutex> lock(Mutex());
      Texts().emplace_back("(wide text)");
    }
    return EXCEPTION_CONTINUE_SEARCH;  // the system goes on as without us
  }

  void* handler_ = nullptr;
};

#endif  // QVDYNAMIC_TESTS_WIN32_DEBUG_CAPTURE_H
