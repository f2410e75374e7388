// The text readers in both widths. A rejected text leaves the out-argument
// untouched; the 16-bit form of a text of 8-bit characters gives what the
// 8-bit form gives; a 16-bit text with a character outside ASCII is rejected
// by every reader. ReadNumber gives the bits of its table-driven reader, and
// a number with an exponent is its mantissa times the power of ten of the
// exponent, counted up to 65535, a zero mantissa times none. A date whose
// text holds a field of 65535 or more is rejected.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "qvdynamic/text.h"
#include "text/read.h"

namespace {

using Wide = std::basic_string<qvd_wchar>;

// A verdict and a value, the value a sentinel bit pattern when rejected.
struct Reading {
  bool read;
  double value;
};

constexpr double kSentinel = -12345.678;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class Char>
Reading Number(const Char* text) {
  double value = kSentinel;
  const bool read = ReadNumber(text, &value);
  if (!read) FUZZ_CHECK(SameBits(value, kSentinel));
  return {read, value};
}

template <class Char>
Reading DateTime(const Char* text) {
  double value = kSentinel;
  const bool read = ReadDateTime(text, &value);
  if (!read) FUZZ_CHECK(SameBits(value, kSentinel));
  return {read, value};
}

// 0 or 1 for a word read, 2 for no word; the sentinel must survive a
// rejection.
template <class Char>
int Word(const Char* text) {
  bool flag = true;
  if (ReadBoolWord(text, &flag)) return flag ? 1 : 0;
  FUZZ_CHECK(flag);
  flag = false;
  FUZZ_CHECK(!ReadBoolWord(text, &flag) && !flag);
  return 2;
}

bool SameReading(const Reading& a, const Reading& b) {
  if (a.read != b.read) return false;
  return SameBits(a.value, b.value) || (std::isnan(a.value) && std::isnan(b.value));
}

template <class Char>
Reading NumberByTable(const Char* text) {
  double value = kSentinel;
  const bool read = qvd::ReadNumberByTable(text, &value);
  if (!read) FUZZ_CHECK(SameBits(value, kSentinel));
  return {read, value};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of decimal digits, or 65535 when it is more.
std::uint32_t CappedValue(const std::string& digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value >= 65535) return 65535;
  }
  return value;
}

// A decimal number with an exponent read as its mantissa (the text before
// the exponent letter, itself a number) times 10 or 0.1 to the power of the
// exponent's digits counted up to 65535, by repeated squaring.
void CheckExponent(const std::string& text, const Reading& number) {
  if (!number.read || text.find_first_of("xX") != std::string::npos) return;
  const std::size_t letter = text.find_first_of("eE");
  if (letter == std::string::npos) return;
  const Reading mantissa = Number(text.substr(0, letter).c_str());
  FUZZ_CHECK(mantissa.read);
  std::size_t at = letter + 1;
  const bool negative_exponent = text[at] == '-';
  if (text[at] == '+' || text[at] == '-') ++at;
  std::string digits;
  for (; at < text.size() && IsDigit(text[at]); ++at) digits.push_back(text[at]);
  FUZZ_CHECK(!digits.empty());
  std::uint32_t exponent = CappedValue(digits);
  const double m = mantissa.value;
  if (m == 0.0) {
    FUZZ_CHECK(SameBits(number.value, m));
    return;
  }
  if (exponent == 65535 && std::isfinite(m)) {
    const double zero_or_infinity = negative_exponent ? 0.0 : HUGE_VAL;
    FUZZ_CHECK(SameBits(number.value, std::copysign(zero_or_infinity, m)));
  }
  double magnitude = std::fabs(m);
  double base = negative_exponent ? 0.1 : 10.0;
  if ((exponent & 1) != 0) magnitude = magnitude * base;
  for (exponent >>= 1; exponent > 0; exponent >>= 1) {
    base = base * base;
    if ((exponent & 1) != 0) magnitude = magnitude * base;
  }
  FUZZ_CHECK(SameReading(number, {true, std::signbit(m) ? -magnitude : magnitude}));
}

// A text with a date separator is no elapsed time; one that holds a run of
// digits worth 65535 or more has a field beyond every field's range.
void CheckDateFields(const std::string& text, const Reading& date) {
  if (!date.read || text.find_first_of("/-") == std::string::npos) return;
  std::string run;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && IsDigit(text[i])) {
      run.push_back(text[i]);
      continue;
    }
    FUZZ_CHECK(CappedValue(run) < 65535);
    run.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  const std::string rest = input.Rest();
  if ((mode & 1) == 0) {
    // 8-bit text, and the same bytes widened one by one.
    const std::string text(rest.c_str());  // up to the first NUL
    Wide wide;
    for (char c : text) wide.push_back(static_cast<qvd_wchar>(static_cast<unsigned char>(c)));
    FUZZ_CHECK(Word(text.c_str()) == Word(wide.c_str()));
    const Reading number = Number(text.c_str());
    FUZZ_CHECK(SameReading(number, Number(wide.c_str())));
    FUZZ_CHECK(SameReading(number, NumberByTable(text.c_str())));
    FUZZ_CHECK(SameReading(number, NumberByTable(wide.c_str())));
    CheckExponent(text, number);
    const Reading date = DateTime(text.c_str());
    FUZZ_CHECK(SameReading(date, DateTime(wide.c_str())));
    CheckDateFields(text, date);
    return 0;
  }
  // 16-bit text from pairs of bytes.
  Wide wide;
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
    const auto c = static_cast<qvd_wchar>(static_cast<unsigned char>(rest[i]) |
                                          (static_cast<unsigned char>(rest[i + 1]) << 8));
    if (c == 0) break;
    wide.push_back(c);
  }
  bool ascii = true;
  std::string narrow;
  for (qvd_wchar c : wide) {
    if (static_cast<std::uint32_t>(c) > 0x7F) ascii = false;
    narrow.push_back(static_cast<char>(static_cast<std::uint32_t>(c) & 0x7F));
  }
  const int word = Word(wide.c_str());
  const Reading number = Number(wide.c_str());
  FUZZ_CHECK(SameReading(number, NumberByTable(wide.c_str())));
  const Reading date = DateTime(wide.c_str());
  if (ascii) {
    FUZZ_CHECK(word == Word(narrow.c_str()));
    FUZZ_CHECK(SameReading(number, Number(narrow.c_str())));
    FUZZ_CHECK(SameReading(date, DateTime(narrow.c_str())));
  } else {
    FUZZ_CHECK(word == 2);
    FUZZ_CHECK(!number.read);
    FUZZ_CHECK(!date.read);
  }
  return 0;
}
