// The one allocation route of the library: every block the library takes
// from the heap comes from Allocate and goes back through Deallocate, the
// exported qvd_malloc and qvd_free included, and so does every node of a
// standard container (LibraryAllocator) and every object made by New.
// Production builds go straight to the C runtime heap; the internal test
// build can make the n-th allocation from now fail, to prove that each
// operation answers a failure as its contract says.
//
// The out-of-memory policy (each public header states it per operation):
// - a C function (qvd_*, VDT*, SIMap*, the thread functions, the guts
//   factories, the QvdAbi functions) never lets an exception out; it reports
//   the failure by null, false, -1 or a QvdAbi code, or leaves everything as
//   it was where it returns nothing;
// - a guts method returns null where its result is a pointer (Clone, Begin,
//   End, Find, ToText) and raises nothing;
// - only the dictionary's Set and GetOrAdd, whose contract has no other
//   channel, raise std::bad_alloc, with the dictionary as it was: on
//   Windows their slots raise MSVC's form for modules built by MSVC, and a
//   GNU compiler's modules reach them through the QvdAbi functions, which
//   report, and raise in the caller's own code;
// - AString's inline members raise std::bad_alloc in the caller's own code,
//   from the code of the exported function;
// - every compound change is all or nothing: a failure leaves the values
//   involved as they were.
#ifndef QVDYNAMIC_RUNTIME_ALLOC_H
#define QVDYNAMIC_RUNTIME_ALLOC_H

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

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

// A new T made from `args` in a block from Allocate, or null when there is
// no block. T's constructor must not raise.
template <class T, class... Args>
T* New(Args&&... args) noexcept {
  void* block = Allocate(sizeof(T));
  return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys an object made by New and returns its block. Null is accepted.
template <class T>
void Delete(T* object) noexcept {
  if (object == nullptr) return;
  object->~T();
  Deallocate(object);
}

// The allocator of the library's standard containers: blocks from Allocate.
// Raises std::bad_alloc when there is none, which the container's user
// catches or lets through as its own contract says.
template <class T>
struct LibraryAllocator {
  using value_type = T;
  LibraryAllocator() = default;
  template <class U>
  LibraryAllocator(const LibraryAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = Allocate(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { Deallocate(block); }
  template <class U>
  bool operator==(const LibraryAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const LibraryAllocator<U>&) const noexcept { return false; }
};

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_ALLOC_H
