#include "runtime/guts_lock.h"

#include "qvdynamic/export.h"

namespace qvd {

GutsLockCell g_gutsLock;

}  // namespace qvd

#if defined(QVD_TEST_HOOKS)
// The test-hook entry of the process-exit tests: takes the guts lock and
// never gives it back, as a thread ended while it held the lock would.
QVD_EXTERN_C_BEGIN
QVD_API void QvdTestHoldGutsLock(void) { qvd::GutsLock().Lock(); }
QVD_EXTERN_C_END
#endif
