/** \file
 * qvdynamic/export.h - the one export macro of the library.
 *
 * QVD_API marks every entity the library exports. While the library itself is
 * built (QVD_BUILDING) it exports; a module that uses the DLL imports. The
 * internal static build used by the library's own tests (QVD_STATIC_BUILD)
 * exports nothing. Everything not marked stays hidden.
 *
 * This header is valid C as well as C++.
 */

/** \def QVD_API
 * Marks an entity that the library exports: dllexport while the library is
 * built on Windows, dllimport for the modules that use it there, default
 * visibility on ELF, nothing in the internal static build.
 */
/** \def QVD_MSVC_SLOT_FORMS
 * 1 where a GNU compiler (GCC, or Clang in GNU mode) builds for Windows, else
 * 0. The guts interfaces are a binary contract with modules built by MSVC, so
 * there the headers declare them in MSVC's slot order and with MSVC's
 * conventions, behind inline members with the natural signatures
 * (qvdynamic/guts.h). MSVC itself (and Clang for *-pc-windows-msvc, which
 * defines _MSC_VER) reads the declarations in their natural form, and so do
 * the compilers of every other platform, which keep their own C++ ABI.
 */
/** \def QVD_EXTERN_C_BEGIN
 * Opens a run of declarations with C linkage (extern "C" in C++, nothing in
 * C).
 */
/** \def QVD_EXTERN_C_END
 * Closes the run that QVD_EXTERN_C_BEGIN opened.
 */
#ifndef QVDYNAMIC_EXPORT_H
#define QVDYNAMIC_EXPORT_H

/* The C++ parts of the headers need C++17 (MSVC reports its standard in
   _MSVC_LANG; __cplusplus stays 199711L there without /Zc:__cplusplus). */
#if defined(__cplusplus)
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "qvdynamic needs C++17 or later: compile with -std=c++17 (MSVC: /std:c++17)"
/* A missing header is fatal where #error is not (GCC, Clang): no pages of
   errors follow the message. */
#include "qvdynamic: compilation stopped, see the error above"
#endif
#endif

#if defined(QVD_STATIC_BUILD)
#define QVD_API
#elif defined(_WIN32)
#if defined(QVD_BUILDING)
#define QVD_API __declspec(dllexport)
#else
#define QVD_API __declspec(dllimport)
#endif
#else
#define QVD_API __attribute__((visibility("default")))
#endif

#if defined(_WIN32) && !defined(_MSC_VER)
#define QVD_MSVC_SLOT_FORMS 1
#else
#define QVD_MSVC_SLOT_FORMS 0
#endif

/* C linkage for the exported functions, whichever language reads the header. */
#ifdef __cplusplus
#define QVD_EXTERN_C_BEGIN extern "C" {
#define QVD_EXTERN_C_END }
#else
#define QVD_EXTERN_C_BEGIN
#define QVD_EXTERN_C_END
#endif

#endif /* QVDYNAMIC_EXPORT_H */
