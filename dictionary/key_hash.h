// The key hash of the dictionary's index: which keys it holds, their hash,
// and their equality.
#ifndef QVDYNAMIC_DICTIONARY_KEY_HASH_H
#define QVDYNAMIC_DICTIONARY_KEY_HASH_H

#include <cstdint>

#include "qvdynamic/vardata.h"
#include "text/case_fold.h"

namespace qvd {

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
// alike, 0.0 as -0.0). Only strings read the folding.
std::uint32_t HashKey(const VarData& key, const CaseFolding& folding) noexcept;
// Whether two indexable keys are the same key under `folding`; only strings
// read it.
bool SameKey(const VarData& a, const VarData& b, const CaseFolding& folding) noexcept;

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_KEY_HASH_H
