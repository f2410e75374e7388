// The dictionary's key order: VarData::Compare made a strict weak order,
// with a string key's letter case folded by a table (text/case_fold.h).
#ifndef QVDYNAMIC_DICTIONARY_KEY_ORDER_H
#define QVDYNAMIC_DICTIONARY_KEY_ORDER_H

#include <cstdint>

#include "dictionary/key_prefix.h"
#include "qvdynamic/guts.h"
#include "qvdynamic/vardata.h"
#include "text/case_fold.h"

namespace qvd {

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
// process locale's tolower or towlower. Only the sign of the result counts.
std::int32_t CompareKeys(const VarData& a, const VarData& b);
// The same with the folding given (null: per character, as Compare folds).
std::int32_t CompareKeys(const VarData& a, const VarData& b, const CaseFolding* folding);

// Two doubles as keys: NaNs first and one key, equal values one key.
std::int32_t CompareDoubleKeys(double a, double b) noexcept;
// Two strings of one tag, as Compare orders them under `folding`.
std::int32_t CompareStringKeys(const VarData& a, const VarData& b,
                               const CaseFolding& folding) noexcept;
// Two dictionaries entry by entry, keys and values in the key order (defined
// with the dictionary, dictionary.cpp, which walks entries).
std::int32_t CompareDictionaryKeys(IVarDataDictionary* a, IVarDataDictionary* b,
                                   const CaseFolding* folding);

// A key to search for, with the folding taken once for the whole search and
// the text of a string key read once.
struct FoldedKey {
  FoldedKey(const VarData& key, const CaseFolding* folding) noexcept;
  const VarData& key;
  const CaseFolding* folding;
  const void* text = nullptr;  // a string key's characters, when folding is given
  std::uint32_t length = 0;
  KeyPrefix prefix;  // under `folding`, when `text` is set
};
// CompareKeys(a.key, b, a.folding).
std::int32_t CompareKeys(const FoldedKey& a, const VarData& b);
// CompareKeys(a, b, search.folding), where a value that holds the guts of
// the searched key (a copy of it) compares by the search's text.
std::int32_t CompareKeys(const VarData& a, const VarData& b, const FoldedKey& search);

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_KEY_ORDER_H
