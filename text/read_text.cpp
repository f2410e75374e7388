// What a string reads as, for the conversions of the string guts.
#include <cmath>

#include "text/read.h"

namespace qvd {

namespace {

template <class Char>
bool AsBool(const Char* text) {
  bool word = false;
  if (ReadWord(text, &word)) return word;
  double number = 0.0;
  if (ReadNumberText(text, &number) || ReadDateTimeText(text, &number)) {
    return !std::isnan(number) && number != 0.0;
  }
  return false;
}

template <class Char>
double AsDouble(const Char* text) {
  bool word = false;
  if (ReadWord(text, &word)) return word ? 1.0 : 0.0;
  double number = 0.0;
  if (ReadNumberText(text, &number) || ReadDateTimeText(text, &number)) return number;
  return 0.0;
}

}  // namespace

bool TextAsBool(const char* text) { return AsBool(text); }
bool TextAsBool(const qvd_wchar* text) { return AsBool(text); }
double TextAsDouble(const char* text) { return AsDouble(text); }
double TextAsDouble(const qvd_wchar* text) { return AsDouble(text); }

}  // namespace qvd
