// What the key order, the key hash and the key prefixes read of a key: its
// payload, a string key's characters, and those characters eight bytes at a
// time.
#ifndef QVDYNAMIC_DICTIONARY_KEY_TEXT_H
#define QVDYNAMIC_DICTIONARY_KEY_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "guts/string_guts.h"
#include "qvdynamic/vardata.h"

namespace qvd {

// Bytes 8 to 15 of a value: its payload (qvdynamic/vardata.h, VarDataLayout).
inline std::uint64_t PayloadBits(const VarData& value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&value) + VarDataLayout::kPayloadOffset,
              sizeof bits);
  return bits;
}

inline double PayloadDouble(const VarData& value) noexcept {
  double number;
  std::memcpy(&number,
              reinterpret_cast<const unsigned char*>(&value) + VarDataLayout::kPayloadOffset,
              sizeof number);
  return number;
}

// The first payload byte, which is what a Bool compares by.
inline std::int32_t PayloadByte(const VarData& value) noexcept {
  return static_cast<std::int32_t>(
      reinterpret_cast<const unsigned char*>(&value)[VarDataLayout::kPayloadOffset]);
}

// Whether a value is a string, whose order and hash fold letter case.
inline bool IsStringKey(const VarData& key) noexcept {
  return key.Type() == VarDataType::Ansi || key.Type() == VarDataType::Unicode;
}

// A string key's text (string_guts.h: in place from the library's own
// strings, through the interface of another module's), its 8-bit characters
// as unsigned char, the only values the folding tables index.
inline TextView<unsigned char> NarrowText(IVarDataGuts* guts) noexcept {
  const TextView<char> text = AnsiTextOf(guts);
  return {reinterpret_cast<const unsigned char*>(text.text), text.length};
}

// 16-bit characters are unsigned (char16_t, or wchar_t on Windows), so each
// indexes the wide table as it is.
inline TextView<qvd_wchar> WideText(IVarDataGuts* guts) noexcept {
  static_assert(sizeof(qvd_wchar) == 2 && static_cast<qvd_wchar>(-1) > 0, "16-bit unsigned");
  return UnicodeTextOf(guts);
}

// Eight 8-bit or four 16-bit characters read as one word. Unsigned
// arithmetic: sums and differences wrap by definition, and no sum below
// carries from one character into the next.
template <class Char>
struct Words {
  static constexpr unsigned kBits = sizeof(Char) * 8;
  static constexpr unsigned kPerWord = 64 / kBits;
  // 1, and the top bit, in every character.
  static constexpr std::uint64_t kLow = ~std::uint64_t{0} / ((std::uint64_t{1} << kBits) - 1);
  static constexpr std::uint64_t kHigh = kLow << (kBits - 1);
  // The bits of every character from 0x80 up.
  static constexpr std::uint64_t kNotAscii = kLow * (((std::uint64_t{1} << kBits) - 1) & ~0x7Fu);

  // Whether the memory order of characters is known, for the word forms
  // below; without it every word is folded character by character.
#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || \
                                __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
  static constexpr bool kOrderKnown = true;
#else
  static constexpr bool kOrderKnown = false;
#endif

  static bool HasZero(std::uint64_t word) { return ((word - kLow) & ~word & kHigh) != 0; }
  static bool AllAscii(std::uint64_t word) { return (word & kNotAscii) == 0; }
  // A word of ASCII characters with A to Z made a to z: the top bit of
  // each character from 'A' up (+0x3F) and not past 'Z' (+0x25), moved to
  // the bit that makes a capital small.
  static std::uint64_t FoldAscii(std::uint64_t word) {
    const std::uint64_t capital = (word + kLow * 0x3F) & ~(word + kLow * 0x25) & (kLow * 0x80);
    return word | (capital >> 2);
  }
  // The word read from memory with its first character at the top, as
  // the character-by-character forms build it.
  static std::uint64_t FirstAtTop(std::uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Halves, then quarters, then (for 8-bit characters) bytes change places.
    word = (word >> 32) | (word << 32);
    word = ((word >> 16) & 0x0000FFFF0000FFFFu) | ((word & 0x0000FFFF0000FFFFu) << 16);
    if (kBits == 8) word = ((word >> 8) & 0x00FF00FF00FF00FFu) | ((word & 0x00FF00FF00FF00FFu) << 8);
    return word;
#else
    return word;
#endif
  }
};

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_KEY_TEXT_H
