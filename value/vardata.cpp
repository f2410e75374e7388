// The VarData operations that are not inline: construction and assignment
// from text, borrowing text, and ordering.
#include "qvdynamic/vardata.h"

#include <cstdint>

#include "runtime/borrowed_interface.h"
#include "text/case_fold.h"
#include "value/compare_walk.h"
#include "value/vardata_core.h"

namespace {

const char kEmptyText[1] = {'\0'};
const qvd_wchar kEmptyWideText[1] = {0};

// -1, 0 or 1 as address a orders before, equal to or after address b.
std::int32_t CompareAddresses(std::uintptr_t a, std::uintptr_t b) {
  return a < b ? -1 : (a == b ? 0 : 1);
}

}  // namespace

namespace qvd {

IVarDataGuts* VarDataCore::MakeTextGuts(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  return NewAnsiGuts(text);
}

IVarDataGuts* VarDataCore::MakeTextGuts(const qvd_wchar* text) {
  if (text == nullptr || text[0] == 0) return nullptr;
  return NewUnicodeGuts(text);
}

void VarDataCore::AssignTextGuts(VarData& self, VarDataType type, IVarDataGuts* guts) noexcept {
  self.Clear();
  self.type_ = TagNumber(type);
  self.SetGutsPointer(guts);
}

// Construction and assignment from text alike: the new guts copy the text
// before the old ones go, so `text` may be borrowed from this very value.
void VarDataCore::SetText(VarData& self, const char* text) {
  AssignTextGuts(self, VarDataType::Ansi, MakeTextGuts(text));
}

void VarDataCore::SetText(VarData& self, const qvd_wchar* text) {
  AssignTextGuts(self, VarDataType::Unicode, MakeTextGuts(text));
}

bool VarDataCore::GetText(const VarData& self, const char** text) {
  if (self.Type() != VarDataType::Ansi) return false;
  IVarDataGuts* guts = self.GutsPointer();
  if (guts == nullptr) {
    *text = kEmptyText;
    return true;
  }
  // The text stays the value's: the interface is only looked through.
  const LookThrough<IVarDataAnsi> ansi(guts, IID_IVarDataAnsi);
  if (!ansi) return false;
  *text = ansi->GetText();
  return true;
}

bool VarDataCore::GetText(const VarData& self, const qvd_wchar** text) {
  if (self.Type() != VarDataType::Unicode) return false;
  IVarDataGuts* guts = self.GutsPointer();
  if (guts == nullptr) {
    *text = kEmptyWideText;
    return true;
  }
  const LookThrough<IVarDataUnicode> unicode(guts, IID_IVarDataUnicode);
  if (!unicode) return false;
  *text = unicode->GetText();
  return true;
}

std::int32_t VarDataCore::Compare(const VarData& self, const VarData& other) {
  const std::uint16_t ta = TagNumber(self.Type());
  const std::uint16_t tb = TagNumber(other.Type());
  if (ta != tb) return static_cast<std::int32_t>(ta) - static_cast<std::int32_t>(tb);

  switch (self.Type()) {
    case VarDataType::Void:
    case VarDataType::Empty:
    case VarDataType::Reserved8:
      return 0;
    case VarDataType::Bool:
      return static_cast<std::int32_t>(self.payload_.bytes[0]) -
             static_cast<std::int32_t>(other.payload_.bytes[0]);
    case VarDataType::Double: {
      double a;
      double b;
      std::memcpy(&a, &self.payload_, sizeof a);
      std::memcpy(&b, &other.payload_, sizeof b);
      const double d = a - b;
      if (d > 0.0) return 1;
      if (d == 0.0) return 0;
      return -1;  // less, or unordered (a NaN)
    }
    case VarDataType::UInt64: {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, &self.payload_, sizeof a);
      std::memcpy(&b, &other.payload_, sizeof b);
      return a < b ? -1 : (a == b ? 0 : 1);
    }
    default:
      break;
  }

  IVarDataGuts* a = self.GutsPointer();
  IVarDataGuts* b = other.GutsPointer();
  if ((ta & GutsFlag) != 0 && a != nullptr && b != nullptr) {
    if (!qvd::IsContainerTag(ta)) return a->Compare(b);
    // A container equals itself: no walk (for one holding a NaN the walk
    // would say "before", which no caller wants of one object).
    if (a == b) return 0;
    if (!CompareLevel::AtLimit()) {
      // A pair inside a container may be reached again through shared
      // sub-values; each pair found equal is walked once. The strings of
      // the walk fold with one reading of the locale.
      CaseFold fold;
      return CompareOnce(a, b, CompareOrder::Value, [a, b] { return a->Compare(b); });
    }
    // Too deep: the containers order as addresses, as null pointers do.
  }
  // A null guts pointer, or a tag without guts: the payload pointers as
  // addresses (null orders first).
  return CompareAddresses(reinterpret_cast<std::uintptr_t>(a), reinterpret_cast<std::uintptr_t>(b));
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

void QvdAbiVarDataSetAnsi(VarData* self, const char* text) {
  if (self == nullptr) return;
  qvd::VarDataCore::SetText(*self, text);
}

void QvdAbiVarDataSetUnicode(VarData* self, const qvd_wchar* text) {
  if (self == nullptr) return;
  qvd::VarDataCore::SetText(*self, text);
}

bool QvdAbiVarDataGetAnsi(const VarData* self, const char** text) {
  if (self == nullptr || text == nullptr) return false;
  return qvd::VarDataCore::GetText(*self, text);
}

bool QvdAbiVarDataGetUnicode(const VarData* self, const qvd_wchar** text) {
  if (self == nullptr || text == nullptr) return false;
  return qvd::VarDataCore::GetText(*self, text);
}

std::int32_t QvdAbiVarDataCompare(const VarData* self, const VarData* other) {
  if (self == nullptr || other == nullptr) return 0;
  return qvd::VarDataCore::Compare(*self, *other);
}

const char* QvdAbiVarDataTypeName(std::uint16_t tag) {
  switch (static_cast<VarDataType>(tag)) {
    case VarDataType::Void: return "Void";
    case VarDataType::Empty: return "Empty";
    case VarDataType::Bool: return "Bool";
    case VarDataType::Double: return "Double";
    case VarDataType::UInt64: return "UInt64";
    case VarDataType::Reserved8: return "Reserved8";
    case VarDataType::Reserved11: return "Reserved11";
    case VarDataType::Ansi: return "Ansi";
    case VarDataType::Unicode: return "Unicode";
    case VarDataType::Dictionary: return "Dictionary";
    case VarDataType::Sequence: return "Sequence";
    case VarDataType::Raw: return "Raw";
    case VarDataType::Cell: return "Cell";
  }
  return nullptr;
}

QVD_EXTERN_C_END
