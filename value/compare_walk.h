// The state of the container comparisons running on this thread: their
// nesting depth, so that Compare and the dictionary's key order stop
// descending at kMaxNestingDepth, and the pairs of containers already found
// equal during the outermost comparison, so that a value whose sub-values are
// shared (a DAG of guts objects) is walked once per pair rather than once per
// path, which would take time exponential in its depth.
#ifndef QVDYNAMIC_VALUE_COMPARE_WALK_H
#define QVDYNAMIC_VALUE_COMPARE_WALK_H

#include <cstdint>

#include "qvdynamic/guts.h"

namespace qvd {

// The two orders that walk containers: VarData::Compare and the dictionary's
// key order. A pair equal under one need not be equal under the other.
enum class CompareOrder : std::uint8_t { Value = 0, Key = 1 };

// Whether values of the tag hold other values (sequences, dictionaries,
// cells): the tags whose comparisons walk containers.
inline bool IsContainerTag(std::uint16_t tag) {
  return (tag & SequenceFlag) != 0 || tag == TagNumber(VarDataType::Dictionary) ||
         tag == TagNumber(VarDataType::Cell);
}

// One level of container comparison, for the life of the object. When the
// outermost level ends, the pairs remembered during it are forgotten: the
// values may change between two comparisons, never during one.
class CompareLevel {
 public:
  CompareLevel() noexcept;
  ~CompareLevel();
  CompareLevel(const CompareLevel&) = delete;
  CompareLevel& operator=(const CompareLevel&) = delete;

  // Whether comparisons on this thread are kMaxNestingDepth containers deep.
  static bool AtLimit() noexcept;
  // Whether the comparison running on this thread is inside a container
  // (only such pairs can be reached twice).
  static bool Nested() noexcept;
};

// Whether the containers a and b were found equal under `order` earlier in
// the outermost comparison running on this thread.
bool KnownEqual(IVarDataGuts* a, IVarDataGuts* b, CompareOrder order) noexcept;
// Records that a and b compare equal under `order`, for the rest of the
// outermost comparison. Forgets nothing it had; records nothing when memory
// runs out (the walk is then merely slower). A pair remembered holds a
// reference on each object until the outermost comparison ends: objects
// made and dropped during the comparison (a module's GetAt or Compare may
// make temporaries) would otherwise free addresses that the next
// temporaries take, and a remembered pair would then stand for objects it
// never saw.
void RememberEqual(IVarDataGuts* a, IVarDataGuts* b, CompareOrder order) noexcept;

// One level of container comparison of a and b: `walk()` compares them one
// level down, unless the pair, nested in an outer comparison, was already
// found equal; a nested pair found equal is remembered. The caller has ruled
// out a == b and the depth limit.
template <typename Walk>
std::int32_t CompareOnce(IVarDataGuts* a, IVarDataGuts* b, CompareOrder order, Walk walk) {
  const bool nested = CompareLevel::Nested();
  if (nested && KnownEqual(a, b, order)) return 0;
  CompareLevel level;
  const std::int32_t result = walk();
  if (nested && result == 0) RememberEqual(a, b, order);
  return result;
}

}  // namespace qvd

#endif  // QVDYNAMIC_VALUE_COMPARE_WALK_H
