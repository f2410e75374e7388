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
// Destroys them in reverse order. Does nothing when nothing is loaded. Only
// for an unload that no other thread can be inside the library for: Windows'
// FreeLibrary notification, and a static build's host.
void ModuleUnload();

// Process exit needs no teardown: the system reclaims the memory, and the
// threads that could still use the module-lifetime objects are either gone
// or still running.
//
// Windows: at the process-detach notification of a process exit (reserved
// argument not null) every other thread has already been ended wherever it
// was, perhaps holding the guts lock or a registry lock, so any teardown
// that takes a lock could wait for ever; the DLL tears nothing down then.
//
// ELF systems: the library's destructor runs both at the last dlclose and
// at exit, and cannot tell which. At exit the other threads still run: they
// may be copying values (the guts lock) or waiting in the thread registry
// until the process ends. So the destructor calls ModuleReleaseWhileThreadsRun:
// it empties the format registry, which callers use one thread at a time and
// must not use across an unload or exit, and keeps the guts lock, the thread
// registry and g_module for the threads that still run. After a dlclose this
// leaves only the thread registry's table, empty once its last ThreadCleanup
// has run; its locks and the guts lock hold no system resources there.
void ModuleReleaseWhileThreadsRun();

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_MODULE_H
