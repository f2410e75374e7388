// The clock-time reader (ReadTimeOfDay), which also reads the clock time
// after a date.
#include "text/read.h"

#include "qvdynamic/text.h"
#include "text/scanner.h"

namespace qvd {

namespace {

using namespace scanner;

enum class ClockAction : std::uint8_t { None, Accumulate, Store };
using ClockStep = Step<ClockAction>;
using CA = ClockAction;
constexpr ClockStep kCNo = kRejectStep<ClockAction>;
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
        // State 3 accepts no colon, so colons stops at 2 and the index stays within fields.
        fields[colons++] = accumulator;
        accumulator = 0;
        break;
    }
    state = step.next;
  }
  if (!any_digit && colons > 0) return false;
  // No colon follows the last number, so it is stored here; a text ending in its colon, such as
  // 12:, gets 0 minutes.
  fields[colons] = accumulator;
  // A number without a colon is refused, and so is an empty text.
  if (colons == 0) return false;
  if (fields[0] >= 24 || fields[1] >= 60 || fields[2] >= 60) return false;
  double result = 0.0;
  if (colons == 2) result = result + fields[2] / 86400.0;
  // 18:45 gives 45 / 1440 + 18 / 24 = 0.78125. Reordering the additions can change the rounding of
  // the result.
  result = result + fields[1] / 1440.0;
  result = result + fields[0] / 24.0;
  *out = result;
  return true;
}

}  // namespace

bool ReadTimeOfDay(const char* text, double* out) { return ReadTimeOfDayImpl(text, out); }
bool ReadTimeOfDay(const qvd_wchar* text, double* out) { return ReadTimeOfDayImpl(text, out); }

}  // namespace qvd
