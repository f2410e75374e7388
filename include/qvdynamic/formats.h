/** \file
 * qvdynamic/formats.h - the registry of message formats, as plain functions.
 *
 * A message table (VarDataTable, qvdynamic/table.h) has a name, named columns
 * and data rows of values. A format is such a table registered under its name
 * as a template: its data rows hold sample cells whose type tags the cells of
 * a checked table must carry (an Empty sample accepts any cell). Names compare
 * without regard to letter case. The registry exists once per loaded library;
 * no lock guards it, so callers serialise every call below. A null name or
 * table gives 0 or no effect. No function raises an exception; out of memory
 * each reports as it says below.
 *
 * This header is valid C as well as C++.
 */
#ifndef QVDYNAMIC_FORMATS_H
#define QVDYNAMIC_FORMATS_H

#include <stdint.h>

#include "qvdynamic/export.h"

#ifdef __cplusplus
struct VarDataTable;
#else
typedef struct VarDataTable VarDataTable;
#endif

/** The size of a buffer that holds every reason VDTExplainFormat writes,
 * however long the names in it (longer ones are cut). */
#define VDT_REASON_SIZE 256

QVD_EXTERN_C_BEGIN

/** Registers `format` under its name (replacing a format of the same name),
 * keeping its rows and its column map; with `emptyAllowed` nonzero a table
 * without data rows passes. Out of memory the registry stays as it was. */
QVD_API void VDTAddFormat(const VarDataTable* format, uint8_t emptyAllowed);
/** 1 when `table` is named `name` and matches the format registered under it,
 * else 0 (also when memory runs out). */
QVD_API uint8_t VDTCheckFormat(const char* name, const VarDataTable* table);
/** The same verdict as VDTCheckFormat. For a 0 it writes into `reason` (at
 * most `size` bytes, NUL included) one line that says why (out of memory:
 * "the check ran out of memory"); for a 1 an empty text. */
QVD_API uint8_t VDTExplainFormat(const char* name, const VarDataTable* table, char* reason,
                                 uint32_t size);
/** Counts one registration of the 21 database message formats; the first
 * (from a count not above 0) registers them. Out of memory some of them may
 * be missing; the registration counts all the same. */
QVD_API void VDTRegisterTessaryFormats(void);
/** Counts one registration less; when the count returns to exactly 0 every
 * format is removed, also those added with VDTAddFormat. */
QVD_API void VDTUnregisterTessaryFormats(void);

QVD_EXTERN_C_END

#endif /* QVDYNAMIC_FORMATS_H */
