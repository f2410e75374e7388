// The debug channel as the library writes to it: the platform's channel, or
// in test builds the hook that a test has set.
#include "runtime/platform.h"

#if defined(QVD_TEST_HOOKS)
#include <atomic>
#endif

namespace qvd::platform {

#if defined(QVD_TEST_HOOKS)
namespace {
std::atomic<void (*)(const char*)> g_debugHook{nullptr};
}

void SetDebugOutputHook(void (*hook)(const char* text)) {
  g_debugHook.store(hook, std::memory_order_release);
}
#endif

void DebugOutput(const char* text) {
#if defined(QVD_TEST_HOOKS)
  if (auto* hook = g_debugHook.load(std::memory_order_acquire)) {
    hook(text);
    return;
  }
#endif
  WriteDebugChannel(text);
}

}  // namespace qvd::platform
