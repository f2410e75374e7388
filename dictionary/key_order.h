// The dictionary's key order and key hash, and the case folding of the C
// runtime's current locale that both read from tables instead of calling
// tolower and towlower per character.
#ifndef QVDYNAMIC_DICTIONARY_KEY_ORDER_H
#define QVDYNAMIC_DICTIONARY_KEY_ORDER_H

#include <cstdint>

#include "qvdynamic/vardata.h"

namespace qvd {

// What tolower gives for each 8-bit character (as unsigned char) and towlower
// for each 16-bit character, in one LC_CTYPE locale.
struct KeyFolding {
  std::uint8_t narrow[256];
  std::uint16_t wide[65536];
  // 1 when both tables fold the ASCII characters as the C locale does (A to
  // Z to a to z, the others to themselves), so that a word of ASCII
  // characters may be folded at once; else 0.
  std::uint16_t plain_ascii;
};

// The folding of the locale that setlocale(LC_CTYPE) names now, made on first
// use of that locale and kept for the life of the process; locales that fold
// alike share one table, so the pointer identifies the folding. Null when it
// cannot be tabled (no memory, a name longer than the registry keeps, all
// registry places taken, or a fold that leaves the character range): the
// callers then fold with the C runtime per character, as string Compare does.
// A thread's own locale (uselocale) is not seen: the process locale is.
const KeyFolding* CurrentFolding() noexcept;

// The order of dictionary keys: VarData::Compare, made a strict weak order
// however deep a NaN sits. All NaN doubles are one key, ordered before every
// other Double, and equal infinities are one key. Sequence, cell and
// dictionary keys are walked as Compare walks them, but with this same order
// for their elements, held values, keys and values; a missing element of the
// shorter sequence counts as Empty (Compare makes the shorter one first
// whatever the longer holds, which breaks transitivity for a trailing Void).
// A container equals itself; below kMaxNestingDepth containers order by
// address, as in Compare. Every other pair orders exactly as Compare orders
// it: two strings of one tag fold their first differing characters with the
// current locale's tolower or towlower. Only the sign of the result counts.
std::int32_t CompareKeys(const VarData& a, const VarData& b);
// The same with the folding given (null: per character from the C runtime).
std::int32_t CompareKeys(const VarData& a, const VarData& b, const KeyFolding* folding);

// The first characters of a string key's text folded by `folding`, packed
// into two numbers (sixteen 8-bit or eight 16-bit characters, the first at
// the top of `first`) up to the text's end, its first 0 or the first
// character that folds to 0, the rest 0. Of two string keys of one tag, the
// one with the smaller prefix is the smaller key under that folding; equal
// prefixes decide nothing. All 0 for every other key.
struct KeyPrefix {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  bool operator!=(const KeyPrefix& other) const noexcept {
    return first != other.first || second != other.second;
  }
  bool operator<(const KeyPrefix& other) const noexcept {
    return first != other.first ? first < other.first : second < other.second;
  }
};
KeyPrefix PrefixOfKey(const VarData& key, const KeyFolding& folding) noexcept;

// A key to search for, with the folding taken once for the whole search and
// the text of a string key read once.
struct FoldedKey {
  FoldedKey(const VarData& key, const KeyFolding* folding) noexcept;
  const VarData& key;
  const KeyFolding* folding;
  const void* text = nullptr;  // a string key's characters, when folding is given
  std::uint32_t length = 0;
  KeyPrefix prefix;  // under `folding`, when `text` is set
};
// CompareKeys(a.key, b, a.folding).
std::int32_t CompareKeys(const FoldedKey& a, const VarData& b);
// CompareKeys(a, b, search.folding), where a value that holds the guts of
// the searched key (a copy of it) compares by the search's text.
std::int32_t CompareKeys(const VarData& a, const VarData& b, const FoldedKey& search);

// Whether a key takes part in the hashed index: Void, Empty, Bool, Double,
// UInt64, Ansi and Unicode keys, whose equality is simple. Containers, raw
// blocks and cells are found by the ordered search only.
inline bool IndexableKey(const VarData& key) noexcept {
  switch (key.Type()) {
    case VarDataType::Void:
    case VarDataType::Empty:
    case VarDataType::Bool:
    case VarDataType::Double:
    case VarDataType::UInt64:
    case VarDataType::Ansi:
    case VarDataType::Unicode:
      return true;
    default:
      return false;
  }
}
// The hash of an indexable key under `folding`: keys that CompareKeys makes
// equal under that folding hash equal (strings by their folded text, all NaNs
// alike, 0.0 as -0.0).
std::uint32_t HashKey(const VarData& key, const KeyFolding& folding) noexcept;
// Whether two indexable keys are the same key under `folding`.
bool SameKey(const VarData& a, const VarData& b, const KeyFolding& folding) noexcept;

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_KEY_ORDER_H
