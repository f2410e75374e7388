// The number reader (ReadNumber): a fast path for the common shape of a
// number, and the state table for every text.
#include "text/read.h"

#include <array>
#include <cstddef>

#include "qvdynamic/text.h"
#include "text/scanner.h"

namespace qvd {

namespace {

using namespace scanner;

enum NumberClass : std::uint8_t { kNBlank, kNZero, kNDigit, kNSign, kNPoint, kNExponent,
                                  kNHexPrefix, kNHexLetter, kNNone };
enum class NumberAction : std::uint8_t { None, Sign, Integer, Fraction, ExponentSign,
                                         ExponentDigit, HexDigit };

using NumberStep = Step<NumberAction>;

struct CharInfo {
  std::uint8_t number_class;
  std::uint8_t value;  // 0 to 9 for digits, 10 to 15 for A to F
};

constexpr std::array<CharInfo, 128> MakeNumberClasses() {
  std::array<CharInfo, 128> table{};
  for (auto& info : table) info = {kNNone, 0};
  table[' '] = {kNBlank, 0};
  table['0'] = {kNZero, 0};
  for (int c = '1'; c <= '9'; ++c) table[c] = {kNDigit, static_cast<std::uint8_t>(c - '0')};
  table['+'] = {kNSign, 0};
  table['-'] = {kNSign, 0};
  table['.'] = {kNPoint, 0};
  table['E'] = table['e'] = {kNExponent, 14};
  table['X'] = table['x'] = {kNHexPrefix, 0};
  for (int c : {'A', 'B', 'C', 'D', 'F'}) {
    table[c] = table[c + ('a' - 'A')] = {kNHexLetter, static_cast<std::uint8_t>(c - 'A' + 10)};
  }
  return table;
}
constexpr std::array<CharInfo, 128> kNumberClasses = MakeNumberClasses();

// States: 0 start, 1 after a sign, 2 leading zeros, 3 integer digits, 4 point
// without a digit before it, 5 fraction digits, 6 after the exponent letter,
// 7 after the exponent sign, 8 exponent digits, 9 trailing blanks, 10 after
// the hexadecimal prefix, 11 hexadecimal digits.
using NA = NumberAction;
constexpr NumberStep kNo = kRejectStep<NumberAction>;
constexpr NumberStep kNumberSteps[12][8] = {
    // blank       zero                    digit                     sign                  point        exponent        hex prefix   hex letter
    {{0, NA::None}, {2, NA::None},          {3, NA::Integer},         {1, NA::Sign},         {4, NA::None}, kNo,             kNo,          kNo},
    {kNo,           {3, NA::None},          {3, NA::Integer},         kNo,                   {4, NA::None}, kNo,             kNo,          kNo},
    {kNo,           {2, NA::None},          {3, NA::Integer},         kNo,                   {4, NA::None}, {6, NA::None},   {10, NA::None}, kNo},
    {{9, NA::None}, {3, NA::Integer},       {3, NA::Integer},         kNo,                   {5, NA::None}, {6, NA::None},   kNo,          kNo},
    {kNo,           {5, NA::Fraction},      {5, NA::Fraction},        kNo,                   kNo,           kNo,             kNo,          kNo},
    {{9, NA::None}, {5, NA::Fraction},      {5, NA::Fraction},        kNo,                   kNo,           {6, NA::None},   kNo,          kNo},
    {kNo,           {8, NA::None},          {8, NA::ExponentDigit},   {7, NA::ExponentSign}, kNo,           kNo,             kNo,          kNo},
    {kNo,           {8, NA::None},          {8, NA::ExponentDigit},   kNo,                   kNo,           kNo,             kNo,          kNo},
    {{9, NA::None}, {8, NA::ExponentDigit}, {8, NA::ExponentDigit},   kNo,                   kNo,           kNo,             kNo,          kNo},
    {{9, NA::None}, kNo,                    kNo,                      kNo,                   kNo,           kNo,             kNo,          kNo},
    {kNo,           {11, NA::HexDigit},     {11, NA::HexDigit},       kNo,                   kNo,           {11, NA::HexDigit}, kNo,       {11, NA::HexDigit}},
    {kNo,           {11, NA::HexDigit},     {11, NA::HexDigit},       kNo,                   kNo,           {11, NA::HexDigit}, kNo,       {11, NA::HexDigit}},
};
// The states in which the text may end: 2, 3, 5, 8, 9 and 11.
constexpr bool kNumberEnds[12] = {false, false, true, true, false, true,
                                  false, false, true, true, false, true};

// The scale of the k-th fraction digit (k from 1) as the scanner computes it,
// by dividing by 10 once per digit: kFractionScales[k - 1].
constexpr std::size_t kScaleCount = 24;
constexpr std::array<double, kScaleCount> MakeFractionScales() {
  std::array<double, kScaleCount> scales{};
  double scale = 1.0;
  for (double& entry : scales) {
    scale = scale / 10.0;
    entry = scale;
  }
  return scales;
}
constexpr std::array<double, kScaleCount> kFractionScales = MakeFractionScales();

// The common shape of a number, read without the tables: blanks, a sign,
// digits, and a point followed by at least one digit, or digits alone. The
// arithmetic is the scanner's, operation for operation (a leading zero, to
// which the scanner does nothing, leaves 0 at 0 here). Returns false, having
// written nothing, for any other text, which the scanner then reads.
template <class Char>
bool ReadPlainNumber(const Char* text, double* out) {
  while (*text == ' ') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  double mantissa = 0.0;
  bool whole_digits = false;
  for (; IsDigitCode(CodeOf(*text)); ++text) {
    mantissa = mantissa * 10.0;
    mantissa = static_cast<double>(CodeOf(*text) - '0') + mantissa;
    whole_digits = true;
  }
  if (*text == '.') {
    ++text;
    if (!IsDigitCode(CodeOf(*text))) return false;
    double scale = 1.0;
    for (std::size_t k = 0; IsDigitCode(CodeOf(*text)); ++text, ++k) {
      scale = k < kScaleCount ? kFractionScales[k] : scale / 10.0;
      mantissa = static_cast<double>(CodeOf(*text) - '0') * scale + mantissa;
    }
  } else if (!whole_digits) {
    return false;
  }
  if (*text != 0) return false;
  *out = negative ? -mantissa : mantissa;
  return true;
}

template <class Char>
bool ReadNumberByTableImpl(const Char* text, double* out) {
  double mantissa = 0.0;
  double scale = 1.0;
  std::uint32_t exponent = 0;  // 0 to 65535
  bool negative = false;
  bool negative_exponent = false;
  std::uint8_t state = 0;
  for (; *text != 0; ++text) {
    const std::uint32_t c = CodeOf(*text);
    if (c >= kNumberClasses.size()) return false;
    const CharInfo info = kNumberClasses[c];
    if (info.number_class == kNNone) return false;
    const NumberStep step = kNumberSteps[state][info.number_class];
    if (step.next == kReject) return false;
    const double d = info.value;
    switch (step.action) {
      case NA::None:
        break;
      case NA::Sign:
        negative = c == '-';
        break;
      case NA::Integer:
        mantissa = mantissa * 10.0;
        mantissa = d + mantissa;
        break;
      case NA::Fraction:
        scale = scale / 10.0;
        mantissa = d * scale + mantissa;
        break;
      case NA::ExponentSign:
        negative_exponent = c == '-';
        break;
      case NA::ExponentDigit:
        exponent = Accumulate(exponent, info.value);
        break;
      case NA::HexDigit:
        mantissa = mantissa * 16.0;
        mantissa = mantissa + d;
        break;
    }
    state = step.next;
  }
  if (!kNumberEnds[state]) return false;
  // A zero stays a zero of its sign: the squares of 10 overflow to infinity
  // from the exponent 512 on, and 0 times infinity is no number.
  if (mantissa == 0.0) exponent = 0;
  // The power of ten by repeated squaring, one rounding per product.
  double base = negative_exponent ? 0.1 : 10.0;
  if ((exponent & 1) != 0) mantissa = mantissa * base;
  exponent >>= 1;
  while (exponent > 0) {
    base = base * base;
    if ((exponent & 1) != 0) mantissa = mantissa * base;
    exponent >>= 1;
  }
  *out = negative ? -mantissa : mantissa;
  return true;
}

template <class Char>
bool ReadNumberImpl(const Char* text, double* out) {
  return ReadPlainNumber(text, out) || ReadNumberByTableImpl(text, out);
}

}  // namespace

bool ReadNumberText(const char* text, double* out) { return ReadNumberImpl(text, out); }
bool ReadNumberText(const qvd_wchar* text, double* out) { return ReadNumberImpl(text, out); }

bool ReadNumberByTable(const char* text, double* out) { return ReadNumberByTableImpl(text, out); }
bool ReadNumberByTable(const qvd_wchar* text, double* out) {
  return ReadNumberByTableImpl(text, out);
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

bool QvdAbiReadNumberA(const char* text, double* out) {
  if (text == nullptr || out == nullptr) return false;
  return qvd::ReadNumberImpl(text, out);
}
bool QvdAbiReadNumberW(const qvd_wchar* text, double* out) {
  if (text == nullptr || out == nullptr) return false;
  return qvd::ReadNumberImpl(text, out);
}

QVD_EXTERN_C_END
