#include "value/compare_walk.h"

#include <cstddef>
#include <cstring>

#include "runtime/alloc.h"

namespace qvd {

namespace {

// One remembered pair. `a` is never null in a used slot.
struct EqualPair {
  std::uintptr_t a;
  std::uintptr_t b;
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

std::size_t Hash(std::uintptr_t a, std::uintptr_t b, CompareOrder order) noexcept {
  // Unsigned arithmetic: the products wrap by definition.
  std::uint64_t h = static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15u;
  h ^= static_cast<std::uint64_t>(b) * 0xC2B2AE3D27D4EB4Fu + static_cast<std::uint64_t>(order);
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

// The slot of the pair, or the empty slot where it would go.
EqualPair* Probe(EqualPair* table, std::size_t capacity, std::uintptr_t a, std::uintptr_t b,
                 CompareOrder order) noexcept {
  std::size_t i = Hash(a, b, order) & (capacity - 1);
  for (;;) {
    EqualPair& slot = table[i];
    if (slot.a == 0 || (slot.a == a && slot.b == b && slot.order == order)) return &slot;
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
    if (old[i].a != 0) *Probe(grown, capacity, old[i].a, old[i].b, old[i].order) = old[i];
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

void Forget(CompareState& state) noexcept {
  if (state.used == 0) return;
  if (state.slots != nullptr) {
    Deallocate(state.slots);
    state.slots = nullptr;
    state.capacity = kInlineSlots;
  } else {
    std::memset(static_cast<void*>(state.inline_slots), 0, sizeof state.inline_slots);
  }
  state.used = 0;
}

}  // namespace

CompareLevel::CompareLevel() noexcept { ++State().depth; }

CompareLevel::~CompareLevel() {
  CompareState& state = State();
  if (--state.depth == 0) Forget(state);
}

bool CompareLevel::AtLimit() noexcept { return State().depth >= kMaxNestingDepth; }

bool CompareLevel::Nested() noexcept { return State().depth != 0; }

bool KnownEqual(const void* a, const void* b, CompareOrder order) noexcept {
  CompareState& state = State();
  if (state.used == 0) return false;
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return Probe(Table(state), state.capacity, x, y, order)->a != 0;
}

void RememberEqual(const void* a, const void* b, CompareOrder order) noexcept {
  CompareState& state = State();
  if (state.depth == 0 || a == nullptr) return;
  if ((state.used + 1) * 2 > state.capacity && !Grow(state)) return;
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  EqualPair* slot = Probe(Table(state), state.capacity, x, y, order);
  if (slot->a != 0) return;
  *slot = EqualPair{x, y, order};
  ++state.used;
}

}  // namespace qvd
