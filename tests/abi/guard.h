/* The interface of the small library that abi_guard_test builds in several
 * variants (one macro each) to see that the ABI check tells the changes that
 * break callers from the additions. */
#ifndef QVD_ABI_GUARD_H
#define QVD_ABI_GUARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GuardCell* GuardHandle;

struct GuardPoint {
  int32_t x;
  int32_t y;
#ifdef GUARD_MEMBER_ADDED
  int32_t z;
#endif
};

#ifdef GUARD_RETURN_CHANGED
int64_t GuardSize(GuardHandle handle);
#else
int32_t GuardSize(GuardHandle handle);
#endif
#ifdef GUARD_PARAMETER_CHANGED
int32_t GuardMove(struct GuardPoint* point, int64_t by);
#else
int32_t GuardMove(struct GuardPoint* point, int32_t by);
#endif
#ifndef GUARD_FUNCTION_REMOVED
double GuardHalf(double value);
#endif
#ifdef GUARD_FUNCTION_ADDED
int32_t GuardAdded(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
