// Looking names up without making an AString of them: a counted text, the
// order of AString keys extended to it, and SIMapFind for it.
#ifndef QVDYNAMIC_FORMATS_COUNTED_TEXT_H
#define QVDYNAMIC_FORMATS_COUNTED_TEXT_H

#include <cstdint>
#include <cstring>

#include "qvdynamic/astring.h"
#include "qvdynamic/simap.h"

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

// The order of AString (letter case ignored), which also compares a key with
// a counted text: AString::compare is antisymmetric, so a text orders before
// a key exactly when the key compares after it.
struct NameOrder {
  using is_transparent = void;
  bool operator()(const AString& a, const AString& b) const { return a < b; }
  bool operator()(const AString& a, const CountedText& b) const {
    return a.compare(0, a.length(), b.text, b.length) < 0;
  }
  bool operator()(const CountedText& a, const AString& b) const {
    return b.compare(0, b.length(), a.text, a.length) > 0;
  }
};

// SIMapFind with a counted text for the key.
std::int32_t SIMapFindText(SIMapHandle map, CountedText key);

}  // namespace qvd

#endif  // QVDYNAMIC_FORMATS_COUNTED_TEXT_H
