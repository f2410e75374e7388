// VectorGuts: the guts of a Sequence value, an ordered, growable list of
// VarData elements held by value in one contiguous array.
#ifndef QVDYNAMIC_GUTS_VECTOR_GUTS_H
#define QVDYNAMIC_GUTS_VECTOR_GUTS_H

#include <cstdint>

#include "guts/guts_object.h"
#include "qvdynamic/vardata.h"

namespace qvd {

class VectorGuts final : public GutsObject<VectorGuts, IVarDataSequence> {
 public:
  static constexpr bool kHoldsValues = true;
  // A new sequence without elements, count 1; null when it cannot be
  // allocated.
  static VectorGuts* Create();
  static void Destroy(VectorGuts* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override;
  double ToDouble() override;
  std::int32_t Compare(IVarDataGuts* other) override;

#if QVD_MSVC_SLOT_FORMS
  VarDataImage* GetAtSlot(VarDataImage* result, std::uint32_t index) override {
    *result = ElementAt(index).TakeImage();
    return result;
  }
  void SetAtSlot(std::uint32_t index, VarDataImage value) override {
    StoreAt(index, VarData::AdoptImage(value));
  }
#else
  VarData GetAt(std::uint32_t index) override { return ElementAt(index); }
  void SetAt(std::uint32_t index, VarData value) override {
    StoreAt(index, static_cast<VarData&&>(value));
  }
#endif
  std::uint32_t GetCount() override { return count_; }
  IVarDataSequence* Clone() override;

 private:
  VectorGuts() = default;
  ~VectorGuts();

  // A copy of the element at `index`, or Empty at or past the end.
  VarData ElementAt(std::uint32_t index) const;
  // Stores `value` at `index`, growing the sequence as SetAt describes.
  void StoreAt(std::uint32_t index, VarData&& value);
  // Makes room for at least `needed` elements, growing to at least twice
  // the count. False, with nothing changed, when memory runs out.
  bool Reserve(std::uint32_t needed);

  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  VarData* items_ = nullptr;
};

// The value whose reading a sequence's or a cell's reading is: the first
// element of a sequence (Empty when it has none) or a cell's value, followed
// down through nested sequences and cells in a loop, so that a reading needs
// no deeper stack. kMaxNestingDepth containers are followed, the caller's
// own included; a value nested deeper (or one that holds itself) gives Empty,
// which reads as false and 0.0.
VarData ReadingTarget(const VarData& value);

#if defined(QVD_TEST_HOOKS)
// How many sequences Clone has copied since the process started.
long SequenceCloneCount();
#endif

}  // namespace qvd

#endif  // QVDYNAMIC_GUTS_VECTOR_GUTS_H
