// qvdynamic.h - everything a module needs from the library.
//
//   qvdynamic/types.h    the type tags and the 16-bit character
//   qvdynamic/com.h      the COM base of the guts interfaces
//   qvdynamic/guts.h     the guts interfaces, identifiers and factories
//   qvdynamic/vardata.h  VarData, the variant value
//   qvdynamic/memory.h   the shared heap (qvd_malloc, qvd_free)
//   qvdynamic/threads.h  the thread-handle registry
#ifndef QVDYNAMIC_H
#define QVDYNAMIC_H

#include "qvdynamic/com.h"
#include "qvdynamic/guts.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/threads.h"
#include "qvdynamic/types.h"
#include "qvdynamic/vardata.h"

#endif  // QVDYNAMIC_H
