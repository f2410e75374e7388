/// \file
/// qvdynamic.h - everything a module needs from the library.
///
///   qvdynamic/types.h    the type tags and the 16-bit character
///   qvdynamic/com.h      the COM base of the guts interfaces
///   qvdynamic/guts.h     the guts interfaces, identifiers and factories
///   qvdynamic/vardata.h  VarData, the variant value
///   qvdynamic/memory.h   the shared heap (qvd_malloc, qvd_free)
///   qvdynamic/astring.h  AString, the case-insensitive counted string
///   qvdynamic/simap.h    the string-to-integer map (C functions)
///   qvdynamic/table.h    VarDataTable, the message table
///   qvdynamic/formats.h  the message-format registry (C functions)
///   qvdynamic/text.h     display formats, number and date texts
///   qvdynamic/threads.h  the thread-handle registry
///   qvdynamic/layout.h   the run-time layout check (qvdynamic_conformance.h
///                        adds the compile-time one)
///   qvdynamic/version.h  the version of the headers and of the loaded library
///
/// Not included here: qvdynamic/ostream.h (operator<< for VarData, which
/// brings in `<ostream>`).
#ifndef QVDYNAMIC_H
#define QVDYNAMIC_H

#include "qvdynamic/cxx_only.h"

#include "qvdynamic/astring.h"
#include "qvdynamic/com.h"
#include "qvdynamic/formats.h"
#include "qvdynamic/guts.h"
#include "qvdynamic/layout.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/simap.h"
#include "qvdynamic/table.h"
#include "qvdynamic/text.h"
#include "qvdynamic/threads.h"
#include "qvdynamic/types.h"
#include "qvdynamic/vardata.h"
#include "qvdynamic/version.h"

#endif  // QVDYNAMIC_H
