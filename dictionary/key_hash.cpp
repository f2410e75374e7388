#include "dictionary/key_hash.h"

#include <cmath>
#include <cstring>

#include "dictionary/key_order.h"
#include "dictionary/key_text.h"

namespace qvd {

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

std::uint64_t Mix(std::uint64_t h) noexcept {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93u;
  h ^= h >> 32;
  return h;
}

// The folded text up to its first 0, several characters to a word and one
// multiplication per word. Whole words of the first `length` characters
// that hold no 0 are folded without a test per character, and words of
// ASCII characters at once when the folding allows. Unsigned arithmetic:
// the products wrap by definition.
template <class Char, class Table>
std::uint64_t HashFolded(const Char* text, std::size_t length, const Table& lower,
                         bool plain_ascii, std::uint64_t h) noexcept {
  using W = Words<Char>;
  constexpr unsigned kBits = W::kBits;
  constexpr unsigned kPerWord = W::kPerWord;
  const bool ascii_words = plain_ascii && W::kOrderKnown;
  std::size_t i = 0;
  bool zero = false;
  for (; i + kPerWord <= length; i += kPerWord) {
    std::uint64_t raw;
    std::memcpy(&raw, text + i, sizeof raw);
    if (W::HasZero(raw)) {
      zero = true;  // the loop below ends there
      break;
    }
    std::uint64_t word = 0;
    if (ascii_words && W::AllAscii(raw)) {
      word = W::FirstAtTop(W::FoldAscii(raw));
    } else {
      for (unsigned k = 0; k < kPerWord; ++k) {
        word = (word << kBits) | lower[static_cast<std::size_t>(text[i + k])];
      }
    }
    h = (h ^ word) * kMultiplier;
  }
  // The last characters, fewer than a word's worth, from the word that ends
  // with them (characters already hashed masked off): the same word as the
  // loop below makes, when the text ends there and all of it is ASCII.
  if (!zero && ascii_words && i < length && length >= kPerWord && text[length] == 0) {
    std::uint64_t raw;
    std::memcpy(&raw, text + length - kPerWord, sizeof raw);
    if (!W::HasZero(raw) && W::AllAscii(raw)) {
      const auto rest = static_cast<unsigned>(length - i);
      const std::uint64_t word =
          W::FirstAtTop(W::FoldAscii(raw)) & ((std::uint64_t{1} << (kBits * rest)) - 1);
      return (h ^ word ^ rest) * kMultiplier;
    }
  }
  std::uint64_t word = 0;
  unsigned filled = 0;
  for (; text[i] != 0; ++i) {
    word = (word << kBits) | lower[static_cast<std::size_t>(text[i])];
    if (++filled == kPerWord) {
      h = (h ^ word) * kMultiplier;
      word = 0;
      filled = 0;
    }
  }
  return (h ^ word ^ filled) * kMultiplier;
}

}  // namespace

std::uint32_t HashKey(const VarData& key, const CaseFolding& folding) noexcept {
  std::uint64_t h = (static_cast<std::uint64_t>(TagNumber(key.Type())) + 1) * kMultiplier;
  switch (key.Type()) {
    case VarDataType::Bool:
      h ^= static_cast<std::uint64_t>(PayloadByte(key));
      break;
    case VarDataType::Double: {
      const double number = PayloadDouble(key);
      if (std::isnan(number)) {
        h ^= 0x7FF8000000000000u;  // every NaN is one key
      } else if (number != 0.0) {
        std::uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        h ^= bits;
      }  // 0.0 and -0.0 are one key
      break;
    }
    case VarDataType::UInt64:
      h ^= PayloadBits(key);
      break;
    case VarDataType::Ansi:
    case VarDataType::Unicode: {
      IVarDataGuts* guts = key.Guts();
      if (guts == nullptr) {
        h ^= 1;  // the empty text without guts, a key of its own
      } else if (key.Type() == VarDataType::Ansi) {
        const TextView<unsigned char> text = NarrowText(guts);
        h = HashFolded(text.text, text.length, folding.narrow, folding.plain_ascii != 0, h);
      } else {
        const TextView<qvd_wchar> text = WideText(guts);
        h = HashFolded(text.text, text.length, folding.wide, folding.plain_ascii != 0, h);
      }
      break;
    }
    default:
      break;
  }
  return static_cast<std::uint32_t>(Mix(h));
}

bool SameKey(const VarData& a, const VarData& b, const CaseFolding& folding) noexcept {
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case VarDataType::Bool:
      return PayloadByte(a) == PayloadByte(b);
    case VarDataType::Double:
      return CompareDoubleKeys(PayloadDouble(a), PayloadDouble(b)) == 0;
    case VarDataType::UInt64:
      return PayloadBits(a) == PayloadBits(b);
    case VarDataType::Ansi:
    case VarDataType::Unicode:
      return CompareStringKeys(a, b, folding) == 0;
    default:
      return true;  // Void and Empty: one key each
  }
}

}  // namespace qvd
