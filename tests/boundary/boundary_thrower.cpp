/*
 * Raises a locally defined exception or a standard one, from a plain function or through a virtual
 * call on one static object.
 */
#include "boundary_thrower.h"

#include <stdexcept>

const char* BoundaryException::what() const noexcept { return "key error"; }

void ThrowAcrossModules(bool own) {
  if (own) throw BoundaryException();
  throw std::out_of_range("out of range");
}

namespace {
class ThrowingThrower final : public Thrower {
 public:
  void Throw() override { throw BoundaryException(); }
};
ThrowingThrower g_thrower;
}  // namespace

Thrower* TheThrower() { return &g_thrower; }
