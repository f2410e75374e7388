// The debug trace. Trace points are written with QVD_TRACE, which expands to
// nothing unless the library is built with the trace switch on
// (QVD_TRACE_ENABLED=1, the CMake option QVDYNAMIC_TRACE): with it off
// nothing is formatted or written.
#ifndef QVDYNAMIC_RUNTIME_TRACE_H
#define QVDYNAMIC_RUNTIME_TRACE_H

#include <cstddef>

#ifndef QVD_TRACE_ENABLED
#define QVD_TRACE_ENABLED 0
#endif

namespace qvd {

// Bytes of one trace message, its terminating NUL included.
inline constexpr std::size_t kTraceBufferSize = 1024;

// Formats a printf-style message into a buffer of kTraceBufferSize bytes and
// sends it to the debug channel. A message that does not fit is cut so that
// it ends with "..." inside the buffer.
void Trace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace qvd

#if QVD_TRACE_ENABLED
#define QVD_TRACE(...) ::qvd::Trace(__VA_ARGS__)
#else
#define QVD_TRACE(...) ((void)0)
#endif

#endif  // QVDYNAMIC_RUNTIME_TRACE_H
