// Which thread-handle backend the internal tests use. Valgrind does not know
// the thread pidfd system call (it prints a warning for each call and fails
// it), so under valgrind every test uses the exit notifier, which valgrind
// runs like any other code; the tests of the preferred backend then prove
// the notifier once more. The choice is the test program's: the library
// itself reads no configuration, and only remembers that the system call
// failed as unknown.
#ifndef QVDYNAMIC_TESTS_INTERNAL_HANDLE_BACKEND_H
#define QVDYNAMIC_TESTS_INTERNAL_HANDLE_BACKEND_H

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define QVD_TESTS_HAVE_VALGRIND_H 1
#endif
#endif

#include "runtime/platform.h"

namespace handle_backend {

// Whether the program runs under valgrind.
inline bool UnderValgrind() {
#if defined(QVD_TESTS_HAVE_VALGRIND_H)
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

// Makes the handles made from now on use the exit notifier when `notifier`
// is set or the program runs under valgrind, the preferred backend otherwise.
inline void Use(bool notifier) {
  qvd::platform::ForceThreadExitNotifierForTests(notifier || UnderValgrind());
}

}  // namespace handle_backend

#endif  // QVDYNAMIC_TESTS_INTERNAL_HANDLE_BACKEND_H
