// RenderDouble: the 74 display formats of text/format_table.h.
//
// Numbers go through std::to_chars with the pattern's precision, which
// writes printf's digits in the "C" locale, whatever the current locale,
// with at least two exponent digits as C99 demands; infinities and NaNs are
// spelt as glibc spells them. The integer patterns of the other groups are
// printed by walking the pattern. Every text is written straight into the
// caller's buffer.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "qvdynamic/text.h"
#include "text/calendar.h"
#include "text/format_table.h"
#include "text/render.h"

namespace qvd {

namespace {

constexpr std::uint32_t Low32(std::int64_t n) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
}

// 10^0 to 10^15, each exact in a double.
constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Writes a whole number below 10^15 in magnitude ("-0" for minus zero).
// Returns the length, or -1 when it needs more than `room` characters.
std::int32_t WholeNumber(double value, char* buffer, std::uint32_t room) {
  const bool negative = std::signbit(value);
  // Below 10^15 in magnitude: the conversion is exact.
  std::uint64_t magnitude = static_cast<std::uint64_t>(negative ? -value : value);
  char digits[16];
  std::uint32_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const std::uint32_t length = count + (negative ? 1 : 0);
  if (length > room) return -1;
  std::uint32_t n = 0;
  if (negative) buffer[n++] = '-';
  while (count > 0) buffer[n++] = digits[--count];
  return static_cast<std::int32_t>(length);
}

// Writes `value` under a float conversion (f, E or G, with zero padding to
// a width) into the buffer. Returns the length, or -1 when the text is not
// shorter than `size` (the buffer then holds anything).
std::int32_t FormatFloat(double value, const Conversion& c, char* buffer, std::uint32_t size) {
  const std::uint32_t room = size - 1;
  if (!std::isfinite(value)) {
    const bool upper = c.type != 'f';
    const char* word = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    const std::uint32_t sign = std::signbit(value) ? 1 : 0;
    const std::uint32_t length = 3 + sign;
    const std::uint32_t width = static_cast<std::uint32_t>(c.width);
    const std::uint32_t total = length < width ? width : length;  // padded with spaces
    if (total > room) return -1;
    std::uint32_t n = 0;
    while (n < total - length) buffer[n++] = ' ';
    if (sign != 0) buffer[n++] = '-';
    std::memcpy(buffer + n, word, 3);
    buffer[total] = '\0';
    return static_cast<std::int32_t>(total);
  }
  std::uint32_t length = 0;
  if (c.type == 'G' && c.precision >= 1 && c.precision <= 15 && std::fabs(value) < kPowersOfTen[c.precision] &&
      value == std::trunc(value)) {
    // A whole number of at most `precision` digits: %G writes its digits and
    // nothing else (no point, no exponent), and so does this.
    const std::int32_t written = WholeNumber(value, buffer, room);
    if (written < 0) return -1;
    length = static_cast<std::uint32_t>(written);
  } else {
    const std::chars_format format = c.type == 'f'   ? std::chars_format::fixed
                                     : c.type == 'E' ? std::chars_format::scientific
                                                     : std::chars_format::general;
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + room, value, format, c.precision);
    if (result.ec != std::errc()) return -1;
    length = static_cast<std::uint32_t>(result.ptr - buffer);
  }
  if (c.type != 'f') {
    // The exponent letter, if any, is among the last five characters (e+308).
    for (std::uint32_t i = length > 5 ? length - 5 : 0; i < length; ++i) {
      if (buffer[i] == 'e') buffer[i] = 'E';
    }
  }
  const std::uint32_t width = static_cast<std::uint32_t>(c.width);
  if (c.zero_pad && length < width) {
    if (width > room) return -1;
    const std::uint32_t sign = buffer[0] == '-' ? 1 : 0;
    const std::uint32_t pad = width - length;
    std::memmove(buffer + sign + pad, buffer + sign, length - sign);
    std::memset(buffer + sign, '0', pad);
    length = width;
  }
  buffer[length] = '\0';
  return static_cast<std::int32_t>(length);
}

// An integer pattern taken apart once, when the library is compiled: its
// literal characters and its conversions %[0][width][.precision][l]u or X,
// in order, with what each conversion pads to.
struct PatternPiece {
  char literal;      // nonzero: this character; 0: a conversion
  bool hexadecimal;  // X rather than u
  std::uint8_t least;  // the fewest digits (precision, else a zero-padded width)
  std::uint8_t width;  // the field width, filled with spaces
};
constexpr std::size_t kMaxPatternPieces = 40;
struct ParsedPattern {
  PatternPiece pieces[kMaxPatternPieces] = {};
  std::uint32_t count = 0;
};

constexpr ParsedPattern ParsePattern(const char* pattern) {
  ParsedPattern parsed;
  const char* p = pattern;
  while (p != nullptr && *p != '\0') {
    if (parsed.count == kMaxPatternPieces) throw "a pattern has too many pieces";
    PatternPiece& piece = parsed.pieces[parsed.count++];
    if (*p != '%') {
      piece.literal = *p++;
      continue;
    }
    const ParsedConversion conversion = ParseConversion(p + 1);
    const Conversion& c = conversion.conversion;
    p = conversion.end;
    piece.hexadecimal = c.type == 'X';
    piece.least = static_cast<std::uint8_t>(c.precision >= 0 ? c.precision : c.zero_pad ? c.width : 1);
    piece.width = static_cast<std::uint8_t>(c.width);
  }
  return parsed;
}

constexpr std::array<ParsedPattern, kFormatCount> MakeParsedPatterns() {
  std::array<ParsedPattern, kFormatCount> table{};
  for (std::int32_t code = 0; code < kFormatCount; ++code) {
    const FormatGroup group = kDisplayFormats[code].group;
    if (group != FormatGroup::Number && group != FormatGroup::Scaled) {
      table[code] = ParsePattern(kDisplayFormats[code].pattern);
    }
  }
  return table;
}
constexpr std::array<ParsedPattern, kFormatCount> kParsedPatterns = MakeParsedPatterns();

// "00" to "99", two characters each.
constexpr std::array<char, 200> MakeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

// The digits of `value` in the base, written backwards ending at `end`;
// returns their count.
std::uint32_t WriteDigitsBackwards(std::uint32_t value, bool hexadecimal, char* end) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  char* p = end;
  if (hexadecimal) {
    do {
      *--p = kHexDigits[value % 16];
      value /= 16;
    } while (value != 0);
  } else {
    while (value >= 100) {
      const std::uint32_t pair = value % 100;
      value /= 100;
      p -= 2;
      std::memcpy(p, &kDigitPairs[2 * pair], 2);
    }
    if (value >= 10) {
      p -= 2;
      std::memcpy(p, &kDigitPairs[2 * value], 2);
    } else {
      *--p = static_cast<char>('0' + value);
    }
  }
  return static_cast<std::uint32_t>(end - p);
}

// Prints the integer pattern of `code` with the values of `args`, in order.
// Returns the length, or -1 when the text is not shorter than `size`.
std::int32_t PrintPattern(std::int32_t code, const FormatArg* args, const std::uint32_t* values,
                          char* buffer, std::uint32_t size) {
  const ParsedPattern& pattern = kParsedPatterns[static_cast<std::size_t>(code)];
  const std::uint32_t room = size - 1;
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < pattern.count; ++i) {
    const PatternPiece& piece = pattern.pieces[i];
    if (piece.literal != '\0') {
      if (n >= room) return -1;
      buffer[n++] = piece.literal;
      continue;
    }
    const std::uint32_t value = values[static_cast<std::size_t>(*args++)];
    if (!piece.hexadecimal && piece.least == 2 && piece.width <= 2 && value < 100) {
      // The fields of clock times and dates: exactly two digits.
      if (room - n < 2) return -1;
      buffer[n++] = kDigitPairs[2 * value];
      buffer[n++] = kDigitPairs[2 * value + 1];
      continue;
    }
    char digits[10];
    const std::uint32_t count = WriteDigitsBackwards(value, piece.hexadecimal, digits + 10);
    const std::uint32_t least = piece.least;
    const std::uint32_t zeros = least > count ? least - count : 0;
    const std::uint32_t width = piece.width;
    const std::uint32_t spaces = width > zeros + count ? width - zeros - count : 0;
    if (spaces + zeros + count > room - n) return -1;  // n <= room throughout
    for (std::uint32_t k = 0; k < spaces; ++k) buffer[n++] = ' ';
    for (std::uint32_t k = 0; k < zeros; ++k) buffer[n++] = '0';
    for (const char* digit = digits + 10 - count; digit != digits + 10; ++digit) buffer[n++] = *digit;
  }
  buffer[n] = '\0';
  return static_cast<std::int32_t>(n);
}

// The fields of the argument list of the integer patterns, by FormatArg.
using ArgValues = std::uint32_t[static_cast<std::size_t>(FormatArg::Low32) + 1];

void SetArg(ArgValues& values, FormatArg arg, std::uint32_t value) {
  values[static_cast<std::size_t>(arg)] = value;
}

// Hour, minute, second and millisecond of a count of milliseconds.
void SplitMilliseconds(std::uint32_t ms, std::uint32_t* hour, std::uint32_t* minute,
                       std::uint32_t* second, std::uint32_t* millisecond) {
  *hour = ms / 3600000;
  std::uint32_t rest = ms - *hour * 3600000;
  *minute = rest / 60000;
  rest -= *minute * 60000;
  *second = rest / 1000;
  *millisecond = rest - *second * 1000;
}

// The milliseconds of the time of day: the fraction `value - whole`, plus
// 1e-8 of a day, in whole milliseconds modulo 2^32.
std::uint32_t MillisecondsOfDay(double value, std::uint32_t whole) {
  const double fraction = value - static_cast<double>(whole);
  return Low32(TruncateToInt64((fraction + 1e-8) * 86400000.0));
}

void SetClockArgs(ArgValues& values, std::uint32_t hour, std::uint32_t minute,
                  std::uint32_t second, std::uint32_t millisecond) {
  SetArg(values, FormatArg::Hour, hour);
  SetArg(values, FormatArg::Minute, minute);
  SetArg(values, FormatArg::Second, second);
  SetArg(values, FormatArg::Tenths, millisecond / 100);
  SetArg(values, FormatArg::Hundredths, millisecond / 10);
  SetArg(values, FormatArg::Millisecond, millisecond);
}

}  // namespace

std::int64_t TruncateToInt64(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= -kLimit && value < kLimit) return static_cast<std::int64_t>(value);
  return INT64_MIN;
}

DateFields SplitDayNumber(double value) {
  std::uint32_t serial = Low32(TruncateToInt64(value)) & 0xFFFF;
  std::uint32_t hour, minute, second, millisecond;
  SplitMilliseconds(MillisecondsOfDay(value, serial), &hour, &minute, &second, &millisecond);

  // 1461 days make four years, the first of them a leap year.
  const std::uint32_t blocks = serial > 0 ? (serial - 1) / 1461 : 0;
  std::uint32_t year = 1900 + 4 * blocks;
  std::uint32_t day = serial - 1461 * blocks;  // 0 to 1461
  bool leap = false;
  if (day <= 366) {
    leap = true;
  } else if (day <= 731) {
    year += 1;
    day -= 366;
  } else if (day <= 1096) {
    year += 2;
    day -= 731;
  } else {
    year += 3;
    day -= 1096;
  }
  std::uint32_t month = 0;
  for (;;) {
    const std::uint32_t length = DaysInMonth(month + 1, leap);
    if (day <= length || month == 11) break;
    day -= length;
    ++month;
  }
  DateFields fields;
  fields.year = static_cast<std::uint16_t>(year);
  fields.month = static_cast<std::uint16_t>(month + 1);
  fields.day = static_cast<std::uint16_t>(day);
  fields.hour = static_cast<std::uint16_t>(hour);
  fields.minute = static_cast<std::uint16_t>(minute);
  fields.second = static_cast<std::uint16_t>(second);
  fields.millisecond = static_cast<std::uint16_t>(millisecond);
  return fields;
}

std::int32_t FillOverflow(char* buffer, std::uint32_t size) {
  const std::uint32_t count = (size < kOverflowMarkerLength + 1 ? size : kOverflowMarkerLength + 1) - 1;
  std::memcpy(buffer, kOverflowMarker, count);
  buffer[count] = '\0';
  return -static_cast<std::int32_t>(count);
}

std::uint32_t NormaliseExponent(char* text, std::uint32_t length) {
  std::uint32_t letter = 0;
  while (letter < length && text[letter] != 'E') ++letter;
  if (letter == length) return length;
  std::uint32_t first = letter + 1;
  if (first < length && (text[first] == '+' || text[first] == '-')) ++first;
  std::uint32_t kept = first;
  while (kept + 1 < length && text[kept] == '0') ++kept;
  if (kept == first) return length;
  // The digits move down, the NUL with them.
  for (std::uint32_t i = kept; i <= length; ++i) text[first + (i - kept)] = text[i];
  return length - (kept - first);
}

std::int32_t RenderNumber(double value, std::int32_t code, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (code < 0 || code >= kFormatCount) code = 0;
  const DisplayFormat& format = kDisplayFormats[code];
  ArgValues values{};
  switch (format.group) {
    case FormatGroup::Number: {
      std::int32_t length = FormatFloat(value, kFloatConversions[code], buffer, size);
      if (length < 0) {
        if (code == 0) return FillOverflow(buffer, size);
        code = 0;
        length = FormatFloat(value, kFloatConversions[0], buffer, size);
        if (length < 0) return FillOverflow(buffer, size);
      }
      if (code == 0 || (code >= 10 && code <= 18)) {
        length = static_cast<std::int32_t>(
            NormaliseExponent(buffer, static_cast<std::uint32_t>(length)));
      }
      return length;
    }
    case FormatGroup::Scaled: {
      const std::int32_t length =
          FormatFloat(value * format.scale, kFloatConversions[code], buffer, size);
      return length < 0 ? FillOverflow(buffer, size) : length;
    }
    case FormatGroup::Hexadecimal:
      SetArg(values, FormatArg::Low32, Low32(TruncateToInt64(value)));
      break;
    case FormatGroup::Elapsed: {
      if (!(std::fabs(value) < 2147483647.0)) return FillOverflow(buffer, size);
      // In range: the truncation is exact, and a negative count wraps.
      const std::uint32_t days = Low32(TruncateToInt64(value));
      std::uint32_t hour, minute, second, millisecond;
      SplitMilliseconds(MillisecondsOfDay(value, days), &hour, &minute, &second, &millisecond);
      SetClockArgs(values, hour, minute, second, millisecond);
      SetArg(values, FormatArg::TotalHours, days * 24u + hour);
      SetArg(values, FormatArg::TotalMinutes, days * 1440u + hour * 60u + minute);
      break;
    }
    case FormatGroup::Calendar: {
      const DateFields fields = SplitDayNumber(value);
      SetClockArgs(values, fields.hour, fields.minute, fields.second, fields.millisecond);
      SetArg(values, FormatArg::Month, fields.month);
      SetArg(values, FormatArg::Day, fields.day);
      SetArg(values, FormatArg::Year, fields.year);
      SetArg(values, FormatArg::YearOfCentury, fields.year % 100u);
      break;
    }
  }
  const std::int32_t length = PrintPattern(code, format.args, values, buffer, size);
  return length < 0 ? FillOverflow(buffer, size) : length;
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

std::int32_t RenderDouble(double value, std::int32_t code, char* buffer, std::uint32_t size) {
  return qvd::RenderNumber(value, code, buffer, size);
}

const char* DisplayFormatName(std::int32_t code) {
  if (code < 0 || code >= qvd::kFormatCount) code = 0;
  return qvd::kDisplayFormats[code].name;
}

QVD_EXTERN_C_END
