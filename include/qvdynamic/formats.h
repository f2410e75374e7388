/** \file
 * qvdynamic/formats.h - the registry of message formats, as plain functions.
 *
 * A message table (VarDataTable, qvdynamic/table.h) has a name, named columns
 * and data rows of values. A format is such a table registered under its name
 * as a template: its data rows hold sample cells whose type tags the cells of
 * a checked table must carry (an Empty sample accepts any cell). Names compare
 * without regard to letter case, folded as tolower folds them in the process
 * locale (setlocale's, whatever a thread's own uselocale locale), as every
 * case-insensitive comparison of the library folds. The registry exists once per loaded library;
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
 * else 0 (also when memory runs out). A format is resolved when it is added
 * (its fields' names folded to lower case in the process locale then); a
 * check looks each field's column up once, reads the cells in place and
 * compares their tags, and when it passes it has allocated nothing. Names
 * compare as AString compares them, in the process locale of the check: a
 * lookup by the folded names is confirmed by that comparison, so the
 * verdict never depends on the locale a format was added in. */
QVD_API uint8_t VDTCheckFormat(const char* name, const VarDataTable* table);
/** The same verdict as VDTCheckFormat. For a 0 it writes into `reason` (at
 * most `size` bytes, NUL included) one line that says why (out of memory:
 * "the check ran out of memory"); for a 1 an empty text. A null `reason`
 * receives nothing, as in VDTDiagnoseFormat. */
QVD_API uint8_t VDTExplainFormat(const char* name, const VarDataTable* table, char* reason,
                                 uint32_t size);
/** What a check found wrong: the `failure` of a VDTVerdict. */
enum VDTFailure {
  VDT_PASSED = 0,                 /**< the table passed: nothing failed */
  VDT_NO_NAME_GIVEN = 1,          /**< the format name argument is null */
  VDT_NO_TABLE_GIVEN = 2,         /**< the table argument is null */
  VDT_NAME_DIFFERS = 3,           /**< the table's name is not the format name */
  VDT_NOT_REGISTERED = 4,         /**< no format of that name is registered */
  VDT_TEMPLATE_COLUMN_MISSING = 5, /**< the format names a field its column map lacks */
  VDT_COLUMN_MISSING = 6,         /**< the table has no column for a field */
  VDT_TYPE_DIFFERS = 7,           /**< a cell's tag is not the tag its sample wants */
  VDT_OUT_OF_MEMORY = 8           /**< the check could not allocate */
};

/** The size of VDTVerdict::field, NUL included; a longer field name is cut. */
#define VDT_FIELD_SIZE 128

/** A check's verdict as fields (140 bytes, 4-byte aligned, no padding, the
 * same in every build). Members that the failure does not concern hold -1,
 * 0 or "". */
typedef struct VDTVerdict {
  uint32_t failure; /**< a VDTFailure value; VDT_PASSED for a table that passed */
  int32_t row;      /**< VDT_TYPE_DIFFERS: the data row of the cell; else -1 */
  uint16_t found;   /**< VDT_TYPE_DIFFERS: the tag the cell holds; else 0 */
  uint16_t wanted;  /**< VDT_TYPE_DIFFERS: the tag the format wants; else 0 */
  /** VDT_TEMPLATE_COLUMN_MISSING, VDT_COLUMN_MISSING, VDT_TYPE_DIFFERS: the
   * field's name, NUL-terminated, cut to VDT_FIELD_SIZE - 1 bytes; else "". */
  char field[VDT_FIELD_SIZE];
} VDTVerdict;

/** The same verdict as VDTCheckFormat, as fields and as text, both made by
 * one function from the same finding, so they always agree. A non-null
 * `verdict` is filled whatever the result (VDT_PASSED for a 1). A non-null
 * `reason` with `size` above 0 receives what VDTExplainFormat writes: one
 * line for a 0, an empty text for a 1. */
QVD_API uint8_t VDTDiagnoseFormat(const char* name, const VarDataTable* table,
                                  VDTVerdict* verdict, char* reason, uint32_t size);
/** Counts one registration of the 21 database message formats; the first
 * (from a count not above 0) registers them. All of them or none: out of
 * memory none is added (the registry stays as it was) and the registration
 * counts all the same; the next call, whatever the count, then tries again
 * as the first would have. */
QVD_API void VDTRegisterTessaryFormats(void);
/** Counts one registration less; when the count returns to exactly 0 every
 * format is removed, also those added with VDTAddFormat. */
QVD_API void VDTUnregisterTessaryFormats(void);

QVD_EXTERN_C_END

#endif /* QVDYNAMIC_FORMATS_H */
