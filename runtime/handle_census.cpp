/*
 * Test builds track open handles by value, never dereferencing them, and the answers decide
 * whether the platform code goes on to touch a handle.
 */
#include "runtime/handle_census.h"

#if defined(QVD_TEST_HOOKS)

#include <set>

#include "runtime/platform.h"

namespace qvd::platform {

namespace {

// The open handles and the totals, under their own lock.
struct Census {
  Mutex lock;
  std::set<void*> open;
  ThreadHandleCensus totals;
};

Census& TheCensus() {
  static Census census;
  return census;
}

}  // namespace

void CountHandleOpened(void* handle) {
  Census& census = TheCensus();
  MutexLock hold(census.lock);
  census.open.insert(handle);
  ++census.totals.opened;
}

bool CountHandleClosed(void* handle) {
  Census& census = TheCensus();
  MutexLock hold(census.lock);
  // Erasing tests and removes under one lock hold, so of two racing closes of one handle only one
  // gets true.
  if (census.open.erase(handle) == 0) {
    ++census.totals.stray;
    return false;
  }
  ++census.totals.closed;
  return true;
}

bool CountHandleWaited(void* handle) {
  Census& census = TheCensus();
  MutexLock hold(census.lock);
  // The lock is dropped on return, before the caller waits, so a long wait holds up no other
  // count.
  if (census.open.count(handle) != 0) return true;
  ++census.totals.strayWaits;
  return false;
}

ThreadHandleCensus CountThreadHandlesForTests() {
  Census& census = TheCensus();
  MutexLock hold(census.lock);
  return census.totals;
}

}  // namespace qvd::platform

#endif
