// The module-lifetime objects: made when the library is loaded, before any
// exported function can run, and destroyed in the reverse order when it is
// unloaded. One Module object owns them all, so their order is the order of
// its members and never depends on the order in which files initialise.
#ifndef QVDYNAMIC_RUNTIME_MODULE_H
#define QVDYNAMIC_RUNTIME_MODULE_H

#include "formats/format_registry.h"
#include "runtime/platform.h"
#include "runtime/thread_registry.h"

namespace qvd {

struct Module {
  // Guards every reference count of every guts object. First made and last
  // destroyed: releasing what the later members hold takes it.
  platform::QuickLock gutsLock;
  // The thread-handle registry: its two locks, its table and its event.
  ThreadRegistry threadRegistry;
  // The message formats, empty at load. Destroyed first: releasing their
  // rows takes the guts lock.
  FormatRegistry formats;
};

// The loaded module; null before ModuleLoad and after ModuleUnload.
extern Module* g_module;

// Builds the module-lifetime objects (the platform's load notification calls
// it; a static build's host calls it itself). A second call does nothing.
void ModuleLoad();
// Destroys them in reverse order. Does nothing when nothing is loaded.
void ModuleUnload();

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_MODULE_H
