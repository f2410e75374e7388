// The module entry: what the platform's load and unload notifications call.
// The module object itself, which owns every module-lifetime object, is
// defined at the top of the library (library/module.cpp); each subsystem
// declares the accessor of its own part in its own header.
//
// Process exit needs no full teardown: the system reclaims the memory, and
// the threads that could still use the module-lifetime objects are either
// gone or still running.
//
// Windows: at the process-detach notification of a process exit (reserved
// argument not null) every other thread has already been ended wherever it
// was, perhaps holding the guts lock or a registry lock, so any teardown
// that takes a lock could wait for ever; the DLL tears nothing down then.
//
// ELF systems: the library's destructor runs both at the last dlclose and
// at exit, and cannot tell which. At exit the other threads still run: they
// may be copying values (the guts lock) or waiting in the thread registry
// until the process ends. So the destructor unloads with
// Unload::WhileThreadsRun: it empties the format registry, which callers use
// one thread at a time and must not use across an unload or exit, and keeps
// the thread registry and the module for the threads that still run. After
// a dlclose this leaves only the thread registry's table, empty once its
// last ThreadCleanup has run; its locks hold no system resources there.
#ifndef QVDYNAMIC_RUNTIME_MODULE_H
#define QVDYNAMIC_RUNTIME_MODULE_H

namespace qvd {

struct Module;

// The loaded module; null before ModuleLoad and after a full ModuleUnload.
extern Module* g_module;

// Builds the module-lifetime objects, in the order of the module's members
// (the platform's load notification calls it; a static build's host calls
// it itself). A second call does nothing.
void ModuleLoad();

enum class Unload {
  // Destroys every module-lifetime object in reverse order. Only for an
  // unload that no other thread can be inside the library for: Windows'
  // FreeLibrary notification, and a static build's host.
  Everything,
  // Releases only what no other thread may be using (the ELF destructor).
  WhileThreadsRun,
  // Tears nothing down (Windows' process exit).
  Nothing,
};

// Unloads as `how` says. Does nothing when nothing is loaded.
void ModuleUnload(Unload how = Unload::Everything);

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_MODULE_H
