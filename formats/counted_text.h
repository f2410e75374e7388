// Looking names up without making an AString of them: a counted text, the
// one comparison of names (AString's), the order of AString keys extended to
// counted texts, and SIMapFind for them.
#ifndef QVDYNAMIC_FORMATS_COUNTED_TEXT_H
#define QVDYNAMIC_FORMATS_COUNTED_TEXT_H

#include <cstdint>
#include <cstring>

#include "qvdynamic/astring.h"
#include "qvdynamic/simap.h"
#include "text/case_fold.h"

namespace qvd {

// A text that is not copied: `length` bytes at `text` (a NUL among them ends
// a comparison, as it does in an AString).
struct CountedText {
  const char* text;
  std::uint32_t length;

  static CountedText Of(const char* text) {
    return {text, static_cast<std::uint32_t>(std::strlen(text))};
  }
};

// The comparison of names, AString's: the difference of the first differing
// folded bytes among the first n of `a` and `b`; a NUL byte ends the
// comparison early. Equal bytes fold alike, so only bytes that differ are
// folded, in the process locale (text/case_fold.h).
inline std::int32_t CompareFoldedBytes(const char* a, const char* b, std::uint32_t n) {
  std::uint32_t i = 0;
  for (; i < n && a[i] == b[i]; ++i) {
    if (a[i] == '\0') return 0;
  }
  if (i == n) return 0;
  CaseFold fold;
  for (; i < n; ++i) {
    if (a[i] == b[i]) {
      if (a[i] == '\0') return 0;
      continue;
    }
    const int fa = fold.Lower(a[i]);
    const int fb = fold.Lower(b[i]);
    if (fa != fb) return fa - fb;
    if (fa == 0) return 0;
  }
  return 0;
}

// Negative, zero or positive as name `a` (`n` bytes) orders before, with or
// after name `b` (`m` bytes): the folded bytes of the shorter length, then
// the lengths.
inline std::int32_t CompareNames(const char* a, std::uint32_t n, const char* b, std::uint32_t m) {
  const std::int32_t folded = CompareFoldedBytes(a, b, n < m ? n : m);
  return folded != 0 ? folded : (n < m ? -1 : (n == m ? 0 : 1));
}

inline std::int32_t CompareNames(const AString& a, CountedText b) {
  return CompareNames(a.c_str(), a.length(), b.text, b.length);
}

// A name given twice: as it is written and folded to lower case (the same
// length). The folded form spares one fold per differing byte; it holds
// for the locale in which it was folded, so a lookup by it is confirmed by
// the plain comparison (SIMapFindFolded).
struct FoldedText {
  CountedText text;
  const char* folded;
};

// CompareNames(key, name.text) with the name's bytes taken as folded.
inline std::int32_t CompareFolded(const AString& key, const FoldedText& name) {
  const char* a = key.c_str();
  const std::uint32_t n = key.length();
  const std::uint32_t m = name.text.length;
  const std::uint32_t k = n < m ? n : m;
  CaseFold fold;
  for (std::uint32_t i = 0; i < k; ++i) {
    if (a[i] == name.text.text[i]) {
      if (a[i] == '\0') break;
      continue;
    }
    const int fa = fold.Lower(a[i]);
    const int fb = static_cast<unsigned char>(name.folded[i]);
    if (fa != fb) return fa - fb;
    if (fa == 0) break;
  }
  return n < m ? -1 : (n == m ? 0 : 1);
}

// The order of AString (letter case ignored), which also compares a key with
// a counted or folded text. The comparison is antisymmetric, so a text
// orders before a key exactly when the key compares after it.
struct NameOrder {
  using is_transparent = void;
  bool operator()(const AString& a, const AString& b) const {
    return CompareNames(a.c_str(), a.length(), b.c_str(), b.length()) < 0;
  }
  bool operator()(const AString& a, const CountedText& b) const { return CompareNames(a, b) < 0; }
  bool operator()(const CountedText& a, const AString& b) const { return CompareNames(b, a) > 0; }
  bool operator()(const AString& a, const FoldedText& b) const { return CompareFolded(a, b) < 0; }
  bool operator()(const FoldedText& a, const AString& b) const { return CompareFolded(b, a) > 0; }
};

// SIMapFind with a counted text for the key.
std::int32_t SIMapFindText(SIMapHandle map, CountedText key);
// SIMapFindText(map, key.text), found through the folded form first and
// confirmed by the plain comparison; looked up plainly when the folded form
// does not lead to an equal key (the locale changed since it was folded).
std::int32_t SIMapFindFolded(SIMapHandle map, const FoldedText& key);

}  // namespace qvd

#endif  // QVDYNAMIC_FORMATS_COUNTED_TEXT_H
