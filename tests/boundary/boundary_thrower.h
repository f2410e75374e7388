// A small shared library that raises exceptions for boundary_test: a C++
// exception raised in one module must reach a handler in another, as the
// library's own exceptions reach its callers. Built with the library's
// compiler settings and runtime linkage.
#ifndef QVDYNAMIC_TESTS_BOUNDARY_THROWER_H
#define QVDYNAMIC_TESTS_BOUNDARY_THROWER_H

#include <exception>

#if defined(_WIN32)
#if defined(BOUNDARY_THROWER_BUILDING)
#define BOUNDARY_THROWER_API __declspec(dllexport)
#else
#define BOUNDARY_THROWER_API __declspec(dllimport)
#endif
#else
#define BOUNDARY_THROWER_API __attribute__((visibility("default")))
#endif

// An exception class of the thrower's own, its type information emitted
// there (what() is its key function).
class BOUNDARY_THROWER_API BoundaryException : public std::exception {
 public:
  const char* what() const noexcept override;
};

extern "C" {
// Raises BoundaryException when `own` is true, std::out_of_range otherwise.
BOUNDARY_THROWER_API void ThrowAcrossModules(bool own);
}

// The same through a virtual call on an object the thrower made.
class Thrower {
 public:
  virtual void Throw() = 0;
};
extern "C" BOUNDARY_THROWER_API Thrower* TheThrower();

#endif  // QVDYNAMIC_TESTS_BOUNDARY_THROWER_H
