// The version of the library as built, for modules that check at run time
// which release they have loaded.
#include "qvdynamic/version.h"

QVD_EXTERN_C_BEGIN

uint32_t QvdVersion(void) { return QVDYNAMIC_VERSION; }

const char* QvdVersionString(void) { return QVDYNAMIC_VERSION_STRING; }

QVD_EXTERN_C_END
