// VarDataDictionary: the guts of a Dictionary value, entries from VarData
// keys to VarData values in ascending key order, with its iterator and its
// text rendering.
#ifndef QVDYNAMIC_DICTIONARY_DICTIONARY_H
#define QVDYNAMIC_DICTIONARY_DICTIONARY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>

#include "guts/guts_object.h"
#include "runtime/alloc.h"
#include "qvdynamic/vardata.h"

namespace qvd {

// The order of dictionary keys: VarData::Compare, made a strict weak order
// however deep a NaN sits. All NaN doubles are one key, ordered before every
// other Double, and equal infinities are one key. Sequence, cell and
// dictionary keys are walked as Compare walks them, but with this same order
// for their elements, held values, keys and values; a missing element of the
// shorter sequence counts as Empty (Compare makes the shorter one first
// whatever the longer holds, which breaks transitivity for a trailing Void).
// A container equals itself; below kMaxNestingDepth containers order by
// address, as in Compare. Every other pair orders exactly as Compare orders
// it.
std::int32_t CompareKeys(const VarData& a, const VarData& b);

struct KeyLess {
  bool operator()(const VarData& a, const VarData& b) const { return CompareKeys(a, b) < 0; }
};

class VarDataDictionary final : public GutsObject<VarDataDictionary, IVarDataDictionary> {
 public:
  static constexpr bool kHoldsValues = true;
  using Entries =
      std::map<VarData, VarData, KeyLess, LibraryAllocator<std::pair<const VarData, VarData>>>;

  static VarDataDictionary* Create();
  static void Destroy(VarDataDictionary* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override { return !entries_.empty(); }
  double ToDouble() override { return static_cast<double>(entries_.size()); }
  std::int32_t Compare(IVarDataGuts* other) override;

  // Out of memory: raise std::bad_alloc, the dictionary as it was; with the
  // MSVC slot forms they raise nothing, Set changes nothing and GetOrAdd
  // gives the stand-in missing_ (made Empty).
  void Set(const VarData& key, const VarData& value) override;
#if QVD_MSVC_SLOT_FORMS
  // Raises nothing: for a missing key the stand-in missing_, made Empty.
  VarData& GetEntry(const VarData& key) override;
#else
  // Raises KeyErrorException for a missing key.
  VarData& Get(const VarData& key) override;
#endif
  VarData& GetOrAdd(const VarData& key) override;
  IVarDataIterator* Begin() override;
  IVarDataIterator* End() override;
  IVarDataIterator* Find(const VarData& key) override;
  void Remove(const VarData& key) override;
  bool HasKey(const VarData& key) override;
  IVarDataDictionary* Clone() override;
  qvd_wchar* ToText() override;
  std::uint32_t GetCount() override { return static_cast<std::uint32_t>(entries_.size()); }

  const Entries& entries() const { return entries_; }

 private:
  VarDataDictionary() = default;
  ~VarDataDictionary() = default;

  IVarDataIterator* MakeIterator(Entries::iterator position);
  // The key's entry, added with an Empty value when absent. Raises
  // std::bad_alloc, the dictionary as it was, when the entry cannot be made.
  VarData& Entry(const VarData& key);

  Entries entries_;
#if QVD_MSVC_SLOT_FORMS
  VarData missing_;  // what GetEntry gives for a missing key, GetOrAdd without memory
#endif
};

class VarDataDictionaryIterator final : public IVarDataIterator {
 public:
  VarDataDictionaryIterator(VarDataDictionary::Entries* entries,
                            VarDataDictionary::Entries::iterator position)
      : position_(position), entries_(entries) {}

  // Iterators come from the library's allocator and go back to it, also
  // when a module deletes one through the virtual destructor.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
  }
  static void operator delete(void* block) noexcept { Deallocate(block); }
  static void operator delete(void* block, const std::nothrow_t&) noexcept { Deallocate(block); }

  void Destroy() override { delete this; }
#if QVD_MSVC_SLOT_FORMS
  // MSVC's scalar deleting destructor: bit 0 of `flags` frees the iterator.
  void* DestructorSlot(unsigned int flags) override {
    void* self = this;
    if ((flags & 1u) != 0) {
      delete this;
    } else {
      this->~VarDataDictionaryIterator();
    }
    return self;
  }
#endif
  VarData& Value() override;
  const VarData& Key() override;
  const VarData& ConstValue() override { return Value(); }
  // The end position stays where it is, and so does the first entry: the
  // tree's own iterator has no defined step past either.
  void Next() override {
    if (position_ != entries_->end()) ++position_;
  }
  void Prev() override {
    if (position_ != entries_->begin()) --position_;
  }
  bool Equals(IVarDataIterator* other) override;
  IVarDataIterator* Clone() override;

 private:
  VarDataDictionary::Entries::iterator position_;
  VarDataDictionary::Entries* entries_;  // whose end position this is
  VarData none_;                         // what Key and Value give at the end
};

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_DICTIONARY_H
