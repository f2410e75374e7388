#include "dictionary/key_prefix.h"

#include <cstring>

#include "dictionary/key_text.h"

namespace qvd {

namespace {

// One word of a prefix: the folded characters of `text` from the start, up
// to `length`, a character that folds to 0, or a word's worth; `full` tells
// whether the word holds a word's worth (the text may go on after it).
template <class Char, class Table>
std::uint64_t PrefixWord(const Char* text, std::size_t length, const Table& lower,
                         bool plain_ascii, bool& full) noexcept {
  using W = Words<Char>;
  constexpr unsigned kBits = W::kBits;
  constexpr unsigned kPerWord = W::kPerWord;
  full = false;
  if (plain_ascii && W::kOrderKnown && length >= kPerWord) {
    std::uint64_t raw;
    std::memcpy(&raw, text, sizeof raw);
    if (!W::HasZero(raw) && W::AllAscii(raw)) {
      full = true;
      return W::FirstAtTop(W::FoldAscii(raw));
    }
  }
  std::uint64_t word = 0;
  unsigned k = 0;
  for (; k < kPerWord && k < length; ++k) {
    const std::uint64_t folded = lower[static_cast<std::size_t>(text[k])];
    if (folded == 0) break;  // the comparison stops here
    word = (word << kBits) | folded;
  }
  full = k == kPerWord;
  // The characters after the end count as 0. A shift of the whole width is
  // not defined, so an empty word stays 0 as it is.
  if (k != 0 && k < kPerWord) word <<= kBits * (kPerWord - k);
  return word;
}

template <class Char, class Table>
KeyPrefix PrefixOf(const Char* text, std::size_t length, const Table& lower,
                   bool plain_ascii) noexcept {
  constexpr std::size_t kPerWord = Words<Char>::kPerWord;
  KeyPrefix prefix;
  bool full = false;
  prefix.first = PrefixWord(text, length, lower, plain_ascii, full);
  if (full && length > kPerWord) {
    prefix.second = PrefixWord(text + kPerWord, length - kPerWord, lower, plain_ascii, full);
  }
  return prefix;
}

}  // namespace

KeyPrefix PrefixOfText(const unsigned char* text, std::size_t length,
                       const CaseFolding& folding) noexcept {
  return PrefixOf(text, length, folding.narrow, folding.plain_ascii != 0);
}

KeyPrefix PrefixOfText(const qvd_wchar* text, std::size_t length,
                       const CaseFolding& folding) noexcept {
  return PrefixOf(text, length, folding.wide, folding.plain_ascii != 0);
}

KeyPrefix PrefixOfKey(const VarData& key, const CaseFolding& folding) noexcept {
  IVarDataGuts* guts = key.Guts();
  if (guts == nullptr) return KeyPrefix{};
  if (key.Type() == VarDataType::Ansi) {
    const TextView<unsigned char> text = NarrowText(guts);
    return PrefixOfText(text.text, text.length, folding);
  }
  if (key.Type() == VarDataType::Unicode) {
    const TextView<qvd_wchar> text = WideText(guts);
    return PrefixOfText(text.text, text.length, folding);
  }
  return KeyPrefix{};
}

}  // namespace qvd
