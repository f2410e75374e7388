// The calendar of day numbers, shared by the date reader and the renderer:
// day 1 is 1 January 1900, and every fourth year from 1900 is a leap year
// (1900 counted as one, as the day serial has it).
#ifndef QVDYNAMIC_TEXT_CALENDAR_H
#define QVDYNAMIC_TEXT_CALENDAR_H

#include <cstdint>

namespace qvd {

// The days of month `month` (1 to 12) in a leap year or another.
constexpr std::uint32_t DaysInMonth(std::uint32_t month, bool leap) {
  constexpr std::uint32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap ? 29 : kMonthLengths[month - 1];
}

}  // namespace qvd

#endif  // QVDYNAMIC_TEXT_CALENDAR_H
