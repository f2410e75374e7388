#include "runtime/module.h"

#include <new>

#include "qvdynamic/export.h"

namespace qvd {

Module* g_module = nullptr;

namespace {
alignas(Module) unsigned char g_moduleStorage[sizeof(Module)];
}

void ModuleLoad() {
  if (g_module != nullptr) return;
  g_module = new (g_moduleStorage) Module;
}

void ModuleUnload() {
  if (g_module == nullptr) return;
  Module* module = g_module;
  module->~Module();
  g_module = nullptr;
}

void ModuleReleaseWhileThreadsRun() {
  if (g_module == nullptr) return;
  // Releasing the formats' values takes the guts lock, which the threads
  // that hold it give back (they still run).
  g_module->formats = FormatRegistry{};
}

#if defined(QVD_TEST_HOOKS)
// The test-hook entry of the process-exit tests: takes the guts lock and
// never gives it back, as a thread ended while it held the lock would.
QVD_EXTERN_C_BEGIN
QVD_API void QvdTestHoldGutsLock(void) { g_module->gutsLock.Lock(); }
QVD_EXTERN_C_END
#endif

}  // namespace qvd
