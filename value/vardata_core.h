// VarDataCore: the library's side of VarData, behind the QvdAbi functions
// that VarData's inline members call (qvdynamic/vardata.h). Each function
// here is one of those members, with the value as its first argument; the
// helpers are what several of them share.
#ifndef QVDYNAMIC_VALUE_VARDATA_CORE_H
#define QVDYNAMIC_VALUE_VARDATA_CORE_H

#include <cstdint>

#include "qvdynamic/vardata.h"

namespace qvd {

struct VarDataCore {
  // ---- The members (value/vardata.cpp, conversion.cpp, elements.cpp) ------
  static void SetText(VarData& self, const char* text);
  static void SetText(VarData& self, const qvd_wchar* text);
  static bool GetText(const VarData& self, const char** text);
  static bool GetText(const VarData& self, const qvd_wchar** text);
  static std::int32_t Compare(const VarData& self, const VarData& other);
  static bool ToBool(const VarData& self);
  static double ToDouble(const VarData& self);
  static void ChangeType(VarData& self, VarDataType target);
  static VarData GetElement(const VarData& self, std::uint32_t index);
  static void SetElement(VarData& self, std::uint32_t index, VarData&& value);
  static void SetElement(VarData& self, std::uint32_t row, std::uint32_t column, VarData&& value);
  static std::uint32_t Size(const VarData& self);
  static VarData Adopt(VarDataType type, IVarDataGuts* guts);

  // ---- Helpers --------------------------------------------------------------
  // Makes the guts for a text value (null for a null or empty text).
  static IVarDataGuts* MakeTextGuts(const char* text);
  static IVarDataGuts* MakeTextGuts(const qvd_wchar* text);
  // Clears the value, then gives it the tag and the guts (adopted).
  static void AssignTextGuts(VarData& self, VarDataType type, IVarDataGuts* guts) noexcept;
  // Whether the guts are held by another value too.
  static bool IsShared(const VarData& self);
  // Stores `value` at `index` as SetElement describes, all or nothing: false,
  // with the value unchanged, when memory runs out.
  static bool StoreElement(VarData& self, std::uint32_t index, VarData&& value);
  // Becomes `type` with a zero payload, releasing what it held.
  static void ClearTo(VarData& self, std::uint16_t type) noexcept;
};

}  // namespace qvd

#endif  // QVDYNAMIC_VALUE_VARDATA_CORE_H
