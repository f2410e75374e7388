// Allocation of the library's own objects and buffers. Production builds go
// straight to the C runtime heap; the internal test build can make the n-th
// allocation from now fail, to prove the paths that answer null.
#ifndef QVDYNAMIC_RUNTIME_ALLOC_H
#define QVDYNAMIC_RUNTIME_ALLOC_H

#include <cstddef>
#include <cstdlib>

namespace qvd {

#if defined(QVD_TEST_HOOKS)
// Whether the allocation about to be made is to fail.
bool AllocationShouldFail();
// Makes the allocation `countdown` allocations from now fail (1 is the very
// next one); 0 turns failures off.
void FailAllocationAfter(unsigned countdown);
// Guts objects made and not yet destroyed.
long LiveGutsCount();
// Guts objects made since the process started.
long MadeGutsCount();
void CountGutsObject(int delta);
#else
inline void CountGutsObject(int) {}
inline bool AllocationShouldFail() { return false; }
#endif

// A block of `size` bytes, or null.
inline void* Allocate(std::size_t size) {
  if (AllocationShouldFail()) return nullptr;
  return std::malloc(size);
}

inline void Deallocate(void* block) { std::free(block); }

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_ALLOC_H
