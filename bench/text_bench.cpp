// The renderer and the readers beside the standard alternatives, on the same
// inputs: RenderDouble against snprintf with the format's pattern, against
// std::to_chars and against a hand-written formatter of each code's text
// (BM_LimitRender); ReadNumber against strtod, std::from_chars and fast_float
// (where it was found); ReadDateTime
// on durations and dates, beside sscanf. Every benchmark reports the
// operator-new calls per iteration ("allocs"), counted process-wide.
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#if QVD_PEER_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

#include "qvdynamic.h"

namespace {
// Atomic because operator new can be called from any thread. The constant initializer puts the
// zero in place before any dynamic initialization runs, so allocations made by static constructors
// are counted properly.
std::atomic<long> g_allocations{0};
}

// The replacements pair malloc with free; GCC, seeing both inlined at a
// call site, would take them for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Counts calls, not bytes, and only those that come through operator new; memory taken directly
// from malloc does not show. A request for 0 bytes becomes 1, because malloc(0) may return null
// while operator new must return a usable pointer or throw.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted exactly once.
void* operator new[](std::size_t size) { return operator new(size); }
// The delete forms must release with free, since the blocks come from malloc. They leave the
// counter alone: it is a running total of allocations, not of live blocks.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Counts the allocations of a benchmark's timed loop.
class AllocationCount {
 public:
  // Takes the starting count at construction, so the object has to be declared after the setup and
  // directly before the loop; otherwise allocations of the setup would be charged to the
  // iterations.
  explicit AllocationCount(benchmark::State& state) : state_(state), start_(g_allocations.load()) {}
  ~AllocationCount() {
    // kAvgIterations makes the library divide by the iteration count: 3000 allocations over 1000
    // iterations are reported as 3. The right-hand side is evaluated before the map entry is
    // created, so the entry's own allocation stays out of the difference.
    state_.counters["allocs"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - start_), benchmark::Counter::kAvgIterations);
  }

 private:
  // Held by reference and written in the destructor, so the State must outlive this object; as a
  // local of the benchmark function it is destroyed before the caller's State.
  benchmark::State& state_;
  long start_;
};

// Values of every kind a display shows: small and large, short and long
// decimals, negative, fractions of a day.
constexpr double kValues[] = {0.5,       100000.0,   1234567.0,     0.00001,  -3.0,   1234.5678,
                              3.14159265, 42.0,      -0.000123456, 98765.4321, 1e-7, 6.02214076e23,
                              37256.75,  0.1,        299792458.0,  -17.5};
// Comes to 16, a constant power of two, so the remainder taken in the timed loops can be compiled
// to a simple mask.
constexpr std::size_t kValueCount = sizeof kValues / sizeof kValues[0];

// The codes measured, with their patterns and the std::to_chars form that
// writes the same digits.
struct RenderCode {
  std::int32_t code;
  // Used by BM_Snprintf only; format and precision below must describe the same conversion for
  // BM_ToChars, as "%0.2E" goes with scientific and 2.
  const char* pattern;
  // std::to_chars has no field width and writes a small exponent letter: for code 21, 42.0 is
  // "0042" from snprintf but "42" from to_chars.
  std::chars_format format;
  int precision;
};
constexpr RenderCode kCodes[] = {
    {0, "%G", std::chars_format::general, 6},      {3, "%0.2f", std::chars_format::fixed, 2},
    {9, "%0.8f", std::chars_format::fixed, 8},     {12, "%0.2E", std::chars_format::scientific, 2},
    {21, "%04.0f", std::chars_format::fixed, 0},   {28, "%0.2f", std::chars_format::fixed, 2},
};
// An unlisted code falls back to the first entry, code 0, without any notice. A code added to the
// Arg lists of BM_Snprintf or BM_ToChars therefore needs a row in kCodes too, or it would measure
// "%G" under another number.
const RenderCode& CodeOf(std::int64_t code) {
  for (const RenderCode& c : kCodes) {
    if (c.code == code) return c;
  }
  return kCodes[0];
}
// Code 28 has the same pattern as code 3 but prints the value times 24, so 0.5 gives "12.00". The
// two standard-library loops multiply by this factor themselves, while RenderDouble is handed the
// unscaled value.
double ScaleOf(std::int32_t code) { return code == 28 ? 24.0 : 1.0; }

void BM_RenderDouble(benchmark::State& state) {
  const std::int32_t code = static_cast<std::int32_t>(state.range(0));
  // The widest result of the fixed patterns is 6.02214076e23 with eight decimals: 24 digits, the
  // point and 8 more make 33 characters, well inside 64.
  char buffer[64];
  std::size_t i = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RenderDouble(kValues[i++ % kValueCount], code, buffer, sizeof buffer));
    // Makes the compiler assume that memory is read here, so the characters written to the buffer
    // cannot be dropped as dead stores.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderDouble)->Arg(0)->Arg(3)->Arg(9)->Arg(12)->Arg(21)->Arg(28);

void BM_Snprintf(benchmark::State& state) {
  const RenderCode& c = CodeOf(state.range(0));
  const double scale = ScaleOf(c.code);
  char buffer[64];
  std::size_t i = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::snprintf(buffer, sizeof buffer, c.pattern, kValues[i++ % kValueCount] * scale));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Snprintf)->Arg(0)->Arg(3)->Arg(9)->Arg(12)->Arg(21)->Arg(28);

void BM_ToChars(benchmark::State& state) {
  const RenderCode& c = CodeOf(state.range(0));
  const double scale = ScaleOf(c.code);
  char buffer[64];
  std::size_t i = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    // to_chars writes no terminator and reports the end through result.ptr. Keeping that pointer
    // alive also exposes the buffer to the ClobberMemory that follows.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, kValues[i++ % kValueCount] * scale,
                                c.format, c.precision);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ToChars)->Arg(0)->Arg(3)->Arg(9)->Arg(12)->Arg(21)->Arg(28);

// The other groups: hexadecimal, elapsed and calendar, beside snprintf with
// the same pattern given the fields ready-made.
void BM_RenderDoubleFields(benchmark::State& state) {
  const std::int32_t code = static_cast<std::int32_t>(state.range(0));
  char buffer[64];
  std::size_t i = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    // Adding 36000 makes every input positive: the lowest, -17.5, becomes 35982.5. The largest,
    // 6.02214076e23, is unchanged, since the sum is below the precision of a double at that size.
    benchmark::DoNotOptimize(RenderDouble(kValues[i++ % kValueCount] + 36000.0, code, buffer, sizeof buffer));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderDoubleFields)->Arg(59)->Arg(39)->Arg(72);

void BM_SnprintfFields(benchmark::State& state) {
  const std::int64_t code = state.range(0);
  char buffer[64];
  // Unsigned, so a very long run wraps around without undefined behaviour.
  unsigned n = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    ++n;
    // Fields are derived from the counter by remainders, which are timed as well. For n = 61, code
    // 39 gives "61:01:01.061" and the last branch, code 72, gives "2011-02-06 13:01:01". Days stop
    // at 28, so each date exists in its month.
    int written = code == 59   ? std::snprintf(buffer, sizeof buffer, "0x%04X", n)
                  : code == 39 ? std::snprintf(buffer, sizeof buffer, "%2.2lu:%2.2u:%2.2u.%3.3u",
                                               static_cast<unsigned long>(n % 100000), n % 60, n % 60, n % 1000)
                               : std::snprintf(buffer, sizeof buffer, "%4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u",
                                               2000 + n % 50, 1 + n % 12, 1 + n % 28, n % 24, n % 60, n % 60);
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SnprintfFields)->Arg(59)->Arg(39)->Arg(72);

// The limits: for each code above, a hand-written formatter of the same
// text, from std::to_chars and digit arithmetic, given the same values
// (plus 36000 for the field codes, times 24 for code 28). Each is checked
// against RenderDouble on every value before it is timed.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* Pair(char* p, unsigned v) {
  std::memcpy(p, kPairs + 2 * v, 2);
  return p + 2;
}

// At least two digits, two at a time from the end.
inline char* TwoOrMore(char* p, unsigned v) {
  if (v < 100) return Pair(p, v);
  int count = 3;
  for (unsigned long long limit = 1000; count < 10 && v >= limit; limit *= 10) ++count;
  char* end = p + count;
  char* q = end;
  while (v >= 100) {
    q -= 2;
    Pair(q, v % 100);
    v /= 100;
  }
  if (v >= 10) {
    Pair(q - 2, v);
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
  return end;
}

std::int64_t Truncate(double v) {
  return v >= -9223372036854775808.0 && v < 9223372036854775808.0 ? static_cast<std::int64_t>(v)
                                                                    : INT64_MIN;
}
unsigned Low32Of(std::int64_t n) { return static_cast<unsigned>(static_cast<std::uint64_t>(n)); }

// The milliseconds of the day: (value - whole + 1e-8 day), truncated, modulo 2^32.
unsigned DayMilliseconds(double v, unsigned whole) {
  return Low32Of(Truncate((v - static_cast<double>(whole) + 1e-8) * 86400000.0));
}

// Upper-cases the exponent of a to_chars text ending at `end` and drops the
// leading zero of a two-digit exponent; returns the new end.
char* UpperExponent(char* begin, char* end) {
  if (end - begin >= 4 && end[-4] == 'e') {
    end[-4] = 'E';
    if (end[-2] == '0') {
      end[-2] = end[-1];
      --end;
    }
  } else if (end - begin >= 5 && end[-5] == 'e') {
    end[-5] = 'E';
  }
  return end;
}

char* LimitGeneral(double v, char* p) {
  if (std::fabs(v) < 1e6 && v == std::trunc(v)) {
    // A whole number of at most six digits: its digits.
    if (std::signbit(v)) *p++ = '-';
    return std::to_chars(p, p + 8, static_cast<unsigned>(std::fabs(v))).ptr;
  }
  char* end = std::to_chars(p, p + 63, v, std::chars_format::general, 6).ptr;
  return UpperExponent(p, end);
}

template <int Precision>
char* LimitFixed(double v, char* p) {
  return std::to_chars(p, p + 63, v, std::chars_format::fixed, Precision).ptr;
}

char* LimitScientific2(double v, char* p) {
  char* end = std::to_chars(p, p + 63, v, std::chars_format::scientific, 2).ptr;
  // d.dde+XX: the letter is four characters past the sign.
  char* e = p + (*p == '-' ? 5 : 4);
  *e = 'E';
  if (end - e == 4 && e[2] == '0') {
    e[2] = e[3];
    --end;
  }
  return end;
}

char* LimitZeroPad4(double v, char* p) {
  char* end = std::to_chars(p, p + 63, v, std::chars_format::fixed, 0).ptr;
  const long length = end - p;
  if (length >= 4) return end;
  const long sign = *p == '-' ? 1 : 0;
  const long pad = 4 - length;
  std::memmove(p + sign + pad, p + sign, static_cast<std::size_t>(length - sign));
  std::memset(p + sign, '0', static_cast<std::size_t>(pad));
  return p + 4;
}

char* LimitHex4(double v, char* p) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned x = Low32Of(Truncate(v));
  int count = 4;
  while (count < 8 && (x >> (4 * count)) != 0) ++count;
  *p++ = '0';
  *p++ = 'x';
  for (int k = count - 1; k >= 0; --k) {
    p[k] = kHex[x & 15];
    x >>= 4;
  }
  return p + count;
}

// The clock of a day's milliseconds.
struct Clock {
  unsigned hour, minute, second, millisecond;
};
Clock ClockOf(unsigned ms) {
  const unsigned hour = ms / 3600000;
  ms -= hour * 3600000;
  const unsigned minute = ms / 60000;
  ms -= minute * 60000;
  return {hour, minute, ms / 1000, ms % 1000};
}

char* LimitElapsed(double v, char* p) {
  if (!(std::fabs(v) < 2147483647.0)) {
    std::memcpy(p, "***************", 15);
    return p + 15;
  }
  const unsigned days = Low32Of(static_cast<std::int64_t>(v));
  const Clock clock = ClockOf(DayMilliseconds(v, days));
  p = TwoOrMore(p, days * 24u + clock.hour);
  *p = ':';
  Pair(p + 1, clock.minute);
  p[3] = ':';
  Pair(p + 4, clock.second);
  p[6] = '.';
  p[7] = static_cast<char>('0' + clock.millisecond / 100);
  Pair(p + 8, clock.millisecond % 100);
  return p + 10;
}

// Day of the four-year block (the first a leap year) at which each month
// starts, for the leap year and the others.
constexpr unsigned kMonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

char* LimitDateTime(double v, char* p) {
  const unsigned serial = Low32Of(Truncate(v)) & 0xFFFF;
  const Clock clock = ClockOf(DayMilliseconds(v, serial));
  const unsigned blocks = serial > 0 ? (serial - 1) / 1461 : 0;
  unsigned day = serial - 1461 * blocks;
  unsigned year = 1900 + 4 * blocks;
  int leap = 0;
  if (day <= 366) {
    leap = 1;
  } else {
    const unsigned later = (day - 367) / 365;  // 0 to 2
    year += 1 + later;
    day -= 366 + 365 * later;
  }
  const unsigned* starts = kMonthStarts[leap];
  unsigned month = day / 32;  // at most one short
  if (month < 11 && day > starts[month + 1]) ++month;
  day -= starts[month];
  Pair(p, year / 100);
  Pair(p + 2, year % 100);
  p[4] = '-';
  Pair(p + 5, month + 1);
  p[7] = '-';
  Pair(p + 8, day);
  p[10] = ' ';
  p = TwoOrMore(p + 11, clock.hour);
  *p = ':';
  Pair(p + 1, clock.minute);
  p[3] = ':';
  Pair(p + 4, clock.second);
  return p + 6;
}

template <char* (*Format)(double, char*)>
void RunLimit(benchmark::State& state, double offset, double scale) {
  const std::int32_t code = static_cast<std::int32_t>(state.range(0));
  char buffer[64];
  for (double value : kValues) {
    const double v = value * scale + offset;
    char* end = Format(v, buffer);
    *end = '\0';
    char expected[64];
    RenderDouble(value + offset, code, expected, sizeof expected);
    if (std::strcmp(buffer, expected) != 0) {
      char message[200];
      std::snprintf(message, sizeof message, "code %d, value %.17g: limit \"%s\", RenderDouble \"%s\"",
                    code, value + offset, buffer, expected);
      state.SkipWithError(message);
      return;
    }
  }
  std::size_t i = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    char* end = Format(kValues[i++ % kValueCount] * scale + offset, buffer);
    *end = '\0';
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}

// Each code's formatter is called directly, as a program knowing its one
// format would.
void BM_LimitRender(benchmark::State& state) {
  switch (state.range(0)) {
    case 0: return RunLimit<LimitGeneral>(state, 0.0, 1.0);
    case 3: return RunLimit<LimitFixed<2>>(state, 0.0, 1.0);
    case 9: return RunLimit<LimitFixed<8>>(state, 0.0, 1.0);
    case 12: return RunLimit<LimitScientific2>(state, 0.0, 1.0);
    case 21: return RunLimit<LimitZeroPad4>(state, 0.0, 1.0);
    case 28: return RunLimit<LimitFixed<2>>(state, 0.0, 24.0);
    case 59: return RunLimit<LimitHex4>(state, 36000.0, 1.0);
    case 39: return RunLimit<LimitElapsed>(state, 36000.0, 1.0);
    case 72: return RunLimit<LimitDateTime>(state, 36000.0, 1.0);
    default: state.SkipWithError("no limit for this code");
  }
}
BENCHMARK(BM_LimitRender)->Arg(0)->Arg(3)->Arg(9)->Arg(12)->Arg(21)->Arg(28)->Arg(59)->Arg(39)->Arg(72);

// Short number texts, then one long one.
const char* const kShortNumbers[] = {"42", "-17.5", "3.14159", "1e10", "0.0025", "123456.789",
                                     "7", "-0.5", "98.6", "1000000"};
constexpr std::size_t kShortCount = sizeof kShortNumbers / sizeof kShortNumbers[0];
// 50 digits, 20 before the point and 30 after: more than a 64-bit integer can hold and more than
// the 17 that identify a double, so a reader cannot simply gather them in one integer and scale
// it.
const char kLongNumber[] = "12345678901234567890.123456789012345678901234567890";

void BM_ReadNumber(benchmark::State& state) {
  std::size_t i = 0;
  double value = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    // ReadNumber gets no length and has to find the end of the text itself, as strtod does. The
    // from_chars benchmarks are given the end instead.
    benchmark::DoNotOptimize(ReadNumber(kShortNumbers[i++ % kShortCount], &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadNumber);

void BM_Strtod(benchmark::State& state) {
  std::size_t i = 0;
  char* end = nullptr;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(kShortNumbers[i++ % kShortCount], &end));
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_Strtod);

void BM_FromChars(benchmark::State& state) {
  std::size_t lengths[kShortCount];
  // Lengths are measured ahead of the loop, so from_chars gets its end pointer for free; keep this
  // in mind when setting it beside ReadNumber and strtod.
  for (std::size_t k = 0; k < kShortCount; ++k) lengths[k] = std::strlen(kShortNumbers[k]);
  std::size_t i = 0;
  double value = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    const std::size_t k = i++ % kShortCount;
    // The error code is not looked at. from_chars takes a leading minus but no plus sign or white
    // space, so a text of that kind added to kShortNumbers would fail at once and leave value as
    // it was.
    auto result = std::from_chars(kShortNumbers[k], kShortNumbers[k] + lengths[k], value);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_FromChars);

#if QVD_PEER_FAST_FLOAT
void BM_FastFloat(benchmark::State& state) {
  std::size_t lengths[kShortCount];
  for (std::size_t k = 0; k < kShortCount; ++k) lengths[k] = std::strlen(kShortNumbers[k]);
  std::size_t i = 0;
  double value = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    const std::size_t k = i++ % kShortCount;
    // Same texts, precomputed lengths and loop as BM_FromChars, so the two differ only in the
    // parser called.
    auto result = fast_float::from_chars(kShortNumbers[k], kShortNumbers[k] + lengths[k], value);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_FastFloat);
#endif

// Reads a single text over and over, so branch prediction is at its best; BM_StrtodLong does the
// same, which keeps the pair comparable.
void BM_ReadNumberLong(benchmark::State& state) {
  double value = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadNumber(kLongNumber, &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadNumberLong);

void BM_StrtodLong(benchmark::State& state) {
  char* end = nullptr;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(kLongNumber, &end));
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_StrtodLong);

void BM_ReadNumber16(benchmark::State& state) {
  // The second entry of kShortNumbers in 16-bit form, with its own terminating 0. Listing the
  // characters avoids a literal prefix, which would depend on what type qvd_wchar is on the
  // platform.
  const qvd_wchar text[] = {'-', '1', '7', '.', '5', 0};
  double value = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadNumber(text, &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadNumber16);

const char* const kDurations[] = {"90", "1:30", "12:30:00", "2:03:00:00", "1:30.5"};
const char* const kDates[] = {"12/31/2001", "2001-12-31 18:00", "2/29/2000", "12/31/2001  23:59:59"};

void BM_ReadDateTimeDuration(benchmark::State& state) {
  std::size_t i = 0;
  double value = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    // The 5 is the number of entries in kDurations and has to follow it: too large would read past
    // the array, too small would leave texts unmeasured. The same goes for the 4 used with kDates.
    benchmark::DoNotOptimize(ReadDateTime(kDurations[i++ % 5], &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadDateTimeDuration);

void BM_ReadDateTimeDate(benchmark::State& state) {
  std::size_t i = 0;
  double value = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadDateTime(kDates[i++ % 4], &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadDateTimeDate);

void BM_SscanfDate(benchmark::State& state) {
  std::size_t i = 0;
  unsigned month = 0, day = 0, year = 0;
  AllocationCount count(state);
  for (auto _ : state) {
    // The index alternates between 0 and 2, picking "12/31/2001" and "2/29/2000", the entries that
    // are a plain month/day/year. sscanf only splits them into three integers, whereas
    // ReadDateTime delivers one double.
    benchmark::DoNotOptimize(std::sscanf(kDates[(i++ % 2) * 2], "%u/%u/%u", &month, &day, &year));
    benchmark::DoNotOptimize(year);
  }
}
BENCHMARK(BM_SscanfDate);

}  // namespace
