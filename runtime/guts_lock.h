// The guts lock: the one process-wide lock under which every reference count
// of every guts object changes. It lives in static storage for the whole life
// of the loaded image, constant-initialised and never destroyed, so that
// AddRef and Release reach it at a fixed address, before the module is loaded
// and after it is unloaded alike. The module only opens and closes the
// primitive its sleepers wait on (see GutsLockLifetime).
#ifndef QVDYNAMIC_RUNTIME_GUTS_LOCK_H
#define QVDYNAMIC_RUNTIME_GUTS_LOCK_H

#include "runtime/platform.h"

namespace qvd {

// Holds the lock without ever ending its lifetime: no destructor runs at
// unload or exit, while other threads may still change counts.
union GutsLockCell {
  constexpr GutsLockCell() : lock(platform::QuickLock::Unopened{}) {}
  ~GutsLockCell() {}
  platform::QuickLock lock;
};

extern GutsLockCell g_gutsLock;

inline platform::QuickLock& GutsLock() { return g_gutsLock.lock; }

// The guts lock's part of the module: opens the sleepers' primitive at load
// and closes it at unload. A count changed after the unload still changes
// under the lock; a taker that finds it held then yields instead of sleeping.
class GutsLockLifetime {
 public:
  GutsLockLifetime() { GutsLock().OpenSleepers(); }
  ~GutsLockLifetime() { GutsLock().CloseSleepers(); }
  GutsLockLifetime(const GutsLockLifetime&) = delete;
  GutsLockLifetime& operator=(const GutsLockLifetime&) = delete;
};

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_GUTS_LOCK_H
