// The first sixteen bytes of a string key's folded text, packed into two
// numbers, which order most pairs of string keys without reading their texts.
#ifndef QVDYNAMIC_DICTIONARY_KEY_PREFIX_H
#define QVDYNAMIC_DICTIONARY_KEY_PREFIX_H

#include <cstddef>
#include <cstdint>

#include "qvdynamic/vardata.h"
#include "text/case_fold.h"

namespace qvd {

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
KeyPrefix PrefixOfKey(const VarData& key, const CaseFolding& folding) noexcept;
// The same for a text of `length` characters already read.
KeyPrefix PrefixOfText(const unsigned char* text, std::size_t length,
                       const CaseFolding& folding) noexcept;
KeyPrefix PrefixOfText(const qvd_wchar* text, std::size_t length,
                       const CaseFolding& folding) noexcept;

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_KEY_PREFIX_H
