/** \file
 * qvdynamic/threads.h - the thread-handle registry, through which a host
 * process shuts down only after its worker threads have ended.
 *
 * Modules that use the registry call ThreadStartup and ThreadCleanup in
 * matching pairs. While a use is under way each worker thread hands its
 * handle to the registry with RegisterThreadHandle and withdraws it once
 * with UnregisterThreadHandle. The last ThreadCleanup waits until every
 * registered thread has withdrawn and ended, then closes every handle the
 * registry holds. The registry owns and closes each handle it accepts; the
 * caller must not close it itself while the registry is open.
 *
 * A thread handle is a Win32 thread HANDLE on Windows. Elsewhere the library
 * makes one with OpenCurrentThreadHandle; it behaves like a Win32 handle: any
 * thread may wait on it any number of times until it is closed.
 *
 * No function returns a result or reports an error. Every function may be
 * called from any thread. This header is valid C as well as C++.
 */
#ifndef QVDYNAMIC_THREADS_H
#define QVDYNAMIC_THREADS_H

#include <stdint.h>

#include "qvdynamic/export.h"

/** A thread handle: a HANDLE on Windows, opaque elsewhere. */
typedef void* QvdThreadHandle;

QVD_EXTERN_C_BEGIN

/** Counts one use of the registry; the first use opens it. A call made while
 * the last ThreadCleanup is waiting waits until that cleanup has finished;
 * so a registered thread that calls ThreadStartup or ThreadCleanup then,
 * before it has withdrawn and ended, waits for ever. */
QVD_API void ThreadStartup(void);

/** Counts one use less. The call that ends the last use closes the registry
 * (new registrations are ignored), waits until every registered thread has
 * withdrawn, waits until each of their threads has ended, and closes every
 * handle the registry holds. Returns at once when nothing is registered. */
QVD_API void ThreadCleanup(void);

/** Hands `handle` to the registry while it is open; the registry then owns
 * it. While the registry is closed, and when its table cannot grow (out of
 * memory), the call is ignored and the handle stays the caller's. No function
 * of this header raises an exception. A handle handed over twice counts twice: it stays open until
 * both registrations have been withdrawn. A null handle is ignored. */
QVD_API void RegisterThreadHandle(QvdThreadHandle handle);

/** Withdraws the thread that `handle` stands for; `threadId` is that thread's
 * identifier (CurrentThreadId on that thread). Called by another thread, it
 * first waits for the thread to end and then closes the handle, unless
 * another registration of it is still pending (then the last withdrawal
 * closes it). Called by the thread itself, it leaves the handle to be closed
 * once the thread has ended. No withdrawal waits on a handle the registry
 * has closed: while one waits, the registry keeps the handle open.
 * A withdrawal that matches no registration still to be withdrawn (the
 * registration was ignored, or was withdrawn already) changes nothing. One
 * of a handle the registry does not hold waits on it as the caller's handle;
 * so the caller must not withdraw a handle after the withdrawals of its
 * accepted registrations have let the registry close it. A null handle
 * changes nothing. */
QVD_API void UnregisterThreadHandle(QvdThreadHandle handle, uint32_t threadId);

/** A new handle of the calling thread, or null when none can be made. On
 * Windows a duplicate of the thread's own handle. */
QVD_API QvdThreadHandle OpenCurrentThreadHandle(void);

/** Releases a handle made by OpenCurrentThreadHandle and not handed to the
 * registry. Null is accepted. */
QVD_API void CloseThreadHandle(QvdThreadHandle handle);

/** The calling thread's identifier, unique among running threads. */
QVD_API uint32_t CurrentThreadId(void);

QVD_EXTERN_C_END

#endif /* QVDYNAMIC_THREADS_H */
