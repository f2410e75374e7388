// The renderer's internal steps, for RenderDouble (include/qvdynamic/text.h)
// and the library's own tests.
#ifndef QVDYNAMIC_TEXT_RENDER_H
#define QVDYNAMIC_TEXT_RENDER_H

#include <cstdint>

namespace qvd {

// The marker written in place of a text that does not fit: 15 asterisks, of
// which as many are written as fit.
inline constexpr char kOverflowMarker[] = "***************";
inline constexpr std::uint32_t kOverflowMarkerLength = sizeof(kOverflowMarker) - 1;

// The calendar and clock fields of a day number.
struct DateFields {
  std::uint16_t year;         // 1900 to 2079
  std::uint16_t month;        // 1 to 12
  std::uint16_t day;          // 1 to 31; 0 only for day serial 0
  std::uint16_t hour;         // 0 to 23; 24 within 1e-8 of a day before midnight
  std::uint16_t minute;       // 0 to 59
  std::uint16_t second;       // 0 to 59
  std::uint16_t millisecond;  // 0 to 999
};

// The fields of `value` read as a day number. The date comes from the low
// 16 bits of the whole part (day 65535 is 4 June 2079); the clock from the
// fraction plus 1e-8 of a day, in whole milliseconds. Values outside
// 0 <= value < 65536, and NaNs, give fields within the ranges' bounds
// except the hour, which stays below 1200.
DateFields SplitDayNumber(double value);

// Writes as many asterisks as fit in `size` bytes (at most 15) and a NUL;
// returns minus their count. `size` must be at least 1.
std::int32_t FillOverflow(char* buffer, std::uint32_t size);

// RenderDouble (qvdynamic/text.h), for the library's own code.
std::int32_t RenderNumber(double value, std::int32_t code, char* buffer, std::uint32_t size);

// Drops the leading zeros of the exponent of the NUL-terminated `text` of
// `length` characters (the digits after its upper-case E and the sign),
// keeping at least one digit: 1E+05 becomes 1E+5, 1E-100 stays. A text
// without an E is left as it is. Returns the new length.
std::uint32_t NormaliseExponent(char* text, std::uint32_t length);

// `value` truncated toward zero when it lies in the range of a signed 64-bit
// integer; -2^63 for a NaN or a value outside it.
std::int64_t TruncateToInt64(double value);

}  // namespace qvd

#endif  // QVDYNAMIC_TEXT_RENDER_H
