#include "dictionary/key_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dictionary/key_text.h"
#include "runtime/borrowed_interface.h"
#include "value/compare_walk.h"

namespace qvd {

namespace {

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

// A text of `length` characters against another text of the same width, as
// string Compare orders them: the equal words skipped, then folded.
template <class Char, class Table>
std::int32_t CompareTextWith(const Char* text, std::uint32_t length, TextView<Char> other,
                             const Table& lower) noexcept {
  const std::size_t skip = EqualPrefix(text, other.text, std::min(length, other.length));
  return CompareFolded(text + skip, other.text + skip, lower);
}

// Sequences element by element. A missing element counts as Empty, so that
// trailing Empty elements do not count and the order stays transitive
// whatever tag the extra elements have.
std::int32_t CompareSequenceKeys(IVarDataSequence* a, IVarDataSequence* b,
                                 const CaseFolding* folding) {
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
std::int32_t CompareCellKeys(IVarDataCell* a, IVarDataCell* b, const CaseFolding* folding) {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  VarData x;
  VarData y;
  a->GetContents(&first, &second, &x);
  b->GetContents(&first, &second, &y);
  return CompareKeys(x, y, folding);
}

// Two containers of one tag, neither null nor the same object; a kind the
// key order does not know orders as Compare orders it. The interfaces are
// looked at without a count where the objects are the library's own.
std::int32_t CompareContainerKeys(const VarData& a, const VarData& b, const CaseFolding* folding) {
  IVarDataGuts* x = a.Guts();
  IVarDataGuts* y = b.Guts();
  if ((TagNumber(a.Type()) & SequenceFlag) != 0) {
    const LookThrough<IVarDataSequence> s(x, IID_IVarDataSequence);
    const LookThrough<IVarDataSequence> t(s ? y : nullptr, IID_IVarDataSequence);
    return t ? CompareSequenceKeys(s.get(), t.get(), folding) : a.Compare(b);
  }
  if (a.Type() == VarDataType::Cell) {
    const LookThrough<IVarDataCell> s(x, IID_IVarDataCell);
    const LookThrough<IVarDataCell> t(s ? y : nullptr, IID_IVarDataCell);
    return t ? CompareCellKeys(s.get(), t.get(), folding) : a.Compare(b);
  }
  const LookThrough<IVarDataDictionary> s(x, IID_IVarDataDictionary);
  const LookThrough<IVarDataDictionary> t(s ? y : nullptr, IID_IVarDataDictionary);
  return t ? CompareDictionaryKeys(s.get(), t.get(), folding) : a.Compare(b);
}

}  // namespace

std::int32_t CompareDoubleKeys(double a, double b) noexcept {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? -1 : 1);
  if (a == b) return 0;  // also equal infinities, and 0.0 with -0.0
  return a < b ? -1 : 1;
}

// A null guts pointer (the empty text) is before every guts object, even
// one with an empty text.
std::int32_t CompareStringKeys(const VarData& a, const VarData& b,
                               const CaseFolding& folding) noexcept {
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

std::int32_t CompareKeys(const VarData& a, const VarData& b) {
  // Only two strings of one tag fold at this level; nested strings fold in
  // the same operation's scope.
  CaseFold fold;
  const bool strings = IsStringKey(a) && a.Type() == b.Type();
  return CompareKeys(a, b, strings ? fold.Table() : nullptr);
}

FoldedKey::FoldedKey(const VarData& search, const CaseFolding* with) noexcept
    : key(search), folding(with) {
  IVarDataGuts* guts = search.Guts();
  if (folding == nullptr || guts == nullptr) return;
  if (search.Type() == VarDataType::Ansi) {
    const TextView<unsigned char> narrow = NarrowText(guts);
    text = narrow.text;
    length = narrow.length;
    prefix = PrefixOfText(narrow.text, length, *folding);
  } else if (search.Type() == VarDataType::Unicode) {
    const TextView<qvd_wchar> wide = WideText(guts);
    text = wide.text;
    length = wide.length;
    prefix = PrefixOfText(wide.text, length, *folding);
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

std::int32_t CompareKeys(const VarData& a, const VarData& b, const CaseFolding* folding) {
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

}  // namespace qvd
