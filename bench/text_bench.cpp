// The renderer and the readers beside the standard alternatives, on the same
// inputs: RenderDouble against snprintf with the format's pattern and against
// std::to_chars; ReadNumber against strtod, std::from_chars and fast_float
// (where it was found); ReadDateTime
// on durations and dates, beside sscanf. Every benchmark reports the
// operator-new calls per iteration ("allocs"), counted process-wide.
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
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
