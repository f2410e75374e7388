// The date reader (ReadDate), ReadDateTime over the elapsed-time and date
// readers, and the current year that places two-digit years.
#include "text/read.h"

#include <atomic>

#include "qvdynamic/text.h"
#include "runtime/platform.h"
#include "text/calendar.h"
#include "text/scanner.h"

namespace qvd {

namespace {

using namespace scanner;

enum class DateAction : std::uint8_t { None, Accumulate, Store, ClockTime };
using DateStep = Step<DateAction>;
using DtA = DateAction;
constexpr DateStep kDtNo = kRejectStep<DateAction>;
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
        if (!ReadTimeOfDay(text + 1, &time_of_day)) return false;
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
  const std::uint32_t length = DaysInMonth(month, year % 4 == 0);
  if (day == 0 || day > length) return false;
  *out = static_cast<double>(DaySerial(day, month, year)) + time_of_day;
  return true;
}

template <class Char>
bool ReadDateTimeImpl(const Char* text, double* out, std::uint32_t fixed_year) {
  return ReadDuration(text, out) || ReadDateImpl(text, out, fixed_year);
}

// The current years that ReadDateTime accepts in place of the clock's.
constexpr std::int32_t kFirstCurrentYear = 1900;
constexpr std::int32_t kLastCurrentYear = 65535;

template <class Char>
bool ReadDateTimeInYear(const Char* text, std::int32_t current_year, double* out) {
  if (current_year < kFirstCurrentYear || current_year > kLastCurrentYear) return false;
  return ReadDateTimeImpl(text, out, static_cast<std::uint32_t>(current_year));
}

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

bool ReadDateTimeText(const char* text, double* out) { return ReadDateTimeImpl(text, out, 0); }
bool ReadDateTimeText(const qvd_wchar* text, double* out) {
  return ReadDateTimeImpl(text, out, 0);
}

bool ReadDate(const char* text, double* out) { return ReadDateImpl(text, out, 0); }
bool ReadDate(const qvd_wchar* text, double* out) { return ReadDateImpl(text, out, 0); }

}  // namespace qvd

QVD_EXTERN_C_BEGIN

bool QvdAbiReadDateTimeA(const char* text, double* out) {
  if (text == nullptr || out == nullptr) return false;
  return qvd::ReadDateTimeImpl(text, out, 0);
}
bool QvdAbiReadDateTimeW(const qvd_wchar* text, double* out) {
  if (text == nullptr || out == nullptr) return false;
  return qvd::ReadDateTimeImpl(text, out, 0);
}
bool QvdAbiReadDateTimeInYearA(const char* text, std::int32_t currentYear, double* out) {
  if (text == nullptr || out == nullptr) return false;
  return qvd::ReadDateTimeInYear(text, currentYear, out);
}
bool QvdAbiReadDateTimeInYearW(const qvd_wchar* text, std::int32_t currentYear, double* out) {
  if (text == nullptr || out == nullptr) return false;
  return qvd::ReadDateTimeInYear(text, currentYear, out);
}

QVD_EXTERN_C_END
