/** \file
 * qvdynamic/simap.h - a map from names to 32-bit integers, as plain functions.
 *
 * Keys are AString values (qvdynamic/astring.h), so they compare without
 * regard to letter case, folded as tolower folds them in the process locale
 * (setlocale's, whatever a thread's own uselocale locale), the rule of every
 * case-insensitive comparison of the library. Copies of a map (SIMapCopy) share its contents until
 * one of them inserts; only then does that one get contents of its own. No
 * lock guards a map: handles that share contents are used by one thread at a
 * time. A null handle or key is accepted everywhere and gives no effect, -1 or
 * 0. No function raises an exception; out of memory each reports as it says
 * below.
 *
 * This header is valid C as well as C++.
 */
#ifndef QVDYNAMIC_SIMAP_H
#define QVDYNAMIC_SIMAP_H

#include <stdint.h>

#include "qvdynamic/export.h"

#ifdef __cplusplus
class AString;
/** The key of the map: an AString (qvdynamic/astring.h). */
typedef AString SIMapKey;
#else
typedef struct AString SIMapKey;
#endif

/** The opaque handle of one map. */
typedef struct SIMapCell* SIMapHandle;

QVD_EXTERN_C_BEGIN

/** A new handle of an empty map, or null when it cannot be allocated. */
QVD_API SIMapHandle SIMapCreate(void);
/** Stores `value` under `key` unless a key equal to it (ignoring case) is
 * already there: then the first key and its value stay. Out of memory the map
 * (and every handle sharing its contents) stays as it was. */
QVD_API void SIMapInsert(SIMapHandle map, const SIMapKey* key, int32_t value);
/** The value under `key`, or -1 when the key is absent (a stored -1 reads the
 * same), or when a map never used cannot get its contents. */
QVD_API int32_t SIMapFind(SIMapHandle map, const SIMapKey* key);
/** The number of keys. */
QVD_API int32_t SIMapSize(SIMapHandle map);
/** A new handle sharing the map's contents (constant time), or null when it
 * cannot be allocated. */
QVD_API SIMapHandle SIMapCopy(SIMapHandle map);
/** Releases the handle; the contents go with the last handle sharing them. */
QVD_API void SIMapDestroy(SIMapHandle map);

QVD_EXTERN_C_END

#endif /* QVDYNAMIC_SIMAP_H */
