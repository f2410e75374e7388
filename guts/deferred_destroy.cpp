// The per-thread queue of guts destructions that DestroyDeferred defers.
#include <cstring>

#include "guts/guts_object.h"
#include "runtime/alloc.h"

namespace qvd {

namespace {

struct PendingDestroy {
  void* object;
  DestroyFunction destroy;
};

// Entries held without allocating; deeper queues spill to the heap.
constexpr std::size_t kInlineEntries = 32;

// Trivially destructible and zero-initialised, so that every thread has one
// without a constructor or an exit handler. The heap part exists only while
// the outermost destruction drains it.
struct DestroyQueue {
  bool draining;
  std::size_t count;
  std::size_t heapCapacity;
  PendingDestroy* heap;
  PendingDestroy inline_entries[kInlineEntries];
};

thread_local DestroyQueue t_queue;

PendingDestroy& Entry(DestroyQueue& queue, std::size_t index) {
  return index < kInlineEntries ? queue.inline_entries[index]
                                : queue.heap[index - kInlineEntries];
}

// Appends an entry; false when the heap part cannot grow.
bool Push(DestroyQueue& queue, PendingDestroy entry) {
  if (queue.count >= kInlineEntries && queue.count - kInlineEntries == queue.heapCapacity) {
    const std::size_t capacity = queue.heapCapacity == 0 ? 64 : queue.heapCapacity * 2;
    if (capacity > static_cast<std::size_t>(-1) / sizeof(PendingDestroy)) return false;
    // When it cannot grow the caller destroys the object at once, one level
    // deeper on the stack: a failure costs depth, never an object.
    auto* grown = static_cast<PendingDestroy*>(Allocate(capacity * sizeof(PendingDestroy)));
    if (grown == nullptr) return false;
    if (queue.heapCapacity != 0) {
      std::memcpy(grown, queue.heap, queue.heapCapacity * sizeof(PendingDestroy));
    }
    Deallocate(queue.heap);
    queue.heap = grown;
    queue.heapCapacity = capacity;
  }
  Entry(queue, queue.count) = entry;
  ++queue.count;
  return true;
}

}  // namespace

void DestroyDeferred(void* object, DestroyFunction destroy) {
  DestroyQueue& queue = t_queue;
  if (queue.draining) {
    if (!Push(queue, PendingDestroy{object, destroy})) destroy(object);
    return;
  }
  queue.draining = true;
  destroy(object);
  while (queue.count != 0) {
    --queue.count;
    const PendingDestroy next = Entry(queue, queue.count);
    next.destroy(next.object);
  }
  Deallocate(queue.heap);
  queue.heap = nullptr;
  queue.heapCapacity = 0;
  queue.draining = false;
}

}  // namespace qvd
