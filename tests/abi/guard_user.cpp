// A second translation unit that calls the library through guard.h, as the
// library's own sources call its exported functions.
#include "guard.h"

int32_t GuardUse(GuardHandle handle, GuardPoint* point) {
  return static_cast<int32_t>(GuardSize(handle)) + GuardMove(point, 1);
}
