// The text readers: boolean words, numbers, durations and dates.
//
// Each reader is a scanner driven by constant tables: a class for every
// character, and for every state and class the next state and an action.
// One template serves both character widths. Every character that any table
// accepts is ASCII, and a character outside ASCII rejects the text at once,
// so a 16-bit text reads exactly as the 8-bit text of the same characters,
// without being narrowed into a buffer, whatever its length.
#include "text/read.h"

#include <array>
#include <atomic>

#include "qvdynamic/text.h"
#include "runtime/platform.h"

namespace qvd {

namespace {

// The code of a character: 0 to 255 for 8-bit text, 0 to 65535 for 16-bit.
inline std::uint32_t CodeOf(char c) { return static_cast<unsigned char>(c); }
inline std::uint32_t CodeOf(qvd_wchar c) { return static_cast<std::uint16_t>(c); }

constexpr std::uint8_t kReject = 0xFF;

// ---- Boolean words --------------------------------------------------------------

constexpr const char* kTrueWords[] = {"on", "yes", "y", "true", "t", "it just works",
                                      "unbelievable!"};
constexpr const char* kFalseWords[] = {"off", "no", "n", "false", "nil", "yeah, right"};

// Whether `text` equals the lower-case ASCII `word`, ASCII letters compared
// without regard to case.
template <class Char>
bool EqualsWord(const Char* text, const char* word) {
  for (;; ++text, ++word) {
    std::uint32_t c = CodeOf(*text);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(*word)) return false;
    if (c == 0) return true;
  }
}

template <class Char>
bool ReadBoolWordImpl(const Char* text, bool* out) {
  if (text == nullptr || *text == 0) return false;
  for (const char* word : kTrueWords) {
    if (EqualsWord(text, word)) {
      *out = true;
      return true;
    }
  }
  for (const char* word : kFalseWords) {
    if (EqualsWord(text, word)) {
      *out = false;
      return true;
    }
  }
  return false;
}

// ---- Numbers ------------------------------------------------------------------

enum NumberClass : std::uint8_t { kNBlank, kNZero, kNDigit, kNSign, kNPoint, kNExponent,
                                  kNHexPrefix, kNHexLetter, kNNone };
enum class NumberAction : std::uint8_t { None, Sign, Integer, Fraction, ExponentSign,
                                         ExponentDigit, HexDigit };

struct NumberStep {
  std::uint8_t next;
  NumberAction action;
};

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
constexpr NumberStep kNo = {kReject, NA::None};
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

inline bool IsDigitCode(std::uint32_t c) { return c >= '0' && c <= '9'; }

// The largest value of a 16-bit accumulator: the exponent of a number and
// every field of a date or clock time.
constexpr std::uint32_t kAccumulatorLimit = 0xFFFF;

// One decimal digit more in a 16-bit accumulator. A value that would pass
// 65535 stays at 65535, so a long run of digits reads as a large number, out
// of the range of every field, rather than as its remainder modulo 65536.
inline std::uint32_t Accumulate(std::uint32_t accumulator, std::uint32_t digit) {
  const std::uint32_t next = accumulator * 10 + digit;  // at most 655359
  return next < kAccumulatorLimit ? next : kAccumulatorLimit;
}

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

// ---- Durations ----------------------------------------------------------------

// The classes of the duration and clock-time readers, which take only the
// characters from the space to the colon.
enum TimeClass : std::uint8_t { kTBlank, kTDigit, kTColon, kTPoint, kTSeparator, kTNone };

constexpr std::array<std::uint8_t, 128> MakeTimeClasses() {
  std::array<std::uint8_t, 128> table{};
  for (auto& cls : table) cls = kTNone;
  table[' '] = kTBlank;
  for (int c = '0'; c <= '9'; ++c) table[c] = kTDigit;
  table[':'] = kTColon;
  table['.'] = kTPoint;
  table['/'] = kTSeparator;
  table['-'] = kTSeparator;
  return table;
}
constexpr std::array<std::uint8_t, 128> kTimeClasses = MakeTimeClasses();

// The class of a character for a reader that knows the classes below
// `first_unknown`; every other character gives kTNone.
inline std::uint8_t TimeClassOf(std::uint32_t c, std::uint8_t first_unknown) {
  if (c >= kTimeClasses.size()) return kTNone;
  const std::uint8_t cls = kTimeClasses[c];
  return cls < first_unknown ? cls : static_cast<std::uint8_t>(kTNone);
}

enum class DurationAction : std::uint8_t { None, Digit, NextField, FractionDigit };
struct DurationStep {
  std::uint8_t next;
  DurationAction action;
};
using DA = DurationAction;
constexpr DurationStep kDNo = {kReject, DA::None};
// States: 0 start, 1 to 4 the first to fourth field, 5 fraction, 6 trailing
// blanks. Columns: blank, digit, colon, point.
constexpr DurationStep kDurationSteps[7][4] = {
    {{0, DA::None}, {1, DA::Digit},         {2, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {1, DA::Digit},         {2, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {2, DA::Digit},         {3, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {3, DA::Digit},         {4, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {4, DA::Digit},         kDNo,               {5, DA::None}},
    {{6, DA::None}, {5, DA::FractionDigit}, kDNo,               kDNo},
    {{6, DA::None}, kDNo,                   kDNo,               kDNo},
};

template <class Char>
bool ReadDurationImpl(const Char* text, double* out) {
  double fields[4] = {0.0, 0.0, 0.0, 0.0};
  std::uint32_t field = 0;  // the number of colons read
  double scale = 1.0;
  bool any_digit = false;
  std::uint8_t state = 0;
  for (; *text != 0; ++text) {
    const std::uint32_t c = CodeOf(*text);
    const std::uint8_t cls = TimeClassOf(c, kTSeparator);
    if (cls == kTNone) return false;
    const DurationStep step = kDurationSteps[state][cls];
    if (step.next == kReject) return false;
    const double d = static_cast<double>(c) - '0';
    switch (step.action) {
      case DA::None:
        break;
      case DA::Digit:
        fields[field] = fields[field] * 10.0;
        fields[field] = fields[field] + d;
        any_digit = true;
        break;
      case DA::NextField:
        ++field;
        break;
      case DA::FractionDigit:
        scale = scale / 10.0;
        fields[field] = d * scale + fields[field];
        any_digit = true;
        break;
    }
    state = step.next;
  }
  if (!any_digit) {
    if (field > 0 || state == 5) return false;
    *out = 0.0;
    return true;
  }
  const double seconds = fields[field];
  const double minutes = field >= 1 ? fields[field - 1] : 0.0;
  const double hours = field >= 2 ? fields[field - 2] : 0.0;
  if (field >= 1 && !(seconds < 60.0)) return false;
  if (field >= 2 && !(minutes < 60.0)) return false;
  if (field == 3 && !(hours < 24.0)) return false;
  double result = 0.0;
  if (field == 3) result = result + fields[0];
  if (field >= 2) result = result + hours / 24.0;
  if (field >= 1) result = result + minutes / 1440.0;
  result = result + seconds / 86400.0;
  *out = result;
  return true;
}

// ---- Clock times --------------------------------------------------------------

enum class ClockAction : std::uint8_t { None, Accumulate, Store };
struct ClockStep {
  std::uint8_t next;
  ClockAction action;
};
using CA = ClockAction;
constexpr ClockStep kCNo = {kReject, CA::None};
// States: 0 start, 1 hours, 2 minutes, 3 seconds, 4 trailing blanks.
// Columns: blank, digit, colon.
constexpr ClockStep kClockSteps[5][3] = {
    {{0, CA::None}, {1, CA::Accumulate}, {2, CA::Store}},
    {{4, CA::None}, {1, CA::Accumulate}, {2, CA::Store}},
    {{4, CA::None}, {2, CA::Accumulate}, {3, CA::Store}},
    {{4, CA::None}, {3, CA::Accumulate}, kCNo},
    {{4, CA::None}, kCNo,                kCNo},
};

template <class Char>
bool ReadTimeOfDayImpl(const Char* text, double* out) {
  std::uint32_t fields[3] = {0, 0, 0};  // hour, minute, second
  std::uint32_t colons = 0;
  std::uint32_t accumulator = 0;
  bool any_digit = false;
  std::uint8_t state = 0;
  for (; *text != 0; ++text) {
    const std::uint32_t c = CodeOf(*text);
    const std::uint8_t cls = TimeClassOf(c, kTPoint);
    if (cls == kTNone) return false;
    const ClockStep step = kClockSteps[state][cls];
    if (step.next == kReject) return false;
    switch (step.action) {
      case CA::None:
        break;
      case CA::Accumulate:
        accumulator = Accumulate(accumulator, c - '0');
        any_digit = true;
        break;
      case CA::Store:
        fields[colons++] = accumulator;
        accumulator = 0;
        break;
    }
    state = step.next;
  }
  if (!any_digit && colons > 0) return false;
  fields[colons] = accumulator;
  if (colons == 0) return false;
  if (fields[0] >= 24 || fields[1] >= 60 || fields[2] >= 60) return false;
  double result = 0.0;
  if (colons == 2) result = result + fields[2] / 86400.0;
  result = result + fields[1] / 1440.0;
  result = result + fields[0] / 24.0;
  *out = result;
  return true;
}

// ---- Dates --------------------------------------------------------------------

enum class DateAction : std::uint8_t { None, Accumulate, Store, ClockTime };
struct DateStep {
  std::uint8_t next;
  DateAction action;
};
using DtA = DateAction;
constexpr DateStep kDtNo = {kReject, DtA::None};
// States: the field that the number being read goes into: 0 none yet,
// 1 month, 2 day, 3 year. Columns: blank, digit, separator.
constexpr DateStep kDateSteps[4][3] = {
    {{0, DtA::None},      {1, DtA::Accumulate}, kDtNo},
    {{1, DtA::ClockTime}, {1, DtA::Accumulate}, {2, DtA::Store}},
    {{2, DtA::ClockTime}, {2, DtA::Accumulate}, {3, DtA::Store}},
    {{3, DtA::ClockTime}, {3, DtA::Accumulate}, kDtNo},
};

// The dates that a day number's 16 bits hold are read up to this year's end.
constexpr std::uint32_t kLastYear = 2078;

constexpr std::uint32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// `fixed_year` is the current year to place the year in, or 0 for the
// clock's year (CurrentYear), which is then fetched only when needed.
template <class Char>
bool ReadDateImpl(const Char* text, double* out, std::uint32_t fixed_year) {
  std::uint32_t fields[4] = {0, 0, 0, 0};  // by state: unused, month, day, year
  std::uint32_t accumulator = 0;
  std::uint32_t separators = 0;
  bool slash = false;
  bool dash = false;
  bool any_digit = false;
  double time_of_day = 0.0;
  std::uint8_t state = 0;
  for (; *text != 0; ++text) {
    const std::uint32_t c = CodeOf(*text);
    std::uint8_t cls = TimeClassOf(c, kTNone);
    if (cls == kTColon || cls == kTPoint || cls == kTNone) return false;
    if (cls == kTSeparator) cls = 2;  // the third column
    const DateStep step = kDateSteps[state][cls];
    if (step.next == kReject) return false;
    bool clock_time_read = false;
    switch (step.action) {
      case DtA::None:
        break;
      case DtA::Accumulate:
        accumulator = Accumulate(accumulator, c - '0');
        any_digit = true;
        break;
      case DtA::Store:
        (c == '/' ? slash : dash) = true;
        if (slash && dash) return false;
        ++separators;
        fields[state] = accumulator;
        accumulator = 0;
        break;
      case DtA::ClockTime:
        if (!ReadTimeOfDayImpl(text + 1, &time_of_day)) return false;
        clock_time_read = true;
        break;
    }
    state = step.next;
    if (clock_time_read) break;
  }
  if (!any_digit && separators > 0) return false;
  if (state == 0) return false;
  fields[state] = accumulator;
  std::uint32_t month = fields[1];
  std::uint32_t day = fields[2];
  std::uint32_t year = fields[3];
  if (dash) {
    // Written year first: year-month-day.
    year = fields[1];
    month = fields[2];
    day = fields[3];
    if (year < 1900) return false;
  }
  const std::uint32_t current = fixed_year != 0 ? fixed_year : CurrentYear();
  if (separators == 0) return false;
  if (separators == 1) {
    year = current;
  } else if (year >= 100 && year < 1900) {
    return false;
  } else if (year < 100) {
    // The year within current - 50 to current + 49 that ends in these digits.
    std::int32_t offset = (static_cast<std::int32_t>(year) + 2150 -
                           static_cast<std::int32_t>(current)) % 100;
    if (offset < 0) offset += 100;
    year = current + static_cast<std::uint32_t>(offset) - 50;
  }
  // Later years have no day serial of 16 bits, whatever gave them; earlier
  // ones come only from a two-digit year and a fixed current year before 1950.
  if (year > kLastYear || year < 1900) return false;
  if (month == 0 || month > 12) return false;
  const std::uint32_t length = month == 2 && year % 4 == 0 ? 29 : kMonthLengths[month - 1];
  if (day == 0 || day > length) return false;
  *out = static_cast<double>(DaySerial(day, month, year)) + time_of_day;
  return true;
}

template <class Char>
bool ReadDateTimeImpl(const Char* text, double* out, std::uint32_t fixed_year) {
  return ReadDurationImpl(text, out) || ReadDateImpl(text, out, fixed_year);
}

// The current years that ReadDateTime accepts in place of the clock's.
constexpr std::int32_t kFirstCurrentYear = 1900;
constexpr std::int32_t kLastCurrentYear = 65535;

template <class Char>
bool ReadDateTimeInYear(const Char* text, std::int32_t current_year, double* out) {
  if (current_year < kFirstCurrentYear || current_year > kLastCurrentYear) return false;
  return ReadDateTimeImpl(text, out, static_cast<std::uint32_t>(current_year));
}

// ---- The current year -----------------------------------------------------------

#if defined(QVD_TEST_HOOKS)
std::atomic<std::uint16_t> g_yearForTests{0};
#endif

std::uint16_t YearOfClock() {
  int year = platform::LocalYear();
  if (year < 1988) year = 1988;
  if (year > 65535) year = 65535;
  return static_cast<std::uint16_t>(year);
}

}  // namespace

std::uint16_t CurrentYear() {
#if defined(QVD_TEST_HOOKS)
  const std::uint16_t fixed = g_yearForTests.load(std::memory_order_relaxed);
  if (fixed != 0) return fixed;
#endif
  // Computed once; concurrent first calls wait for the one that computes it.
  static const std::uint16_t year = YearOfClock();
  return year;
}

#if defined(QVD_TEST_HOOKS)
void SetCurrentYearForTests(std::uint16_t year) {
  g_yearForTests.store(year, std::memory_order_relaxed);
}
#endif

std::uint16_t DaySerial(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
  if (month <= 2) {
    month += 12;
    year -= 1;
  }
  month += 1;
  const std::uint32_t serial = (month * 306001) / 10000 + year / 4 + day + 365 * year - 694037;
  return static_cast<std::uint16_t>(serial & 0xFFFF);
}

bool ReadNumberByTable(const char* text, double* out) { return ReadNumberByTableImpl(text, out); }
bool ReadNumberByTable(const qvd_wchar* text, double* out) {
  return ReadNumberByTableImpl(text, out);
}
bool ReadDuration(const char* text, double* out) { return ReadDurationImpl(text, out); }
bool ReadDuration(const qvd_wchar* text, double* out) { return ReadDurationImpl(text, out); }
bool ReadDate(const char* text, double* out) { return ReadDateImpl(text, out, 0); }
bool ReadDate(const qvd_wchar* text, double* out) { return ReadDateImpl(text, out, 0); }
bool ReadTimeOfDay(const char* text, double* out) { return ReadTimeOfDayImpl(text, out); }
bool ReadTimeOfDay(const qvd_wchar* text, double* out) { return ReadTimeOfDayImpl(text, out); }

}  // namespace qvd

QVD_EXTERN_C_BEGIN

bool QvdAbiReadBoolWordA(const char* text, bool* out) { return qvd::ReadBoolWordImpl(text, out); }
bool QvdAbiReadBoolWordW(const qvd_wchar* text, bool* out) {
  return qvd::ReadBoolWordImpl(text, out);
}
bool QvdAbiReadNumberA(const char* text, double* out) { return qvd::ReadNumberImpl(text, out); }
bool QvdAbiReadNumberW(const qvd_wchar* text, double* out) {
  return qvd::ReadNumberImpl(text, out);
}
bool QvdAbiReadDateTimeA(const char* text, double* out) {
  return qvd::ReadDateTimeImpl(text, out, 0);
}
bool QvdAbiReadDateTimeW(const qvd_wchar* text, double* out) {
  return qvd::ReadDateTimeImpl(text, out, 0);
}
bool QvdAbiReadDateTimeInYearA(const char* text, std::int32_t currentYear, double* out) {
  return qvd::ReadDateTimeInYear(text, currentYear, out);
}
bool QvdAbiReadDateTimeInYearW(const qvd_wchar* text, std::int32_t currentYear, double* out) {
  return qvd::ReadDateTimeInYear(text, currentYear, out);
}

QVD_EXTERN_C_END
