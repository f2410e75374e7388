// The composition root: the one module object, whose members are every
// module-lifetime object of the library, made in the order of the members
// and destroyed in reverse order. Only this file knows them all; each
// subsystem reaches its own part through the accessor its header declares.
#include "runtime/module.h"

#include <new>

#include "formats/format_registry.h"
#include "runtime/guts_lock.h"
#include "runtime/thread_registry.h"

namespace qvd {

struct Module {
  // First made and last destroyed: releasing what the later members hold
  // changes reference counts.
  GutsLockLifetime gutsLock;
  // The thread-handle registry: its two locks, its table and its event.
  ThreadRegistry threadRegistry;
  // The message formats, empty at load. Destroyed first: releasing their
  // rows takes the guts lock.
  FormatRegistry formats;
};

Module* g_module = nullptr;

namespace {
alignas(Module) unsigned char g_moduleStorage[sizeof(Module)];
}

ThreadRegistry& TheThreadRegistry() { return g_module->threadRegistry; }

FormatRegistry& TheFormatRegistry() { return g_module->formats; }

void ModuleLoad() {
  if (g_module != nullptr) return;
  g_module = new (g_moduleStorage) Module;
}

void ModuleUnload(Unload how) {
  if (g_module == nullptr) return;
  switch (how) {
    case Unload::Everything: {
      Module* module = g_module;
      module->~Module();
      g_module = nullptr;
      break;
    }
    case Unload::WhileThreadsRun:
      // Releasing the formats' values takes the guts lock, which the threads
      // that hold it give back (they still run).
      g_module->formats = FormatRegistry{};
      break;
    case Unload::Nothing:
      break;
  }
}

}  // namespace qvd
