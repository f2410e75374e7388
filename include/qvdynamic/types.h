/// \file
/// qvdynamic/types.h - the type tags of VarData and the 16-bit character.
///
/// A VarData's type word holds one of these 16-bit tags, widened with zeros.
/// Two bits of a tag are flags: GutsFlag (the payload holds a guts pointer) and
/// SequenceFlag (the value is a sequence). The VarData class itself is in
/// qvdynamic/vardata.h; the guts interfaces are in qvdynamic/guts.h.
#ifndef QVDYNAMIC_TYPES_H
#define QVDYNAMIC_TYPES_H

#include "qvdynamic/cxx_only.h"

#include <cstdint>

#if defined(_WIN32)
typedef wchar_t qvd_wchar;
#else
/// The character of every 16-bit text of the library: wchar_t on Windows,
/// where it is 16 bits, and char16_t elsewhere. Portable code never assumes
/// which of the two it is.
typedef char16_t qvd_wchar;
#endif
static_assert(sizeof(qvd_wchar) == 2, "16-bit text uses 16-bit characters");

/// The tag bit that says the payload holds a guts pointer (or null).
inline constexpr std::uint16_t GutsFlag = 0x1000;
/// The tag bit that says the value is a sequence.
inline constexpr std::uint16_t SequenceFlag = 0x2000;

/// The nesting depth of containers (sequences, dictionaries, cells) that
/// VarData::Compare and a dictionary's ToText follow. Deeper contents are
/// still held and destroyed, but Compare orders containers below this depth
/// by the address of their guts object, and ToText writes a dictionary below
/// it as "{...}" (qvdynamic/vardata.h, qvdynamic/guts.h).
inline constexpr std::uint32_t kMaxNestingDepth = 1000;

/// The type tags the library makes or recognises. Any other 16-bit number may
/// be stored as a tag too (ChangeType accepts it); such values read as nothing.
/// A tag with guts names the interface its guts object answers: the value
/// holds the object's IVarDataGuts pointer, and the library asks it for that
/// interface (an object of another module may answer with a tear-off).
enum class VarDataType : std::uint16_t {
  Void = 0,            ///< made only by converting a value to tag 0
  Empty = 1,           ///< the value of nothing: default, cleared, missing
  Bool = 2,            ///< first payload byte: 0 false, other true
  Double = 3,          ///< an IEEE 754 double
  UInt64 = 4,          ///< an unsigned 64-bit integer (times count nanoseconds)
  Reserved8 = 8,       ///< no payload; recognised by Compare and the readings
  Reserved11 = 11,     ///< no payload; recognised by the readings
  Ansi = 0x1005,       ///< 8-bit string: IVarDataAnsi guts, or null
  Unicode = 0x1006,    ///< 16-bit string: IVarDataUnicode guts, or null
  Dictionary = 0x100C, ///< IVarDataDictionary guts, or null
  Raw = 0x100D,        ///< raw block: IVarDataRaw guts, or null (made by modules)
  Cell = 0x100E,       ///< cell: IVarDataCell guts, or null (made by modules)
  Sequence = 0x3007,   ///< IVarDataSequence guts, or null
};

/// The tag as its 16-bit number.
constexpr std::uint16_t TagNumber(VarDataType type) {
  return static_cast<std::uint16_t>(type);
}

/// Whether values of this tag hold a guts pointer in their payload.
constexpr bool HasGuts(VarDataType type) {
  return (TagNumber(type) & GutsFlag) != 0;
}

/// Whether values of this tag are sequences.
constexpr bool IsSequence(VarDataType type) {
  return (TagNumber(type) & SequenceFlag) != 0;
}

static_assert(HasGuts(VarDataType::Ansi) && HasGuts(VarDataType::Unicode) &&
              HasGuts(VarDataType::Dictionary) && HasGuts(VarDataType::Sequence));
static_assert(IsSequence(VarDataType::Sequence) && !IsSequence(VarDataType::Dictionary));
static_assert(HasGuts(VarDataType::Raw) && !IsSequence(VarDataType::Raw) &&
              HasGuts(VarDataType::Cell) && !IsSequence(VarDataType::Cell));
static_assert(!HasGuts(VarDataType::UInt64) && !HasGuts(VarDataType::Reserved11));

#endif  // QVDYNAMIC_TYPES_H
