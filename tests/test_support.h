// Small helpers shared by the tests.
#ifndef QVDYNAMIC_TESTS_TEST_SUPPORT_H
#define QVDYNAMIC_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvdynamic.h"

// A 16-bit text literal of the platform's qvd_wchar type.
#if defined(_WIN32)
#define QW(text) L##text
#else
#define QW(text) u##text
#endif

using WideString = std::basic_string<qvd_wchar>;

// The same text as 16-bit characters, each byte one character (0 to 255):
// ASCII text stays the same text.
inline WideString Widen(std::string_view text) {
  WideString wide;
  wide.reserve(text.size());
  for (char c : text) wide.push_back(static_cast<qvd_wchar>(static_cast<unsigned char>(c)));
  return wide;
}

// The reference count of a guts object, read through an AddRef and Release
// pair (which leaves it as it was).
inline long RefCount(IUnknown* object) {
  object->AddRef();
  return static_cast<long>(object->Release());
}

// Owns one reference on a COM object.
template <class T>
struct Releaser {
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
template <class T>
using Owned = std::unique_ptr<T, Releaser<T>>;

// The text of an 8-bit string guts object as a std::string.
inline std::string TextOf(IAnsiGuts* guts) { return std::string(guts->GetText(), guts->GetLength()); }

// A cell (numbers 0, 0) holding `value`.
inline VarData CellOf(const VarData& value) {
  return VarData::Adopt(VarDataType::Cell, NewCellGuts(0, 0, value));
}

// A sequence of the given elements.
inline VarData SequenceOf(std::initializer_list<VarData> elements) {
  VarData sequence;
  std::uint32_t i = 0;
  for (const VarData& element : elements) sequence.SetElement(i++, element);
  return sequence;
}

// A dictionary of the given entries.
inline VarData NewDict(std::initializer_list<std::pair<VarData, VarData>> entries) {
  VarData value = VarData::NewDictionary();
  for (const auto& [key, item] : entries) {
    static_cast<IVarDataDictionary*>(value.Guts())->Set(key, item);
  }
  return value;
}

// The text of a dictionary as ToText writes it, pieced together entry by
// entry: the dictionary walked with its public iterator, each entry
// rendered as the only entry of a dictionary of its own.
inline WideString TextEntryByEntry(IVarDataDictionary* dictionary) {
  WideString text = Widen("{");
  IVarDataIterator* at = dictionary->Begin();
  IVarDataIterator* end = dictionary->End();
  for (bool first = true; !at->Equals(end); at->Next(), first = false) {
    VarData single = VarData::NewDictionary();
    static_cast<IVarDataDictionary*>(single.Guts())->Set(at->Key(), at->Value());
    qvd_wchar* piece = static_cast<IVarDataDictionary*>(single.Guts())->ToText();
    const WideString entry(piece);
    qvd_free(piece);
    if (!first) text += Widen(",");
    text += entry.substr(1, entry.size() - 2);  // without its braces
  }
  end->Destroy();
  at->Destroy();
  return text + Widen("}");
}

// A sequence of the test's own, as another module implements one: the
// library reaches its elements only through its slots.
class ForeignSequence final : public IVarDataSequence {
 public:
  // A Sequence value holding a new foreign sequence of the elements.
  static VarData Of(std::initializer_list<VarData> elements) {
    auto* sequence = new ForeignSequence;
    sequence->items_.assign(elements.begin(), elements.end());
    return VarData::Adopt(VarDataType::Sequence, sequence);
  }
  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (std::memcmp(&iid, &IID_IUnknown, sizeof iid) == 0 ||
        std::memcmp(&iid, &IID_IVarDataGuts, sizeof iid) == 0 ||
        std::memcmp(&iid, &IID_IVarDataSequence, sizeof iid) == 0) {
      *object = static_cast<IVarDataSequence*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  qvd_ulong QVD_COMCALL AddRef() override { return static_cast<qvd_ulong>(++refs_); }
  qvd_ulong QVD_COMCALL Release() override {
    const long count = --refs_;
    if (count == 0) delete this;
    return static_cast<qvd_ulong>(count);
  }
  bool ToBool() override { return !items_.empty() && items_[0].ToBool(); }
  double ToDouble() override { return items_.empty() ? 0.0 : items_[0].ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override {
    const auto& those =
        static_cast<ForeignSequence*>(static_cast<IVarDataSequence*>(other))->items_;
    for (std::size_t i = 0; i < items_.size() && i < those.size(); ++i) {
      if (const std::int32_t c = items_[i].Compare(those[i])) return c;
    }
    return items_.size() < those.size() ? -1 : (items_.size() == those.size() ? 0 : 1);
  }
#if QVD_MSVC_SLOT_FORMS
  VarDataImage* GetAtSlot(VarDataImage* result, std::uint32_t index) override {
    *result = Element(index).TakeImage();
    return result;
  }
  void SetAtSlot(std::uint32_t index, VarDataImage value) override {
    Store(index, VarData::AdoptImage(value));
  }
#else
  VarData GetAt(std::uint32_t index) override { return Element(index); }
  void SetAt(std::uint32_t index, VarData value) override {
    Store(index, static_cast<VarData&&>(value));
  }
#endif
  std::uint32_t GetCount() override { return static_cast<std::uint32_t>(items_.size()); }
  IVarDataSequence* Clone() override {
    auto* copy = new ForeignSequence;
    copy->items_ = items_;
    return copy;
  }

 private:
  ForeignSequence() = default;
  ~ForeignSequence() = default;
  VarData Element(std::uint32_t index) const {
    return index < items_.size() ? items_[index] : VarData();
  }
  void Store(std::uint32_t index, VarData&& value) {
    if (index >= items_.size()) {
      if (value.Type() == VarDataType::Empty) return;
      items_.resize(std::size_t{index} + 1);
    }
    items_[index] = static_cast<VarData&&>(value);
  }

  std::vector<VarData> items_;
  long refs_ = 1;
};

#endif  // QVDYNAMIC_TESTS_TEST_SUPPORT_H
