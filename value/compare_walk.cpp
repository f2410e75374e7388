#include "value/compare_walk.h"

#include <cstddef>
#include <cstring>

#include "runtime/alloc.h"

namespace qvd {

namespace {

// One remembered pair, with a reference on each object. `a` is never null
// in a used slot.
struct EqualPair {
  IVarDataGuts* a;
  IVarDataGuts* b;
  CompareOrder order;
};

// An open-addressing set of pairs, linear probing, at most half full. It
// starts in a small table inside the thread's state and moves to the heap
// when that fills; the heap table is freed when the outermost comparison
// ends, so an idle thread holds no memory for it.
constexpr std::size_t kInlineSlots = 64;

struct CompareState {
  std::uint32_t depth = 0;
  std::size_t used = 0;
  std::size_t capacity = kInlineSlots;  // a power of two
  EqualPair* slots = nullptr;           // null: the inline table
  EqualPair inline_slots[kInlineSlots] = {};
};

CompareState& State() noexcept {
  thread_local CompareState state;
  return state;
}

EqualPair* Table(CompareState& state) noexcept {
  return state.slots != nullptr ? state.slots : state.inline_slots;
}

std::size_t Hash(const IVarDataGuts* a, const IVarDataGuts* b, CompareOrder order) noexcept {
  // Unsigned arithmetic: the products wrap by definition.
  std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a)) *
                    0x9E3779B97F4A7C15u;
  h ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b)) * 0xC2B2AE3D27D4EB4Fu +
       static_cast<std::uint64_t>(order);
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

// The slot of the pair, or the empty slot where it would go.
EqualPair* Probe(EqualPair* table, std::size_t capacity, const IVarDataGuts* a,
                 const IVarDataGuts* b, CompareOrder order) noexcept {
  std::size_t i = Hash(a, b, order) & (capacity - 1);
  for (;;) {
    EqualPair& slot = table[i];
    if (slot.a == nullptr || (slot.a == a && slot.b == b && slot.order == order)) return &slot;
    i = (i + 1) & (capacity - 1);
  }
}

// Doubles the table. False when memory runs out (the table is unchanged).
bool Grow(CompareState& state) noexcept {
  if (state.capacity > (static_cast<std::size_t>(-1) / sizeof(EqualPair)) / 2) return false;
  const std::size_t capacity = state.capacity * 2;
  auto* grown = static_cast<EqualPair*>(Allocate(capacity * sizeof(EqualPair)));
  if (grown == nullptr) return false;
  std::memset(static_cast<void*>(grown), 0, capacity * sizeof(EqualPair));
  EqualPair* old = Table(state);
  for (std::size_t i = 0; i < state.capacity; ++i) {
    if (old[i].a != nullptr) *Probe(grown, capacity, old[i].a, old[i].b, old[i].order) = old[i];
  }
  if (state.slots != nullptr) {
    Deallocate(state.slots);
  } else {
    std::memset(static_cast<void*>(state.inline_slots), 0, sizeof state.inline_slots);
  }
  state.slots = grown;
  state.capacity = capacity;
  return true;
}

// Drops the remembered pairs and their references. The table is taken out
// of the thread's state first: a release may destroy an object, and a
// module's object may compare values while it is destroyed, which starts a
// new outermost comparison on this thread.
void Forget(CompareState& state) noexcept {
  if (state.used == 0) return;
  EqualPair* heap = state.slots;
  std::size_t capacity = state.capacity;
  EqualPair inline_copy[kInlineSlots];
  EqualPair* pairs = heap;
  if (heap == nullptr) {
    std::memcpy(static_cast<void*>(inline_copy), state.inline_slots, sizeof inline_copy);
    std::memset(static_cast<void*>(state.inline_slots), 0, sizeof state.inline_slots);
    pairs = inline_copy;
  }
  state.slots = nullptr;
  state.capacity = kInlineSlots;
  state.used = 0;
  for (std::size_t i = 0; i < capacity; ++i) {
    if (pairs[i].a == nullptr) continue;
    pairs[i].a->Release();
    pairs[i].b->Release();
  }
  Deallocate(heap);
}

}  // namespace

CompareLevel::CompareLevel() noexcept { ++State().depth; }

CompareLevel::~CompareLevel() {
  CompareState& state = State();
  if (--state.depth == 0) Forget(state);
}

bool CompareLevel::AtLimit() noexcept { return State().depth >= kMaxNestingDepth; }

bool CompareLevel::Nested() noexcept { return State().depth != 0; }

bool KnownEqual(IVarDataGuts* a, IVarDataGuts* b, CompareOrder order) noexcept {
  CompareState& state = State();
  if (state.used == 0) return false;
  return Probe(Table(state), state.capacity, a, b, order)->a != nullptr;
}

void RememberEqual(IVarDataGuts* a, IVarDataGuts* b, CompareOrder order) noexcept {
  CompareState& state = State();
  if (state.depth == 0 || a == nullptr || b == nullptr) return;
  // The references first: AddRef is the objects' own code, which must find
  // the table as it was. They go back when the table cannot take the pair
  // or has it already (the caller's references keep both alive).
  a->AddRef();
  b->AddRef();
  EqualPair* slot = nullptr;
  if ((state.used + 1) * 2 <= state.capacity || Grow(state)) {
    slot = Probe(Table(state), state.capacity, a, b, order);
  }
  if (slot == nullptr || slot->a != nullptr) {
    a->Release();
    b->Release();
    return;
  }
  *slot = EqualPair{a, b, order};
  ++state.used;
}

}  // namespace qvd
