#include "dictionary/key_order.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "dictionary/dictionary.h"
#include "guts/string_guts.h"
#include "runtime/alloc.h"
#include "value/compare_walk.h"

namespace qvd {

namespace {

// ---- Folding tables --------------------------------------------------------

// The locales seen so far, each with its folding. A place is claimed once
// (kEmpty to kFilling), filled, and published (kReady); it never changes
// again, and its table lives as long as the process, so a reader holds its
// pointer without any lock.
constexpr int kEmpty = 0;
constexpr int kFilling = 1;
constexpr int kReady = 2;
constexpr std::size_t kLocales = 16;
constexpr std::size_t kNameSize = 128;

struct LocalePlace {
  std::atomic<int> state{kEmpty};
  char name[kNameSize];
  const KeyFolding* folding;
};

LocalePlace g_locales[kLocales];

// The folding of the locale now in force, or null when a character folds out
// of its range (no table could give it).
KeyFolding* MakeFolding() noexcept {
  auto* folding = static_cast<KeyFolding*>(Allocate(sizeof(KeyFolding)));
  if (folding == nullptr) return nullptr;
  for (int c = 0; c < 256; ++c) {
    const int lower = std::tolower(c);
    if (lower < 0 || lower > 0xFF) {
      Deallocate(folding);
      return nullptr;
    }
    folding->narrow[c] = static_cast<std::uint8_t>(lower);
  }
  for (std::uint32_t c = 0; c < 65536; ++c) {
    // wint_t is 16 bits wide on Windows, 32 elsewhere.
    const auto lower =
        static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(c)));
    if (lower > 0xFFFFu) {
      Deallocate(folding);
      return nullptr;
    }
    folding->wide[c] = static_cast<std::uint16_t>(lower);
  }
  folding->plain_ascii = 1;
  for (std::uint32_t c = 0; c < 0x80; ++c) {
    const std::uint32_t plain = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (folding->narrow[c] != plain || folding->wide[c] != plain) folding->plain_ascii = 0;
  }
  return folding;
}

// Locale names are short ("C", "C.UTF-8", "de_DE.ISO-8859-1"): a plain
// loop costs less than a call.
bool SameName(const char* a, const char* b) noexcept {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

const KeyFolding* FindLocale(const char* name) noexcept {
  for (LocalePlace& place : g_locales) {
    const int state = place.state.load(std::memory_order_acquire);
    if (state == kEmpty) return nullptr;  // places are claimed in order
    if (state == kReady && SameName(place.name, name)) return place.folding;
  }
  return nullptr;
}

// A folding equal to `folding` that a place holds already, or null.
const KeyFolding* FindFolding(const KeyFolding& folding) noexcept {
  for (LocalePlace& place : g_locales) {
    if (place.state.load(std::memory_order_acquire) == kReady &&
        std::memcmp(place.folding, &folding, sizeof folding) == 0) {
      return place.folding;
    }
  }
  return nullptr;
}

const KeyFolding* AddLocale(const char* name) noexcept {
  const std::size_t length = std::strlen(name);
  if (length >= kNameSize) return nullptr;
  for (LocalePlace& place : g_locales) {
    int expected = kEmpty;
    if (!place.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
      continue;
    }
    KeyFolding* made = MakeFolding();
    if (made == nullptr) {
      place.state.store(kEmpty, std::memory_order_release);
      return nullptr;
    }
    const KeyFolding* same = FindFolding(*made);
    if (same != nullptr) {
      Deallocate(made);
      place.folding = same;
    } else {
      place.folding = made;
    }
    std::memcpy(place.name, name, length + 1);
    place.state.store(kReady, std::memory_order_release);
    return place.folding;
  }
  return nullptr;
}

// ---- Key order ---------------------------------------------------------------

// Bytes 8 to 15 of a value: its payload (qvdynamic/vardata.h, VarDataLayout).
std::uint64_t PayloadBits(const VarData& value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&value) + VarDataLayout::kPayloadOffset,
              sizeof bits);
  return bits;
}

double PayloadDouble(const VarData& value) noexcept {
  double number;
  std::memcpy(&number,
              reinterpret_cast<const unsigned char*>(&value) + VarDataLayout::kPayloadOffset,
              sizeof number);
  return number;
}

// The first payload byte, which is what a Bool compares by.
std::int32_t PayloadByte(const VarData& value) noexcept {
  return static_cast<std::int32_t>(
      reinterpret_cast<const unsigned char*>(&value)[VarDataLayout::kPayloadOffset]);
}

std::int32_t CompareDoubleKeys(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? -1 : 1);
  if (a == b) return 0;  // also equal infinities, and 0.0 with -0.0
  return a < b ? -1 : 1;
}

// The string Compare of the string guts, with the table for tolower and
// towlower: equal characters go on, and the first two that differ decide by
// their folded difference (a pair that folds alike goes on too).
template <class Char, class Table>
std::int32_t CompareFolded(const Char* a, const Char* b, const Table& lower) noexcept {
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == 0) return 0;
      continue;
    }
    const std::int32_t fa = lower[static_cast<std::size_t>(*a)];
    const std::int32_t fb = lower[static_cast<std::size_t>(*b)];
    if (fa != fb || fa == 0) return fa - fb;
  }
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

// How many of the first `length` characters of both texts are equal and not
// 0, counted eight bytes at a time and short of the last word: such
// characters need no folding, so the comparison may start after them. A 0
// stops the count as it stops the comparison.
template <class Char>
std::size_t EqualPrefix(const Char* a, const Char* b, std::size_t length) noexcept {
  using W = Words<Char>;
  constexpr std::size_t kPerWord = W::kPerWord;
  std::size_t i = 0;
  for (; i + kPerWord <= length; i += kPerWord) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    // The top bit of each 0 character of x (exact up to the first; the
    // borrow may flag characters after it), and the bits that differ.
    // Unsigned arithmetic: the subtraction wraps by definition.
    const std::uint64_t stop = (x ^ y) | ((x - W::kLow) & ~x & W::kHigh);
    if (stop != 0) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      // The first character in memory is the low end of the word.
      i += static_cast<std::size_t>(__builtin_ctzll(stop)) / W::kBits;
#endif
      break;
    }
  }
  return i;
}

// A string key's text (string_guts.h: in place from the library's own
// strings, through the interface of another module's), its 8-bit characters
// as unsigned char, the only values the folding tables index.
TextView<unsigned char> NarrowText(IVarDataGuts* guts) noexcept {
  const TextView<char> text = AnsiTextOf(guts);
  return {reinterpret_cast<const unsigned char*>(text.text), text.length};
}

// 16-bit characters are unsigned (char16_t, or wchar_t on Windows), so each
// indexes the wide table as it is.
TextView<qvd_wchar> WideText(IVarDataGuts* guts) noexcept {
  static_assert(sizeof(qvd_wchar) == 2 && static_cast<qvd_wchar>(-1) > 0, "16-bit unsigned");
  return UnicodeTextOf(guts);
}

// A text of `length` characters against another text of the same width, as
// string Compare orders them: the equal words skipped, then folded.
template <class Char, class Table>
std::int32_t CompareTextWith(const Char* text, std::uint32_t length, TextView<Char> other,
                             const Table& lower) noexcept {
  const std::size_t skip = EqualPrefix(text, other.text, std::min(length, other.length));
  return CompareFolded(text + skip, other.text + skip, lower);
}

// Two strings of one tag, as Compare orders them: a null guts pointer (the
// empty text) before every guts object, even one with an empty text.
std::int32_t CompareStringKeys(const VarData& a, const VarData& b,
                               const KeyFolding& folding) noexcept {
  IVarDataGuts* x = a.Guts();
  IVarDataGuts* y = b.Guts();
  if (x == nullptr || y == nullptr) return x == y ? 0 : (x == nullptr ? -1 : 1);
  if (x == y) return 0;
  if (a.Type() == VarDataType::Ansi) {
    const TextView<unsigned char> p = NarrowText(x);
    return CompareTextWith(p.text, p.length, NarrowText(y), folding.narrow);
  }
  const TextView<qvd_wchar> p = WideText(x);
  return CompareTextWith(p.text, p.length, WideText(y), folding.wide);
}

std::int32_t Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

template <typename Interface>
Interface* InterfaceOf(IVarDataGuts* guts, const IID& iid) {
  Interface* found = nullptr;
  if (guts->QueryInterface(iid, reinterpret_cast<void**>(&found)) != S_OK) return nullptr;
  return found;
}

// Sequences element by element. A missing element counts as Empty, so that
// trailing Empty elements do not count and the order stays transitive
// whatever tag the extra elements have.
std::int32_t CompareSequenceKeys(IVarDataSequence* a, IVarDataSequence* b,
                                 const KeyFolding* folding) {
  const std::uint32_t n = a->GetCount();
  const std::uint32_t m = b->GetCount();
  const std::uint32_t longest = n < m ? m : n;
  for (std::uint32_t i = 0; i < longest; ++i) {
    const std::int32_t c = CompareKeys(a->GetAt(i), b->GetAt(i), folding);
    if (c != 0) return c;
  }
  return 0;
}

// Cells by the values they hold; their two numbers take no part, as in
// Compare.
std::int32_t CompareCellKeys(IVarDataCell* a, IVarDataCell* b, const KeyFolding* folding) {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  VarData x;
  VarData y;
  a->GetContents(&first, &second, &x);
  b->GetContents(&first, &second, &y);
  return CompareKeys(x, y, folding);
}

// Dictionaries entry by entry, as their Compare walks them, with keys and
// values both in the key order; the one that runs out first is before.
// Another module's dictionary is read through its iterators.
std::int32_t CompareDictionaryKeys(IVarDataDictionary* a, IVarDataDictionary* b,
                                   const KeyFolding* folding) {
  EntryWalk p(a);
  EntryWalk q(b);
  for (; !p.AtEnd() && !q.AtEnd(); p.Next(), q.Next()) {
    const std::int32_t keys = CompareKeys(p.Key(), q.Key(), folding);
    if (keys != 0) return Sign(keys);
    const std::int32_t values = CompareKeys(p.Value(), q.Value(), folding);
    if (values != 0) return Sign(values);
  }
  if (p.AtEnd()) return q.AtEnd() ? 0 : -1;
  return 1;
}

// Two containers of one tag, neither null nor the same object; a kind the
// key order does not know orders as Compare orders it.
std::int32_t CompareContainerKeys(const VarData& a, const VarData& b, const KeyFolding* folding) {
  IVarDataGuts* x = a.Guts();
  IVarDataGuts* y = b.Guts();
  std::int32_t result = 0;
  if ((TagNumber(a.Type()) & SequenceFlag) != 0) {
    IVarDataSequence* s = InterfaceOf<IVarDataSequence>(x, IID_IVarDataSequence);
    IVarDataSequence* t = s != nullptr ? InterfaceOf<IVarDataSequence>(y, IID_IVarDataSequence)
                                       : nullptr;
    result = t != nullptr ? CompareSequenceKeys(s, t, folding) : a.Compare(b);
    if (s != nullptr) s->Release();
    if (t != nullptr) t->Release();
  } else if (a.Type() == VarDataType::Cell) {
    IVarDataCell* s = InterfaceOf<IVarDataCell>(x, IID_IVarDataCell);
    IVarDataCell* t = s != nullptr ? InterfaceOf<IVarDataCell>(y, IID_IVarDataCell) : nullptr;
    result = t != nullptr ? CompareCellKeys(s, t, folding) : a.Compare(b);
    if (s != nullptr) s->Release();
    if (t != nullptr) t->Release();
  } else {
    IVarDataDictionary* s = InterfaceOf<IVarDataDictionary>(x, IID_IVarDataDictionary);
    IVarDataDictionary* t =
        s != nullptr ? InterfaceOf<IVarDataDictionary>(y, IID_IVarDataDictionary) : nullptr;
    result = t != nullptr ? CompareDictionaryKeys(s, t, folding) : a.Compare(b);
    if (s != nullptr) s->Release();
    if (t != nullptr) t->Release();
  }
  return result;
}

// ---- Hash --------------------------------------------------------------------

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

const KeyFolding* CurrentFolding() noexcept {
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  if (name == nullptr) return nullptr;
  const KeyFolding* folding = FindLocale(name);
  return folding != nullptr ? folding : AddLocale(name);
}

std::int32_t CompareKeys(const VarData& a, const VarData& b) {
  const std::uint16_t tag = TagNumber(a.Type());
  if (tag == TagNumber(b.Type()) &&
      (a.Type() == VarDataType::Ansi || a.Type() == VarDataType::Unicode)) {
    return CompareKeys(a, b, CurrentFolding());
  }
  // No string to fold at this level: nested ones fold per character.
  return CompareKeys(a, b, nullptr);
}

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

KeyPrefix PrefixOfKey(const VarData& key, const KeyFolding& folding) noexcept {
  IVarDataGuts* guts = key.Guts();
  if (guts == nullptr) return KeyPrefix{};
  if (key.Type() == VarDataType::Ansi) {
    const TextView<unsigned char> text = NarrowText(guts);
    return PrefixOf(text.text, text.length, folding.narrow, folding.plain_ascii != 0);
  }
  if (key.Type() == VarDataType::Unicode) {
    const TextView<qvd_wchar> text = WideText(guts);
    return PrefixOf(text.text, text.length, folding.wide, folding.plain_ascii != 0);
  }
  return KeyPrefix{};
}

FoldedKey::FoldedKey(const VarData& search, const KeyFolding* with) noexcept
    : key(search), folding(with) {
  IVarDataGuts* guts = search.Guts();
  if (folding == nullptr || guts == nullptr) return;
  if (search.Type() == VarDataType::Ansi) {
    const TextView<unsigned char> narrow = NarrowText(guts);
    text = narrow.text;
    length = narrow.length;
    prefix = PrefixOf(narrow.text, length, folding->narrow, folding->plain_ascii != 0);
  } else if (search.Type() == VarDataType::Unicode) {
    const TextView<qvd_wchar> wide = WideText(guts);
    text = wide.text;
    length = wide.length;
    prefix = PrefixOf(wide.text, length, folding->wide, folding->plain_ascii != 0);
  }
}

std::int32_t CompareKeys(const FoldedKey& a, const VarData& b) {
  if (a.text == nullptr || a.key.Type() != b.Type()) return CompareKeys(a.key, b, a.folding);
  IVarDataGuts* y = b.Guts();
  if (y == nullptr) return 1;  // a holds guts, b is the empty text without
  if (y == a.key.Guts()) return 0;
  if (b.Type() == VarDataType::Ansi) {
    return CompareTextWith(static_cast<const unsigned char*>(a.text), a.length, NarrowText(y),
                           a.folding->narrow);
  }
  return CompareTextWith(static_cast<const qvd_wchar*>(a.text), a.length, WideText(y),
                         a.folding->wide);
}

std::int32_t CompareKeys(const VarData& a, const VarData& b, const FoldedKey& search) {
  if (search.text != nullptr) {
    IVarDataGuts* guts = search.key.Guts();
    if (a.Guts() == guts && a.Type() == search.key.Type()) return CompareKeys(search, b);
    if (b.Guts() == guts && b.Type() == search.key.Type()) {
      const std::int32_t c = CompareKeys(search, a);
      return c < 0 ? 1 : (c > 0 ? -1 : 0);
    }
  }
  return CompareKeys(a, b, search.folding);
}

std::int32_t CompareKeys(const VarData& a, const VarData& b, const KeyFolding* folding) {
  const std::uint16_t tag = TagNumber(a.Type());
  if (tag != TagNumber(b.Type())) {
    return static_cast<std::int32_t>(tag) - static_cast<std::int32_t>(TagNumber(b.Type()));
  }
  switch (a.Type()) {
    case VarDataType::Void:
    case VarDataType::Empty:
    case VarDataType::Reserved8:
      return 0;
    case VarDataType::Bool:
      return PayloadByte(a) - PayloadByte(b);
    case VarDataType::Double:
      return CompareDoubleKeys(PayloadDouble(a), PayloadDouble(b));
    case VarDataType::UInt64: {
      const std::uint64_t x = PayloadBits(a);
      const std::uint64_t y = PayloadBits(b);
      return x < y ? -1 : (x == y ? 0 : 1);
    }
    case VarDataType::Ansi:
    case VarDataType::Unicode:
      if (folding != nullptr) return CompareStringKeys(a, b, *folding);
      return a.Compare(b);
    default:
      break;
  }
  IVarDataGuts* x = a.Guts();
  IVarDataGuts* y = b.Guts();
  if (!IsContainerTag(tag) || x == nullptr || y == nullptr) return a.Compare(b);
  if (x == y) return 0;
  // Too deep: the containers order as addresses, as in Compare.
  if (CompareLevel::AtLimit()) return a.Compare(b);
  return CompareOnce(x, y, CompareOrder::Key,
                     [&a, &b, folding] { return CompareContainerKeys(a, b, folding); });
}

std::uint32_t HashKey(const VarData& key, const KeyFolding& folding) noexcept {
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

bool SameKey(const VarData& a, const VarData& b, const KeyFolding& folding) noexcept {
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
