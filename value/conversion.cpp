// The readings ToBool and ToDouble, and ChangeType.
#include <cmath>
#include <cstring>

#include "qvdynamic/memory.h"
#include "qvdynamic/text.h"
#include "qvdynamic/vardata.h"
#include "runtime/alloc.h"
#include "runtime/borrowed_interface.h"
#include "text/render.h"
#include "value/text_convert.h"
#include "value/vardata_core.h"

namespace {

constexpr double kNanosecondsPerDay = 86400000000000.0;

const char kOn[] = "on";
const char kOff[] = "off";
// Spelled out character by character because qvd_wchar is wchar_t on some platforms and char16_t
// on others, and no single literal prefix fits both.
const qvd_wchar kWideOn[] = {'o', 'n', 0};
const qvd_wchar kWideOff[] = {'o', 'f', 'f', 0};

// The unsigned integer as a double: exact below 2^53; above, its 53 most
// significant bits, the lower ones dropped (truncation, never rounding).
double TruncatedToDouble(std::uint64_t n) {
  // Counts the position of the highest set bit; zero gives 0 bits and skips the masking.
  int bits = 0;
  for (std::uint64_t rest = n; rest != 0; rest >>= 1) ++bits;
  if (bits > 53) {
    // A plain cast would round to nearest. With n = 2^53 + 3, bits is 54 and drop is 1, so n
    // becomes 2^53 + 2, where the cast alone would give 2^53 + 4 in the default rounding mode.
    const int drop = bits - 53;
    n = (n >> drop) << drop;
  }
  return static_cast<double>(n);  // exact: at most 53 significant bits
}

// Display format 0 of a number, into a buffer of kNumberTextSize bytes.
void RenderGeneral(double number, char (&text)[kNumberTextSize]) {
  text[0] = '\0';
  qvd::RenderNumber(number, 0, text, kNumberTextSize);
}

}  // namespace

bool qvd::VarDataCore::ToBool(const VarData& self) {
  switch (self.Type()) {
    case VarDataType::Void:
    case VarDataType::Empty:
    case VarDataType::Reserved11:
      return false;
    case VarDataType::Bool:
      return self.payload_.bytes[0] != 0;
    case VarDataType::Double: {
      double d;
      std::memcpy(&d, &self.payload_, sizeof d);
      // Negative zero compares equal to 0.0 and so is false too; NaN needs its own test because it
      // compares unequal to everything.
      return !(d == 0.0 || std::isnan(d));
    }
    case VarDataType::UInt64: {
      std::uint64_t n;
      std::memcpy(&n, &self.payload_, sizeof n);
      return n != 0;
    }
    default: {
      // The remaining types leave the reading to their guts; a value with null guts is false.
      IVarDataGuts* guts = self.Guts();
      return guts != nullptr && guts->ToBool();
    }
  }
}

double qvd::VarDataCore::ToDouble(const VarData& self) {
  switch (self.Type()) {
    case VarDataType::Void:
    case VarDataType::Empty:
    case VarDataType::Reserved11:
      return 0.0;
    case VarDataType::Bool:
      return self.payload_.bytes[0] != 0 ? 1.0 : 0.0;
    case VarDataType::Double: {
      double d;
      std::memcpy(&d, &self.payload_, sizeof d);
      return d;
    }
    case VarDataType::UInt64: {
      std::uint64_t n;
      std::memcpy(&n, &self.payload_, sizeof n);
      // The truncation applies to the count only; the division then rounds as usual.
      // 129600000000000 gives 1.5.
      return TruncatedToDouble(n) / kNanosecondsPerDay;
    }
    default: {
      IVarDataGuts* guts = self.Guts();
      return guts != nullptr ? guts->ToDouble() : 0.0;
    }
  }
}

// The guts are released while the old tag and payload are still in place. The zeroed payload then
// makes the new type read as false or 0.
void qvd::VarDataCore::ClearTo(VarData& self, std::uint16_t type) noexcept {
  self.ReleaseGuts();
  self.payload_.u = 0;
  self.type_ = type;
}

namespace {

// The text of a dictionary value ("{}" for a null pointer) as Unicode.
VarData DictionaryText(const VarData& value) {
  IVarDataGuts* guts = value.Guts();
  if (guts == nullptr) {
    const qvd_wchar empty_braces[] = {'{', '}', 0};
    return VarData(empty_braces);
  }
  const qvd::LookThrough<IVarDataDictionary> dictionary(guts, IID_IVarDataDictionary);
  if (!dictionary) return VarData(static_cast<const qvd_wchar*>(nullptr));
  qvd_wchar* text = dictionary->ToText();
  VarData result(static_cast<const qvd_wchar*>(text));
  qvd::Deallocate(text);
  return result;
}

// The value converted to 8-bit text, or an Ansi empty string.
VarData AnsiOf(const VarData& value) {
  switch (value.Type()) {
    case VarDataType::Unicode: {
      const qvd_wchar* text = nullptr;
      if (!value.GetText(&text)) return VarData("");
      return qvd::NarrowToAnsi(text, value.Size());
    }
    case VarDataType::Bool:
      return VarData(value.ToBool() ? kOn : kOff);
    case VarDataType::Double: {
      char text[kNumberTextSize];
      RenderGeneral(value.ToDouble(), text);
      return VarData(static_cast<const char*>(text));
    }
    case VarDataType::Dictionary: {
      VarData wide = DictionaryText(value);
      const qvd_wchar* text = nullptr;
      wide.GetText(&text);
      return qvd::NarrowToAnsi(text, wide.Size());
    }
    default:
      return VarData("");
  }
}

// The value converted to 16-bit text, or a Unicode empty string.
VarData UnicodeOf(const VarData& value) {
  switch (value.Type()) {
    case VarDataType::Ansi: {
      const char* text = nullptr;
      if (!value.GetText(&text)) return VarData(static_cast<const qvd_wchar*>(nullptr));
      return qvd::WidenToUnicode(text, value.Size());
    }
    case VarDataType::Bool:
      return VarData(value.ToBool() ? kWideOn : kWideOff);
    case VarDataType::Double: {
      char text[kNumberTextSize];
      RenderGeneral(value.ToDouble(), text);
      return qvd::WidenToUnicode(text, std::strlen(text));
    }
    case VarDataType::Dictionary:
      return DictionaryText(value);
    default:
      return VarData(static_cast<const qvd_wchar*>(nullptr));
  }
}

}  // namespace

void qvd::VarDataCore::ChangeType(VarData& self, VarDataType target) {
  // Besides saving work, this keeps the entries of a Dictionary asked to become a Dictionary,
  // which the switch would replace with a new one.
  if (self.Type() == target) return;
  // Each result is built first and then assigned, so the old contents (and
  // any text borrowed from them) live until the new ones exist.
  switch (target) {
    case VarDataType::Bool:
      self = VarData(ToBool(self));
      return;
    case VarDataType::Double:
      self = VarData(ToDouble(self));
      return;
    case VarDataType::Ansi:
      self = AnsiOf(self);
      return;
    case VarDataType::Unicode:
      self = UnicodeOf(self);
      return;
    case VarDataType::Dictionary:
      // Nothing of the old value is carried over into the dictionary.
      self = VarData::NewDictionary();
      return;
    default:
      // Any other target only sets the tag and drops the contents: a Double of 3.0 changed to
      // UInt64 becomes 0, not 3.
      ClearTo(self, TagNumber(target));
      return;
  }
}

// Takes over the caller's reference to guts in every case: a type with guts keeps it, any other
// type releases it at once. Callers such as StoreElement therefore must not release it afterwards.
VarData qvd::VarDataCore::Adopt(VarDataType type, IVarDataGuts* guts) {
  VarData value;
  if (!HasGuts(type)) {
    if (guts != nullptr) guts->Release();
    ClearTo(value, TagNumber(type));
    return value;
  }
  value.type_ = TagNumber(type);
  value.SetGutsPointer(guts);
  return value;
}

QVD_EXTERN_C_BEGIN

bool QvdAbiVarDataToBool(const VarData* self) {
  if (self == nullptr) return false;
  return qvd::VarDataCore::ToBool(*self);
}

double QvdAbiVarDataToDouble(const VarData* self) {
  if (self == nullptr) return 0.0;
  return qvd::VarDataCore::ToDouble(*self);
}

void QvdAbiVarDataChangeType(VarData* self, std::uint16_t target) {
  if (self == nullptr) return;
  qvd::VarDataCore::ChangeType(*self, static_cast<VarDataType>(target));
}

void QvdAbiVarDataNewDictionary(VarData* result) {
  if (result == nullptr) return;
  *result = qvd::VarDataCore::Adopt(VarDataType::Dictionary, NewVarDataDictionary());
}

void QvdAbiVarDataAdopt(VarData* result, std::uint16_t type, IVarDataGuts* guts) {
  if (result == nullptr) {
    if (guts != nullptr) guts->Release();  // taken over all the same
    return;
  }
  *result = qvd::VarDataCore::Adopt(static_cast<VarDataType>(type), guts);
}

QVD_EXTERN_C_END
