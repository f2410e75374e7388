/// \file
/// qvdynamic/vardata.h - VarData, the variant value of the product.
///
/// A VarData is a 32-bit type word (a VarDataType tag widened with zeros) and
/// an 8-byte payload. Booleans, doubles and unsigned 64-bit integers live in
/// the payload. Strings, sequences, dictionaries, raw blocks and cells live in
/// reference-counted guts objects (qvdynamic/guts.h) whose interface pointer
/// the payload holds: a copy shares the guts object and adds one reference;
/// destruction, Clear and assignment over a value drop the reference it held.
/// A null guts pointer is a legal value of every guts tag and means "no
/// contents": an Ansi or Unicode value made from an empty text never owns a
/// guts object.
///
/// Copies of one value may be made and destroyed on different threads at the
/// same time; one VarData object must not be used by two threads at once while
/// either changes it.
///
/// The members that are not written out here are inline calls of exported C
/// functions of the QvdAbi family (declared below), so that a module of any
/// compiler links them: the library exports no C++ function of VarData.
///
/// Out of memory no member raises an exception. A value made from a text that
/// cannot be copied holds that tag with a null guts pointer (the empty text);
/// ChangeType to a text tag gives the empty text of that tag; NewDictionary
/// gives a Dictionary with a null guts pointer; SetElement leaves the value
/// (and its rows) as they were.
#ifndef QVDYNAMIC_VARDATA_H
#define QVDYNAMIC_VARDATA_H

#include "qvdynamic/cxx_only.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#if __has_include(<string_view>)
#include <string_view>
/// 1 where the C++ library offers `std::string_view`, and VarData has its
/// text-view constructors; 0 in a module built without the C++ library (as
/// some Windows modules are), which goes without them.
#define QVD_HAS_STRING_VIEW 1
#else
#define QVD_HAS_STRING_VIEW 0
#endif

#include "qvdynamic/export.h"
#include "qvdynamic/guts.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/types.h"

class VarData;
namespace qvd {
struct VarDataCore;
}

/// \name The QvdAbi functions of VarData
/// The exported C functions behind VarData's members, one for each member
/// that is not written out in this header. They take the value by address;
/// a null pointer is answered as each one says, and never read. A `result`
/// is an existing value that is overwritten as by assignment; a `value` to
/// store is taken over, and left Empty. None of them raises an exception.
/// Call them through the members, which keep the natural signatures.
/// @{
QVD_EXTERN_C_BEGIN
/// VarData's constructor and assignment from 8-bit text. A null `self` does
/// nothing.
QVD_API void QvdAbiVarDataSetAnsi(VarData* self, const char* text);
/// VarData's constructor and assignment from 16-bit text. A null `self` does
/// nothing.
QVD_API void QvdAbiVarDataSetUnicode(VarData* self, const qvd_wchar* text);
/// VarData::GetText for 8-bit text; false, nothing written, when `self` or
/// `text` is null.
QVD_API bool QvdAbiVarDataGetAnsi(const VarData* self, const char** text);
/// VarData::GetText for 16-bit text; false, nothing written, when `self` or
/// `text` is null.
QVD_API bool QvdAbiVarDataGetUnicode(const VarData* self, const qvd_wchar** text);
/// VarData::Compare; 0 when `self` or `other` is null.
QVD_API std::int32_t QvdAbiVarDataCompare(const VarData* self, const VarData* other);
/// VarData::ToBool; false for a null `self`.
QVD_API bool QvdAbiVarDataToBool(const VarData* self);
/// VarData::ToDouble; 0.0 for a null `self`.
QVD_API double QvdAbiVarDataToDouble(const VarData* self);
/// VarData::ChangeType, with the target tag as its number. A null `self` does
/// nothing.
QVD_API void QvdAbiVarDataChangeType(VarData* self, std::uint16_t target);
/// VarData::GetElement with one index, into *result: Empty for a null `self`;
/// a null `result` does nothing.
QVD_API void QvdAbiVarDataGetElement(const VarData* self, std::uint32_t index, VarData* result);
/// VarData::GetElement with two indexes, into *result: Empty for a null
/// `self`; a null `result` does nothing.
QVD_API void QvdAbiVarDataGetElementAt(const VarData* self, std::uint32_t row,
                                       std::uint32_t column, VarData* result);
/// VarData::SetElement with one index; *value is taken over. A null `self`
/// stores nothing (*value is still taken over); a null `value` does nothing.
QVD_API void QvdAbiVarDataSetElement(VarData* self, std::uint32_t index, VarData* value);
/// VarData::SetElement with two indexes; *value is taken over. A null `self`
/// stores nothing (*value is still taken over); a null `value` does nothing.
QVD_API void QvdAbiVarDataSetElementAt(VarData* self, std::uint32_t row, std::uint32_t column,
                                       VarData* value);
/// VarData::Size; 0 for a null `self`.
QVD_API std::uint32_t QvdAbiVarDataSize(const VarData* self);
/// VarData::NewDictionary, into *result. A null `result` does nothing.
QVD_API void QvdAbiVarDataNewDictionary(VarData* result);
/// VarData::Adopt, into *result, with the tag as its number. With a null
/// `result` the reference on `guts` is released.
QVD_API void QvdAbiVarDataAdopt(VarData* result, std::uint16_t type, IVarDataGuts* guts);
/// VarDataTypeName, with the tag as its number.
QVD_API const char* QvdAbiVarDataTypeName(std::uint16_t type);
QVD_EXTERN_C_END
/// @}

namespace qvd {
/// Which integer types VarData takes as numbers: every signed and unsigned
/// integer type but bool and the character types (char, wchar_t, char16_t,
/// char32_t, char8_t), which stay refused. Written out here, so that the
/// header needs no part of the C++ library. `kSigned` and `kUnsigned` are
/// true for the signed and for the unsigned ones.
template <typename T>
struct VarDataInteger {
  /// Whether T is a signed integer type that VarData takes.
  static constexpr bool kSigned = false;
  /// Whether T is an unsigned integer type that VarData takes.
  static constexpr bool kUnsigned = false;
};
/// \cond QVD_INTEGER_TYPES
#define QVD_VARDATA_INTEGER(type, is_signed)       \
  template <>                                      \
  struct VarDataInteger<type> {                    \
    static constexpr bool kSigned = is_signed;     \
    static constexpr bool kUnsigned = !is_signed;  \
  }
QVD_VARDATA_INTEGER(signed char, true);
QVD_VARDATA_INTEGER(short, true);
QVD_VARDATA_INTEGER(int, true);
QVD_VARDATA_INTEGER(long, true);
QVD_VARDATA_INTEGER(long long, true);
QVD_VARDATA_INTEGER(unsigned char, false);
QVD_VARDATA_INTEGER(unsigned short, false);
QVD_VARDATA_INTEGER(unsigned int, false);
QVD_VARDATA_INTEGER(unsigned long, false);
QVD_VARDATA_INTEGER(unsigned long long, false);
#undef QVD_VARDATA_INTEGER
/// \endcond
/// `Type` when `condition` holds; no member otherwise (std::enable_if).
template <bool condition, typename Type = int>
struct EnableIf {};
/// \cond QVD_INTEGER_TYPES
template <typename Type>
struct EnableIf<true, Type> {
  using type = Type;
};
/// \endcond
}  // namespace qvd

/// The variant value: a 32-bit type word and an 8-byte payload, 16 bytes in
/// all, copied by value.
class VarData {
 public:
  /// Empty.
  VarData() noexcept : type_(TagNumber(VarDataType::Empty)) { payload_.u = 0; }
  /// Ansi: a copy of `text` in new guts, or a null pointer for a null or empty
  /// text (also when the guts cannot be allocated).
  VarData(const char* text) : VarData() { QvdAbiVarDataSetAnsi(this, text); }
  /// Unicode: as the 8-bit constructor, for 16-bit text.
  VarData(const qvd_wchar* text) : VarData() { QvdAbiVarDataSetUnicode(this, text); }
  /// Bool, with first payload byte 1 or 0.
  VarData(bool flag) noexcept : VarData() {
    type_ = TagNumber(VarDataType::Bool);
    payload_.u = 0;
    payload_.bytes[0] = flag ? 1 : 0;
  }
  /// Double.
  VarData(double number) noexcept : VarData() {
    type_ = TagNumber(VarDataType::Double);
    std::memcpy(&payload_, &number, sizeof number);
  }
  /// UInt64.
  VarData(std::uint64_t number) noexcept : VarData() {
    type_ = TagNumber(VarDataType::UInt64);
    std::memcpy(&payload_, &number, sizeof number);
  }
  /// A signed integer of any width (int, long, std::int8_t ... std::int64_t):
  /// Double, the integer converted to the nearest double (exact up to 2^53 in
  /// magnitude; a larger 64-bit integer rounds to nearest, ties to even). So
  /// `VarData(42)` and `VarData(-1)` are the Doubles 42.0 and -1.0.
  template <typename Integer,
            typename qvd::EnableIf<qvd::VarDataInteger<Integer>::kSigned>::type = 0>
  VarData(Integer number) noexcept : VarData(static_cast<double>(number)) {}
  /// An unsigned integer of any width (unsigned, std::uint8_t ...
  /// std::size_t): UInt64, the same number.
  template <typename Integer,
            typename qvd::EnableIf<qvd::VarDataInteger<Integer>::kUnsigned>::type = 0>
  VarData(Integer number) noexcept : VarData(static_cast<std::uint64_t>(number)) {}
#if QVD_HAS_STRING_VIEW
  /// Ansi: a copy of the text up to its first NUL character, if it holds one
  /// (the library's texts end at a NUL); as the `const char*` constructor
  /// otherwise: a null pointer for an empty text, and also when the copy or
  /// the guts cannot be allocated. Never raises.
  VarData(std::string_view text) noexcept : VarData() { AssignView(text); }
  /// Unicode, as the 8-bit text view: `std::u16string_view` where qvd_wchar
  /// is char16_t, `std::wstring_view` on Windows.
  VarData(std::basic_string_view<qvd_wchar> text) noexcept : VarData() { AssignView(text); }
#endif
  /// Any other pointer would silently become a Bool: refuse it.
  VarData(const void*) = delete;

  /// The same type word and payload; one more reference on the guts.
  VarData(const VarData& other) noexcept : type_(other.type_) {
    payload_ = other.payload_;
    if (IVarDataGuts* guts = HeldGuts()) guts->AddRef();
  }
  /// Takes over the other's contents; the other becomes Empty.
  VarData(VarData&& other) noexcept : type_(other.type_) {
    payload_ = other.payload_;
    other.type_ = TagNumber(VarDataType::Empty);
    other.payload_.u = 0;
  }
  /// Releases the guts reference. The type word is left as it was.
  ~VarData() { ReleaseGuts(); }

  /// Becomes a copy of `other`. `other` may live inside this value's own guts
  /// (an element of its sequence, the value of its cell): it is copied before
  /// this value's reference is dropped.
  VarData& operator=(const VarData& other) noexcept {
    if (this == &other) return *this;
    if ((type_ & GutsFlag) == 0) {
      type_ = other.type_;
      payload_ = other.payload_;
      if (IVarDataGuts* guts = HeldGuts()) guts->AddRef();
      return *this;
    }
    VarData copy(other);
    ReleaseGuts();
    type_ = copy.type_;
    payload_ = copy.payload_;
    if (IVarDataGuts* guts = HeldGuts()) guts->AddRef();
    return *this;  // `copy` drops the reference it added
  }
  /// Takes over the other's contents; the other becomes Empty.
  VarData& operator=(VarData&& other) noexcept {
    if (this == &other) return *this;
    VarData taken(static_cast<VarData&&>(other));
    ReleaseGuts();
    type_ = taken.type_;
    payload_ = taken.payload_;
    taken.type_ = TagNumber(VarDataType::Empty);
    return *this;
  }
  /// Becomes Ansi from `text`, as the constructor. The new guts copy the text
  /// before the old ones are released, so `text` may be this value's own.
  VarData& operator=(const char* text) {
    QvdAbiVarDataSetAnsi(this, text);
    return *this;
  }
  /// Becomes Unicode from `text`, as the constructor.
  VarData& operator=(const qvd_wchar* text) {
    QvdAbiVarDataSetUnicode(this, text);
    return *this;
  }
  /// Becomes the number `number`, as the integer constructors (so that
  /// `value = 0` is the Double 0.0, not a null text).
  template <typename Integer,
            typename qvd::EnableIf<qvd::VarDataInteger<Integer>::kSigned ||
                                   qvd::VarDataInteger<Integer>::kUnsigned>::type = 0>
  VarData& operator=(Integer number) noexcept {
    return *this = VarData(number);
  }

  /// Releases the guts reference and becomes Empty.
  void Clear() noexcept {
    ReleaseGuts();
    type_ = TagNumber(VarDataType::Empty);
  }

  /// The 16-bit type tag.
  VarDataType Type() const noexcept {
    return static_cast<VarDataType>(type_ & 0xFFFFu);
  }
  /// The stored guts pointer (null for tags without GutsFlag), no reference
  /// added.
  IVarDataGuts* Guts() const noexcept { return (type_ & GutsFlag) ? GutsPointer() : nullptr; }

  /// When the value is Ansi, sets *text to its text (borrowed from the guts,
  /// or a static empty text for a null pointer) and returns true; otherwise
  /// returns false and leaves *text alone.
  bool GetText(const char** text) const { return QvdAbiVarDataGetAnsi(this, text); }
  /// The same for Unicode values and 16-bit text.
  bool GetText(const qvd_wchar** text) const { return QvdAbiVarDataGetUnicode(this, text); }

  /// Negative, zero or positive as this value orders before, equal to or
  /// after `other`. Different tags order by tag number (Void < Empty < Bool <
  /// Double < UInt64 < Ansi < Unicode < Dictionary < Sequence); strings
  /// compare without regard to letter case; a Double NaN orders before
  /// everything, itself included. Two sequences, dictionaries or cells that
  /// share one guts object are equal (0) without a walk, at every level, even
  /// when they hold a NaN. Nested containers are compared kMaxNestingDepth
  /// levels deep (qvdynamic/types.h); below that, two sequences, dictionaries
  /// or cells order by the address of their guts object (0 only for the same
  /// object), so that deep values compare in bounded stack space. Each pair of
  /// nested containers found equal is compared once per call, so a value
  /// whose sub-values are shared compares in time linear in the pairs of guts
  /// objects reached, not in the paths to them.
  std::int32_t Compare(const VarData& other) const { return QvdAbiVarDataCompare(this, &other); }

  // ---- Conversions -------------------------------------------------------

  /// The value read as a boolean: a Bool's flag; a Double that is not 0.0 or
  /// NaN; a UInt64 that is not 0; for guts, the guts' own reading (a string's
  /// word, number or date; a sequence's first element or a cell's value,
  /// followed down kMaxNestingDepth containers: a value nested deeper, or a
  /// sequence that holds itself, reads as Empty; a dictionary's having
  /// entries); false for everything else.
  bool ToBool() const { return QvdAbiVarDataToBool(this); }
  /// The value read as a number: Bool 1.0 or 0.0; a Double itself; a UInt64
  /// as nanoseconds in days (its 53 most significant bits, truncated, divided
  /// by 86,400,000,000,000); for guts, the guts' own reading (sequences and
  /// cells as for ToBool); 0.0 otherwise.
  double ToDouble() const { return QvdAbiVarDataToDouble(this); }
  /// Converts the value in place to `target`, any 16-bit tag. Bool and Double
  /// take the readings above; Ansi and Unicode convert between each other in
  /// the C runtime's current locale (a text the locale cannot express becomes
  /// the empty string), render Bool as "on" or "off", a Double with display
  /// format 0 and a dictionary with its text; Dictionary gives a new empty
  /// dictionary; every other target clears the value to that tag with a zero
  /// payload. The new contents are built before the old ones are released.
  void ChangeType(VarDataType target) { QvdAbiVarDataChangeType(this, TagNumber(target)); }

  // ---- Elements ----------------------------------------------------------

  /// The element at `index` of a sequence, by value; Empty when this is no
  /// sequence or the index is out of range.
  VarData GetElement(std::uint32_t index) const {
    VarData element;
    QvdAbiVarDataGetElement(this, index, &element);
    return element;
  }
  /// Element `column` of element `row`; Empty when any level is missing.
  VarData GetElement(std::uint32_t row, std::uint32_t column) const {
    VarData element;
    QvdAbiVarDataGetElementAt(this, row, column, &element);
    return element;
  }
  /// Stores a copy of `value` at `index`. A value that is no sequence first
  /// becomes one, holding its former self as element 0 (nothing for Empty); a
  /// sequence shared with other values is copied first, so they see no
  /// change. Past the end the sequence grows with Empty elements; storing
  /// Empty past the end changes nothing. When memory runs out the value is
  /// left as it was.
  void SetElement(std::uint32_t index, VarData value) {
    QvdAbiVarDataSetElement(this, index, &value);
  }
  /// Stores `value` at (row, column) of a sequence of sequences. Nothing is
  /// stored, created or copied when the cell already compares equal to it; a
  /// row that only this value holds is changed in place. When memory runs out
  /// the value and its rows are left as they were.
  void SetElement(std::uint32_t row, std::uint32_t column, VarData value) {
    QvdAbiVarDataSetElementAt(this, row, column, &value);
  }
  /// Characters of a string, elements of a sequence, entries of a dictionary;
  /// 0 for everything else and for a null guts pointer.
  std::uint32_t Size() const { return QvdAbiVarDataSize(this); }

  // ---- Making values -----------------------------------------------------

  /// A Dictionary value holding a new, empty dictionary (a null pointer when
  /// it cannot be allocated).
  static VarData NewDictionary() {
    VarData value;
    QvdAbiVarDataNewDictionary(&value);
    return value;
  }
  /// A value of tag `type` that takes over the caller's reference on `guts`
  /// (for instance a raw block from NewRawGuts under VarDataType::Raw). When
  /// `type` has no GutsFlag the reference is released and the value has that
  /// tag and a zero payload.
  static VarData Adopt(VarDataType type, IVarDataGuts* guts) {
    VarData value;
    QvdAbiVarDataAdopt(&value, TagNumber(type), guts);
    return value;
  }

  // ---- Images ------------------------------------------------------------

  /// A value made from `image`, taking over the reference that it carries.
  static VarData AdoptImage(const VarDataImage& image) noexcept {
    VarData value;
    std::memcpy(static_cast<void*>(&value), &image, sizeof image);
    return value;
  }
  /// This value's image with its reference; this value becomes Empty.
  VarDataImage TakeImage() noexcept {
    VarDataImage image;
    std::memcpy(&image, static_cast<const void*>(this), sizeof image);
    type_ = TagNumber(VarDataType::Empty);
    payload_.u = 0;
    return image;
  }

 private:
  friend struct VarDataLayout;
  // The library's implementation of the QvdAbi functions.
  friend struct qvd::VarDataCore;

  IVarDataGuts* GutsPointer() const noexcept {
    IVarDataGuts* guts;
    std::memcpy(&guts, &payload_, sizeof guts);
    return guts;
  }
  void SetGutsPointer(IVarDataGuts* guts) noexcept {
    payload_.u = 0;
    std::memcpy(&payload_, &guts, sizeof guts);
  }
  /// The guts this value owns a reference on, or null.
  IVarDataGuts* HeldGuts() const noexcept { return Guts(); }
  void ReleaseGuts() noexcept {
    if (IVarDataGuts* guts = HeldGuts()) {
      SetGutsPointer(nullptr);
      guts->Release();
    }
  }
#if QVD_HAS_STRING_VIEW
  /// Becomes the Ansi or Unicode value of `text` (up to its first NUL),
  /// through a NUL-terminated copy on the shared heap.
  template <typename Char>
  void AssignView(std::basic_string_view<Char> text) noexcept {
    const std::size_t nul = text.find(Char());
    const std::size_t length = nul == text.npos ? text.size() : nul;
    const Char empty[1] = {Char()};
    Char* copy = nullptr;
    if (length != 0 && length < (0xFFFFFFFFu / sizeof(Char)) - 1) {
      copy = static_cast<Char*>(qvd_malloc(static_cast<std::uint32_t>((length + 1) * sizeof(Char))));
    }
    if (copy != nullptr) {
      std::memcpy(copy, text.data(), length * sizeof(Char));
      copy[length] = Char();
    }
    // An empty text, or a copy that could not be made: the value without
    // contents.
    *this = copy != nullptr ? static_cast<const Char*>(copy) : empty;
    qvd_free(copy);
  }
#endif

  /// The payload is read and written through memcpy only; the members name
  /// its readings for debuggers.
  union alignas(8) Payload {
    double d;
    std::uint64_t u;
    IVarDataGuts* guts;
    std::uint32_t words[2];
    unsigned char bytes[8];
  };

  std::uint32_t type_;
  Payload payload_;  // at offset 8: 4 bytes of padding follow the type word
};

/// The name of a type tag ("Empty", "Double", "Unicode", ...), or null for a
/// tag the library does not name.
inline const char* VarDataTypeName(VarDataType type) {
  return QvdAbiVarDataTypeName(TagNumber(type));
}

/// The layout every module of the product compiles against: a 32-bit type
/// word at offset 0 and the 8-byte payload at offset 8, 16 bytes in all, on
/// 32-bit and 64-bit platforms alike.
struct VarDataLayout {
  /// The offset of the type word.
  static constexpr std::size_t kTypeOffset = offsetof(VarData, type_);
  /// The offset of the payload.
  static constexpr std::size_t kPayloadOffset = offsetof(VarData, payload_);
};
static_assert(sizeof(VarData) == 16, "VarData is 16 bytes");
static_assert(alignof(VarData) == 8, "VarData is 8-byte aligned");
static_assert(VarDataLayout::kTypeOffset == 0, "the type word comes first");
static_assert(VarDataLayout::kPayloadOffset == 8, "the payload is at offset 8");

#if QVD_MSVC_SLOT_FORMS
// The natural members of the interfaces over their slots in MSVC's forms.

inline VarData IVarDataSequence::GetAt(std::uint32_t index) {
  alignas(VarData) VarDataImage result;
  return VarData::AdoptImage(*GetAtSlot(&result, index));
}

inline void IVarDataSequence::SetAt(std::uint32_t index, VarData value) {
  SetAtSlot(index, value.TakeImage());
}

// The dictionary's slots raise MSVC's form of their exceptions, which code
// of a GNU compiler cannot catch: these members reach the dictionary through
// the QvdAbi functions, which report, and raise in the caller's own code.
// (A module built without exceptions cannot be told: it ends.)
inline VarData& IVarDataDictionary::Get(const VarData& key) {
  VarData* value = QvdAbiDictionaryGet(this, &key);
#if defined(__cpp_exceptions)
  if (value == nullptr) throw KeyErrorException();
#else
  if (value == nullptr) std::terminate();
#endif
  return *value;
}

inline void IVarDataDictionary::Set(const VarData& key, const VarData& value) {
  if (!QvdAbiDictionarySet(this, &key, &value)) {
#if defined(__cpp_exceptions)
    throw std::bad_alloc();
#else
    std::terminate();
#endif
  }
}

inline VarData& IVarDataDictionary::GetOrAdd(const VarData& key) {
  VarData* value = QvdAbiDictionaryGetOrAdd(this, &key);
#if defined(__cpp_exceptions)
  if (value == nullptr) throw std::bad_alloc();
#else
  if (value == nullptr) std::terminate();
#endif
  return *value;
}
#endif

#endif  // QVDYNAMIC_VARDATA_H
