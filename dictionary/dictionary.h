// VarDataDictionary: the guts of a Dictionary value, entries from VarData
// keys to VarData values in ascending key order, with its iterator and its
// text rendering.
#ifndef QVDYNAMIC_DICTIONARY_DICTIONARY_H
#define QVDYNAMIC_DICTIONARY_DICTIONARY_H

#include <cstdint>
#include <map>

#include "guts/guts_object.h"
#include "qvdynamic/vardata.h"

namespace qvd {

// The order of dictionary keys: VarData::Compare, made total. All NaN
// doubles are one key, ordered before every other Double, and equal
// infinities are one key; sequence keys compare their elements by this same
// order. Every other pair orders exactly as Compare orders it.
std::int32_t CompareKeys(const VarData& a, const VarData& b);

struct KeyLess {
  bool operator()(const VarData& a, const VarData& b) const { return CompareKeys(a, b) < 0; }
};

class VarDataDictionary final : public GutsObject<VarDataDictionary, IVarDataDictionary> {
 public:
  static constexpr bool kHoldsValues = true;
  using Entries = std::map<VarData, VarData, KeyLess>;

  static VarDataDictionary* Create();
  static void Destroy(VarDataDictionary* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override { return !entries_.empty(); }
  double ToDouble() override { return static_cast<double>(entries_.size()); }
  std::int32_t Compare(IVarDataGuts* other) override;

  void Set(const VarData& key, const VarData& value) override;
  VarData& Get(const VarData& key) override;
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

  Entries entries_;
};

class VarDataDictionaryIterator final : public IVarDataIterator {
 public:
  VarDataDictionaryIterator(VarDataDictionary::Entries* entries,
                            VarDataDictionary::Entries::iterator position)
      : position_(position), entries_(entries) {}

  void Destroy() override { delete this; }
  VarData& Value() override { return position_->second; }
  const VarData& Key() override { return position_->first; }
  const VarData& ConstValue() override { return position_->second; }
  void Next() override { ++position_; }
  void Prev() override { --position_; }
  bool Equals(IVarDataIterator* other) override;
  IVarDataIterator* Clone() override;

 private:
  VarDataDictionary::Entries::iterator position_;
  VarDataDictionary::Entries* entries_;  // whose end position this is
};

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_DICTIONARY_H
