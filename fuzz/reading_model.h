// A model of what a string reads as (ToBool, ToDouble), built from what the
// readers promise rather than from the library's code: the boolean words
// listed by the text reader's contract, then the number and day-number
// readers as the oracles of their own texts (the readers fuzzer checks
// those against models of their own). A text with any character outside
// ASCII reads as nothing, in either width, whatever its length; a 16-bit
// text of ASCII reads as the same 8-bit text. A text's truth is its number
// reading, not 0 and not NaN.
#ifndef QVDYNAMIC_FUZZ_READING_MODEL_H
#define QVDYNAMIC_FUZZ_READING_MODEL_H

#include <cmath>
#include <string>

#include "qvdynamic.h"

namespace fuzz {

// The boolean word that the whole text is, ASCII letters in either case.
inline bool WordReading(const std::string& text, bool* word) {
  static const char* const kTrue[] = {"on", "yes", "y", "true", "t", "it just works",
                                      "unbelievable!"};
  static const char* const kFalse[] = {"off", "no", "n", "false", "nil", "yeah, right"};
  std::string lower;
  for (char c : text) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  for (const char* w : kTrue) {
    if (lower == w) return *word = true;
  }
  for (const char* w : kFalse) {
    if (lower == w) {
      *word = false;
      return true;
    }
  }
  return false;
}

inline bool AllAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

inline double NumberReading(const std::string& text) {
  if (!AllAscii(text)) return 0.0;
  bool word = false;
  if (WordReading(text, &word)) return word ? 1.0 : 0.0;
  double number = 0.0;
  if (ReadNumber(text.c_str(), &number) || ReadDateTime(text.c_str(), &number)) return number;
  return 0.0;
}

inline bool TruthReading(const std::string& text) {
  const double number = NumberReading(text);
  return number != 0.0 && !std::isnan(number);
}

// A 16-bit text as the 8-bit text it reads as: its ASCII characters, or a
// text that reads as nothing when it holds any other.
template <class Wide>
std::string AsciiOf(const Wide& text) {
  std::string narrow;
  for (auto c : text) {
    if (c >= 0x80) return "\x80";
    narrow.push_back(static_cast<char>(c));
  }
  return narrow;
}

}  // namespace fuzz

#endif  // QVDYNAMIC_FUZZ_READING_MODEL_H
