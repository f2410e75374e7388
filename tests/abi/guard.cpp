// The definitions of guard.h, in every variant.
#include "guard.h"

#ifdef GUARD_RETURN_CHANGED
int64_t GuardSize(GuardHandle handle) { return handle != nullptr ? 1 : 0; }
#else
int32_t GuardSize(GuardHandle handle) { return handle != nullptr ? 1 : 0; }
#endif

#ifdef GUARD_PARAMETER_CHANGED
int32_t GuardMove(GuardPoint* point, int64_t by) {
#else
int32_t GuardMove(GuardPoint* point, int32_t by) {
#endif
  point->x += static_cast<int32_t>(by);
  return point->x;
}

#ifndef GUARD_FUNCTION_REMOVED
double GuardHalf(double value) { return value / 2; }
#endif

#ifdef GUARD_FUNCTION_ADDED
int32_t GuardAdded(void) { return 3; }
#endif
