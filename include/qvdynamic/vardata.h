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
#ifndef QVDYNAMIC_VARDATA_H
#define QVDYNAMIC_VARDATA_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "qvdynamic/export.h"
#include "qvdynamic/guts.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/types.h"

namespace qvd {
/// Whether `T` is an integer type that VarData takes as a number: every
/// signed and unsigned integer type except bool and the character types
/// (char, wchar_t, char16_t, char32_t, char8_t), which stay refused.
template <typename T>
struct IsVarDataInteger
    : std::integral_constant<
          bool, std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                    !std::is_same<T, char>::value && !std::is_same<T, wchar_t>::value &&
                    !std::is_same<T, char16_t>::value && !std::is_same<T, char32_t>::value
#if defined(__cpp_char8_t)
                    && !std::is_same<T, char8_t>::value
#endif
                    > {
};
}  // namespace qvd

/// The variant value: a 32-bit type word and an 8-byte payload, 16 bytes in
/// all, copied by value.
class VarData {
 public:
  /// Empty.
  VarData() noexcept : type_(TagNumber(VarDataType::Empty)) { payload_.u = 0; }
  /// Ansi: a copy of `text` in new guts, or a null pointer for a null or empty
  /// text (also when the guts cannot be allocated).
  QVD_API VarData(const char* text);
  /// Unicode: as the 8-bit constructor, for 16-bit text.
  QVD_API VarData(const qvd_wchar* text);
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
            typename std::enable_if<qvd::IsVarDataInteger<Integer>::value &&
                                        std::is_signed<Integer>::value,
                                    int>::type = 0>
  VarData(Integer number) noexcept : VarData(static_cast<double>(number)) {}
  /// An unsigned integer of any width (unsigned, std::uint8_t ...
  /// std::size_t): UInt64, the same number.
  template <typename Integer,
            typename std::enable_if<qvd::IsVarDataInteger<Integer>::value &&
                                        std::is_unsigned<Integer>::value,
                                    int>::type = 0>
  VarData(Integer number) noexcept : VarData(static_cast<std::uint64_t>(number)) {}
  /// Ansi: a copy of the text up to its first NUL character, if it holds one
  /// (the library's texts end at a NUL); as the `const char*` constructor
  /// otherwise: a null pointer for an empty text, and also when the copy or
  /// the guts cannot be allocated. Never raises.
  VarData(std::string_view text) noexcept : VarData() { AssignView(text); }
  /// Unicode, as the 8-bit text view: `std::u16string_view` where qvd_wchar
  /// is char16_t, `std::wstring_view` on Windows.
  VarData(std::basic_string_view<qvd_wchar> text) noexcept : VarData() { AssignView(text); }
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
  QVD_API VarData& operator=(const char* text);
  /// Becomes Unicode from `text`, as the constructor.
  QVD_API VarData& operator=(const qvd_wchar* text);
  /// Becomes the number `number`, as the integer constructors (so that
  /// `value = 0` is the Double 0.0, not a null text).
  template <typename Integer,
            typename std::enable_if<qvd::IsVarDataInteger<Integer>::value, int>::type = 0>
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
  QVD_API bool GetText(const char** text) const;
  /// The same for Unicode values and 16-bit text.
  QVD_API bool GetText(const qvd_wchar** text) const;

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
  QVD_API std::int32_t Compare(const VarData& other) const;

  // ---- Conversions -------------------------------------------------------

  /// The value read as a boolean: a Bool's flag; a Double that is not 0.0 or
  /// NaN; a UInt64 that is not 0; for guts, the guts' own reading (a string's
  /// word, number or date; a sequence's first element or a cell's value,
  /// followed down kMaxNestingDepth containers: a value nested deeper, or a
  /// sequence that holds itself, reads as Empty; a dictionary's having
  /// entries); false for everything else.
  QVD_API bool ToBool() const;
  /// The value read as a number: Bool 1.0 or 0.0; a Double itself; a UInt64
  /// as nanoseconds in days (its 53 most significant bits, truncated, divided
  /// by 86,400,000,000,000); for guts, the guts' own reading (sequences and
  /// cells as for ToBool); 0.0 otherwise.
  QVD_API double ToDouble() const;
  /// Converts the value in place to `target`, any 16-bit tag. Bool and Double
  /// take the readings above; Ansi and Unicode convert between each other in
  /// the C runtime's current locale (a text the locale cannot express becomes
  /// the empty string), render Bool as "on" or "off", a Double with display
  /// format 0 and a dictionary with its text; Dictionary gives a new empty
  /// dictionary; every other target clears the value to that tag with a zero
  /// payload. The new contents are built before the old ones are released.
  QVD_API void ChangeType(VarDataType target);

  // ---- Elements ----------------------------------------------------------

  /// The element at `index` of a sequence, by value; Empty when this is no
  /// sequence or the index is out of range.
  QVD_API VarData GetElement(std::uint32_t index) const;
  /// Element `column` of element `row`; Empty when any level is missing.
  QVD_API VarData GetElement(std::uint32_t row, std::uint32_t column) const;
  /// Stores a copy of `value` at `index`. A value that is no sequence first
  /// becomes one, holding its former self as element 0 (nothing for Empty); a
  /// sequence shared with other values is copied first, so they see no
  /// change. Past the end the sequence grows with Empty elements; storing
  /// Empty past the end changes nothing. When memory runs out the value is
  /// left as it was.
  QVD_API void SetElement(std::uint32_t index, VarData value);
  /// Stores `value` at (row, column) of a sequence of sequences. Nothing is
  /// stored, created or copied when the cell already compares equal to it; a
  /// row that only this value holds is changed in place. When memory runs out
  /// the value and its rows are left as they were.
  QVD_API void SetElement(std::uint32_t row, std::uint32_t column, VarData value);
  /// Characters of a string, elements of a sequence, entries of a dictionary;
  /// 0 for everything else and for a null guts pointer.
  QVD_API std::uint32_t Size() const;

  // ---- Making values -----------------------------------------------------

  /// A Dictionary value holding a new, empty dictionary (a null pointer when
  /// it cannot be allocated).
  QVD_API static VarData NewDictionary();
  /// A value of tag `type` that takes over the caller's reference on `guts`
  /// (for instance a raw block from NewRawGuts under VarDataType::Raw). When
  /// `type` has no GutsFlag the reference is released and the value has that
  /// tag and a zero payload.
  QVD_API static VarData Adopt(VarDataType type, IVarDataGuts* guts);

 private:
  friend struct VarDataLayout;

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
  /// Makes the guts for a text value (null for a null or empty text).
  static IVarDataGuts* MakeTextGuts(const char* text);
  static IVarDataGuts* MakeTextGuts(const qvd_wchar* text);
  void AssignTextGuts(VarDataType type, IVarDataGuts* guts) noexcept;
  /// Whether the guts are held by another value too.
  bool IsShared() const;
  /// Stores `value` at `index` as SetElement describes, all or nothing: false,
  /// with this value unchanged, when memory runs out.
  bool StoreElement(std::uint32_t index, VarData&& value);
  /// Becomes `type` with a zero payload, releasing what it held.
  void ClearTo(std::uint16_t type) noexcept;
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
QVD_API const char* VarDataTypeName(VarDataType type);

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

#endif  // QVDYNAMIC_VARDATA_H
