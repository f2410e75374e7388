#include "runtime/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/platform.h"

namespace qvd {

void Trace(const char* format, ...) {
  char buffer[kTraceBufferSize];
  buffer[0] = '\0';
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A message of kTraceBufferSize bytes or more did not fit (and a runtime
  // with the older bounded printf reports -1): end what fits with "...".
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer) {
    std::memcpy(buffer + sizeof buffer - 4, "...", 4);
  }
  platform::DebugOutput(buffer);
}

}  // namespace qvd
