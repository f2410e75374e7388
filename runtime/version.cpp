// The version of the library as built, for modules that check at run time
// which release they have loaded, and its reference-count mode.
#include "qvdynamic/version.h"

QVD_EXTERN_C_BEGIN

uint32_t QvdVersion(void) { return QVDYNAMIC_VERSION; }

const char* QvdVersionString(void) { return QVDYNAMIC_VERSION_STRING; }

#if QVD_ATOMIC_COUNTS
int32_t QvdAtomicCounts(void) { return 1; }
#else
int32_t QvdAtomicCounts(void) { return 0; }
#endif

QVD_EXTERN_C_END
