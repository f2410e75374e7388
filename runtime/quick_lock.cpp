// The contended path of QuickLock, the same on every platform: a few more
// tries, then sleeping on the platform's primitive (Sleep and WakeOne, in
// the platform files).
#include "runtime/platform.h"

namespace qvd::platform {

namespace {

// How many times a contended taker tries again before it sleeps: a few
// critical sections of a reference count. Longer spinning only adds to the
// traffic on the lock's cache line (measured on 2 to 8 threads).
constexpr int kQuickLockSpins = 4;

}  // namespace

void QuickLock::LockContended() {
  for (int spin = 0; spin < kQuickLockSpins; ++spin) {
    std::uint32_t state = state_.load(std::memory_order_relaxed);
    if (state == kFree && state_.compare_exchange_weak(state, kLocked, std::memory_order_acquire,
                                                       std::memory_order_relaxed)) {
      return;
    }
    SpinPause();
  }
  // Marks the lock as having sleepers, so that its holder wakes one, and
  // takes it whenever the exchange finds it free.
  while (state_.exchange(kSleepers, std::memory_order_acquire) != kFree) Sleep();
}

}  // namespace qvd::platform
