#include "runtime/alloc.h"

#if defined(QVD_TEST_HOOKS)

#include <atomic>

#include "qvdynamic/export.h"

namespace qvd {

namespace {
std::atomic<unsigned> g_countdown{0};
std::atomic<long> g_liveGuts{0};
std::atomic<long> g_madeGuts{0};
}

long LiveGutsCount() { return g_liveGuts.load(); }

long MadeGutsCount() { return g_madeGuts.load(); }

void CountGutsObject(int delta) {
  g_liveGuts.fetch_add(delta);
  // A negative delta lowers the live count alone.
  if (delta > 0) g_madeGuts.fetch_add(delta);
}

bool AllocationShouldFail() {
  unsigned current = g_countdown.load(std::memory_order_relaxed);
  while (current != 0) {
    // A failed exchange reloads current, so no two callers take the same step: from 2, the first
    // passes and the second fails.
    if (g_countdown.compare_exchange_weak(current, current - 1, std::memory_order_relaxed)) {
      return current == 1;
    }
  }
  return false;
}

void FailAllocationAfter(unsigned countdown) {
  g_countdown.store(countdown, std::memory_order_relaxed);
}

}  // namespace qvd

// The test-hook DLL's entries for modules that test it from outside, as the
// MSVC-ABI module does: the allocation failure and the live guts count.
QVD_EXTERN_C_BEGIN
QVD_API void QvdTestFailAllocationAfter(unsigned countdown) { qvd::FailAllocationAfter(countdown); }
QVD_API long QvdTestLiveGuts(void) { return qvd::LiveGutsCount(); }
QVD_EXTERN_C_END

#endif
