// PROVISIONAL (containers branch only): replaced by the text branch.
#include <cstdio>
#include "qvdynamic/text.h"
QVD_EXTERN_C_BEGIN
std::int32_t RenderDouble(double value, std::int32_t, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  int n = std::snprintf(buffer, size, "%G", value);
  return n;
}
QVD_EXTERN_C_END
