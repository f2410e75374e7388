// Small helpers shared by the tests.
#ifndef QVDYNAMIC_TESTS_TEST_SUPPORT_H
#define QVDYNAMIC_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

#endif  // QVDYNAMIC_TESTS_TEST_SUPPORT_H
