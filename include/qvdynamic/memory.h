/** \file
 * qvdynamic/memory.h - the shared heap and the two no-op entry points.
 *
 * Every module of the product allocates through qvd_malloc and releases
 * through qvd_free, so that a buffer the library hands out (for instance a
 * dictionary's text) can be released by its receiver, and the library's own
 * counted strings live on the same heap.
 *
 * This header is valid C as well as C++.
 */
#ifndef QVDYNAMIC_MEMORY_H
#define QVDYNAMIC_MEMORY_H

#include <stdint.h>

#include "qvdynamic/export.h"

QVD_EXTERN_C_BEGIN

/** Returns a block of at least `size` bytes from the library's C runtime heap,
 * or null when the heap cannot give it. Never raises. */
QVD_API void* qvd_malloc(uint32_t size);

/** Returns a block obtained from qvd_malloc to the same heap. Null is accepted
 * and does nothing. */
QVD_API void qvd_free(void* block);

/* Kept for modules that announce the creation and destruction of their
 * objects: both accept any arguments, do nothing and change no state. C++ and
 * C23 declare them with a prototype that takes any arguments, "(...)". C
 * before C23 has no such prototype (a named parameter must come before the
 * "..."), so there they keep the declaration without a prototype, which
 * accepts any arguments too; the strict-prototype warning is silenced for it
 * alone. Calls compile to the same exported C symbols either way. */
#if defined(__cplusplus) || \
    (defined(__STDC_VERSION__) && \
     (__STDC_VERSION__ >= 202311L || \
      (__STDC_VERSION__ > 201710L && \
       ((defined(__clang__) && __clang_major__ >= 16) || \
        (!defined(__clang__) && defined(__GNUC__) && __GNUC__ >= 13)))))
/** Announces an object's creation: accepts any arguments and does nothing. */
QVD_API void DoLogObjectCreate(...);
/** Announces an object's destruction: accepts any arguments and does
 * nothing. */
QVD_API void DoLogObjectDestroy(...);
#else
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstrict-prototypes"
#if defined(__clang__) && defined(__has_warning)
#if __has_warning("-Wdeprecated-non-prototype")
#pragma GCC diagnostic ignored "-Wdeprecated-non-prototype"
#endif
#endif
#endif
QVD_API void DoLogObjectCreate();
QVD_API void DoLogObjectDestroy();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif

QVD_EXTERN_C_END

#endif /* QVDYNAMIC_MEMORY_H */
