/** \file
 * qvdynamic/cxx_only.h - included first by the headers that are C++ only, so
 * that a C compiler, or a C++ compiler before C++17, stops with one clear
 * message instead of pages of parse errors.
 */
#ifndef QVDYNAMIC_CXX_ONLY_H
#define QVDYNAMIC_CXX_ONLY_H

#ifndef __cplusplus
#error "this qvdynamic header is C++ (C++17 or later); from C include only the C headers: qvdynamic/export.h, qvdynamic/formats.h, qvdynamic/layout.h, qvdynamic/memory.h, qvdynamic/simap.h, qvdynamic/text.h, qvdynamic/threads.h and qvdynamic/version.h"
/* A missing header is fatal where #error is not (GCC, Clang): no pages of
   errors follow the message. */
#include "qvdynamic: compilation stopped, see the error above"
#endif

#include "qvdynamic/export.h"

#endif /* QVDYNAMIC_CXX_ONLY_H */
