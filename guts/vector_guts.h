// VectorGuts: the guts of a Sequence value, an ordered, growable list of
// VarData elements held by value in one contiguous array.
#ifndef QVDYNAMIC_GUTS_VECTOR_GUTS_H
#define QVDYNAMIC_GUTS_VECTOR_GUTS_H

#include <cstdint>

#include "guts/guts_object.h"
#include "guts/slot_forms.h"
#include "qvdynamic/vardata.h"

namespace qvd {

class VectorGuts final : public SequenceObject<VectorGuts> {
 public:
  static constexpr bool kHoldsValues = true;

  // The elements, in place, and their number.
  const VarData* Items() const { return items_; }
  std::uint32_t Count() const { return count_; }
  // A new sequence without elements, count 1; null when it cannot be
  // allocated.
  static VectorGuts* Create();
  static void Destroy(VectorGuts* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override;
  double ToDouble() override;
  std::int32_t Compare(IVarDataGuts* other) override;

  std::uint32_t GetCount() override { return count_; }
  IVarDataSequence* Clone() override;

  // Stores `value` at `index`, growing the sequence as SetAt describes.
  // Once Reserve(index + 1) has succeeded it cannot fail, so that a change
  // of several sequences can allocate everything first and then store.
  void StoreAt(std::uint32_t index, VarData&& value);
  // Makes room for at least `needed` elements, growing to at least twice
  // the count. False, with nothing changed, when memory runs out; the
  // elements stay as they were either way.
  bool Reserve(std::uint32_t needed);

 private:
  friend class SequenceObject<VectorGuts>;  // GetAt and SetAt, both forms

  VectorGuts() noexcept { ClassTable<VectorGuts>::Note(this); }
  ~VectorGuts();

  // A copy of the element at `index`, or Empty at or past the end.
  VarData ElementAt(std::uint32_t index) const;
  // Compare with a sequence that is not one of the library's own.
  std::int32_t CompareWithForeign(IVarDataGuts* other);

  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  VarData* items_ = nullptr;
};

// The library's own sequence that `guts` is, or null (null guts, or another
// module's object, also one that forwards to a sequence of the library's).
// No reference. Known by its class's table of virtual functions, with no
// call: this guards every in-place store.
inline VectorGuts* OwnVector(IVarDataGuts* guts) noexcept {
  if (!ClassTable<VectorGuts>::Holds(guts)) return nullptr;
  return static_cast<VectorGuts*>(static_cast<IVarDataSequence*>(guts));
}

// The elements of a value as GetElement reads them, without copies: a value
// that is no sequence, or holds none, has no elements; a sequence of the
// library's gives its array. `inPlace` is false only for a sequence of
// another module, whose elements only GetElement can read. Valid while the
// value and its elements are unchanged.
struct Elements {
  bool inPlace = true;
  const VarData* items = nullptr;
  std::uint32_t count = 0;

  // Element `index` in place, or null past the end (GetElement gives Empty).
  const VarData* At(std::uint32_t index) const { return index < count ? &items[index] : nullptr; }
};
Elements ElementsOf(const VarData& value);

// The library's own sequence that a Sequence value holds, or null (no
// sequence, no contents, or another module's sequence). No reference.
inline VectorGuts* OwnSequence(const VarData& value) {
  if (value.Type() != VarDataType::Sequence) return nullptr;
  return OwnVector(value.Guts());
}

// The value whose reading a sequence's or a cell's reading is: the first
// element of a sequence (Empty when it has none) or a cell's value, followed
// down through nested sequences and cells in a loop, so that a reading needs
// no deeper stack. kMaxNestingDepth containers are followed, the caller's
// own included; a value nested deeper (or one that holds itself) gives Empty,
// which reads as false and 0.0. The result is borrowed: from `value` and the
// library's own sequences and cells below it, in place, without a count
// change; or from `held`, into which a level of another module's guts (read
// through GetElement or GetContents) or the Empty result is copied. Valid
// while `value` and `held` are unchanged.
const VarData& ReadingTarget(const VarData& value, VarData& held);

#if defined(QVD_TEST_HOOKS)
// How many sequences Clone has copied since the process started.
long SequenceCloneCount();
#endif

}  // namespace qvd

#endif  // QVDYNAMIC_GUTS_VECTOR_GUTS_H
