// RenderDouble: the 74 display formats of text/format_table.h.
//
// Numbers go through std::to_chars with the pattern's precision, which
// writes printf's digits in the "C" locale, whatever the current locale,
// with at least two exponent digits as C99 demands; infinities and NaNs are
// spelt as glibc spells them. The integer patterns of the other groups are
// taken apart when the library is compiled into a fixed text per code, in
// which each field's digits are written in place. Every text is written
// straight into the caller's buffer.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "qvdynamic/text.h"
#include "text/calendar.h"
#include "text/format_table.h"
#include "text/render.h"

namespace qvd {

namespace {

constexpr std::uint32_t Low32(std::int64_t n) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
}

// TruncateToInt64, inlined where the renderer uses it.
inline std::int64_t Truncate(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= -kLimit && value < kLimit) return static_cast<std::int64_t>(value);
  return INT64_MIN;
}

// 10^0 to 10^15, each exact in a double.
constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Writes a whole number below 10^15 in magnitude ("-0" for minus zero).
// Returns the length, or -1 when it needs more than `room` characters.
std::int32_t WholeNumber(double value, char* buffer, std::uint32_t room) {
  const bool negative = std::signbit(value);
  // Below 10^15 in magnitude: the conversion is exact.
  const auto magnitude = static_cast<std::uint64_t>(negative ? -value : value);
  const std::uint32_t sign = negative ? 1 : 0;
  if (sign > room) return -1;
  if (negative) buffer[0] = '-';
  // The integer conversion writes two digits at a time, straight in place.
  const std::to_chars_result result = std::to_chars(buffer + sign, buffer + room, magnitude);
  if (result.ec != std::errc()) return -1;
  return static_cast<std::int32_t>(result.ptr - buffer);
}

// Writes `value` under a float conversion (f, E or G, with zero padding to
// a width) into the buffer, the exponent of E and G without its leading
// zeros. Returns the length, or -1 when the text is not shorter than `size`
// (the buffer then holds anything).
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
    if (c.type != 'f') {
      // An exponent is e, a sign and two or three digits (e+05, e-300): the
      // letter becomes E and a leading zero goes, as NormaliseExponent does.
      if (length >= 4 && buffer[length - 4] == 'e') {
        buffer[length - 4] = 'E';
        if (buffer[length - 2] == '0') {
          buffer[length - 2] = buffer[length - 1];
          --length;
        }
      } else if (length >= 5 && buffer[length - 5] == 'e') {
        buffer[length - 5] = 'E';
      }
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

// The E and G conversions are those of codes 0 and 10 to 18, whose
// exponents lose their leading zeros.
constexpr bool ExponentCodesAreTheEAndGOnes() {
  for (std::int32_t code = 0; code < kFormatCount; ++code) {
    const FormatGroup group = kDisplayFormats[code].group;
    if (group != FormatGroup::Number && group != FormatGroup::Scaled) continue;
    const bool exponent = kFloatConversions[code].type != 'f';
    if (exponent != (code == 0 || (code >= 10 && code <= 18))) return false;
  }
  return true;
}
static_assert(ExponentCodesAreTheEAndGOnes());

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

// The decimal digits of `value`, written backwards ending at `end`, two at
// a time; returns their count.
std::uint32_t WriteDigitsBackwards(std::uint32_t value, char* end) {
  char* p = end;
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
  return static_cast<std::uint32_t>(end - p);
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
  return Low32(Truncate((fraction + 1e-8) * 86400000.0));
}

// The fields of a duration or a day number, each as its patterns print it.
struct FieldValues {
  std::uint32_t total_hours;
  std::uint32_t total_minutes;
  std::uint32_t hour;
  std::uint32_t minute;
  std::uint32_t second;
  std::uint32_t millisecond;
  std::uint32_t month;
  std::uint32_t day;
  std::uint32_t year;
};

constexpr std::uint32_t ValueOf(const FieldValues& f, FormatArg arg) {
  switch (arg) {
    case FormatArg::TotalHours: return f.total_hours;
    case FormatArg::TotalMinutes: return f.total_minutes;
    case FormatArg::Hour: return f.hour;
    case FormatArg::Minute: return f.minute;
    case FormatArg::Second: return f.second;
    case FormatArg::Tenths: return f.millisecond / 100;
    case FormatArg::Hundredths: return f.millisecond / 10;
    case FormatArg::Millisecond: return f.millisecond;
    case FormatArg::Month: return f.month;
    case FormatArg::Day: return f.day;
    case FormatArg::Year: return f.year;
    case FormatArg::YearOfCentury: return f.year % 100u;
    default: return 0;
  }
}

// The day of the year before the first of each month, in a common year
// and in a leap year.
constexpr std::array<std::array<std::uint32_t, 13>, 2> MakeMonthStarts() {
  std::array<std::array<std::uint32_t, 13>, 2> starts{};
  for (std::uint32_t leap = 0; leap < 2; ++leap) {
    for (std::uint32_t month = 1; month <= 12; ++month) {
      starts[leap][month] = starts[leap][month - 1] + DaysInMonth(month, leap != 0);
    }
  }
  return starts;
}
constexpr std::array<std::array<std::uint32_t, 13>, 2> kMonthStarts = MakeMonthStarts();

// The calendar and clock fields of a day number (SplitDayNumber).
inline FieldValues SplitDay(double value) {
  const std::uint32_t serial = Low32(Truncate(value)) & 0xFFFF;
  FieldValues fields{};
  SplitMilliseconds(MillisecondsOfDay(value, serial), &fields.hour, &fields.minute, &fields.second,
                    &fields.millisecond);

  // 1461 days make four years, the first of them a leap year.
  const std::uint32_t blocks = serial > 0 ? (serial - 1) / 1461 : 0;
  std::uint32_t year = 1900 + 4 * blocks;
  std::uint32_t day = serial - 1461 * blocks;  // 0 to 1461
  bool leap = true;
  if (day > 366) {
    const std::uint32_t later = (day - 367) / 365;  // 0 to 2
    leap = false;
    year += 1 + later;
    day -= 366 + 365 * later;
  }
  // day / 32 is the month or the one before it.
  const std::array<std::uint32_t, 13>& starts = kMonthStarts[leap ? 1 : 0];
  std::uint32_t month = day / 32;
  if (month < 11 && day > starts[month + 1]) ++month;
  fields.year = year;
  fields.month = month + 1;
  fields.day = day - starts[month];
  return fields;
}

// The fields of a duration, |value| below 2^31 - 1.
inline FieldValues SplitDuration(double value) {
  // In range: the truncation is exact, and a negative count wraps.
  const std::uint32_t days = Low32(Truncate(value));
  FieldValues fields{};
  SplitMilliseconds(MillisecondsOfDay(value, days), &fields.hour, &fields.minute, &fields.second,
                    &fields.millisecond);
  fields.total_hours = days * 24u + fields.hour;
  fields.total_minutes = days * 1440u + fields.hour * 60u + fields.minute;
  return fields;
}

// An elapsed or calendar pattern laid out once, when the library is
// compiled: its text with every field at a fixed place, each written with
// exactly its number of digits, except for at most one field of two digits
// or more (the total hours or minutes of a duration, the hour of a day
// number, which reaches 1193 outside the day numbers' range). The text
// before that field is the head, the text after it the tail.
struct FieldSlot {
  std::uint8_t offset;
  std::uint8_t digits;  // 1 to 4
  FormatArg arg;
};
struct FixedText {
  char text[32] = {};  // NUL-terminated
  std::uint32_t length = 0;
  std::uint32_t count = 0;
  FieldSlot slots[kMaxFormatArgs] = {};
};
struct FieldLayout {
  bool usable = false;
  FormatArg variable = FormatArg::None;  // None: the whole text is the head
  FixedText head;
  FixedText tail;
};

// The most digits a fixed field takes.
constexpr std::uint32_t MostDigits(FormatArg arg) {
  switch (arg) {
    case FormatArg::Tenths: return 1;
    case FormatArg::Millisecond: return 3;
    case FormatArg::Year: return 4;
    default: return 2;
  }
}

constexpr bool IsVariable(FormatArg arg) {
  return arg == FormatArg::TotalHours || arg == FormatArg::TotalMinutes || arg == FormatArg::Hour;
}

constexpr FieldLayout MakeFieldLayout(std::int32_t code) {
  FieldLayout layout;
  const DisplayFormat& format = kDisplayFormats[code];
  if (format.group != FormatGroup::Elapsed && format.group != FormatGroup::Calendar) return layout;
  const ParsedPattern& pattern = kParsedPatterns[static_cast<std::size_t>(code)];
  std::uint32_t arg = 0;
  FixedText* part = &layout.head;
  for (std::uint32_t i = 0; i < pattern.count; ++i) {
    const PatternPiece& piece = pattern.pieces[i];
    if (piece.literal != '\0') {
      part->text[part->length++] = piece.literal;
      continue;
    }
    const FormatArg a = format.args[arg++];
    if (piece.hexadecimal) return FieldLayout{};
    if (IsVariable(a)) {
      // At least two digits, no spaces before them.
      if (layout.variable != FormatArg::None || piece.least != 2 || piece.width > 2) return FieldLayout{};
      layout.variable = a;
      part = &layout.tail;
      continue;
    }
    // Exactly `least` digits: no spaces before them, and the field never
    // needs more.
    if (piece.width > piece.least || MostDigits(a) > piece.least) return FieldLayout{};
    part->slots[part->count++] = FieldSlot{static_cast<std::uint8_t>(part->length), piece.least, a};
    for (std::uint32_t k = 0; k < piece.least; ++k) part->text[part->length++] = '0';
  }
  layout.usable = true;
  return layout;
}

constexpr std::array<FieldLayout, kFormatCount> MakeFieldLayouts() {
  std::array<FieldLayout, kFormatCount> table{};
  for (std::int32_t code = 0; code < kFormatCount; ++code) table[code] = MakeFieldLayout(code);
  return table;
}
constexpr std::array<FieldLayout, kFormatCount> kFieldLayouts = MakeFieldLayouts();

// Every elapsed and calendar pattern has its layout.
constexpr bool EveryFieldPatternIsLaidOut() {
  for (std::int32_t code = 0; code < kFormatCount; ++code) {
    const FormatGroup group = kDisplayFormats[code].group;
    if ((group == FormatGroup::Elapsed || group == FormatGroup::Calendar) && !kFieldLayouts[code].usable) {
      return false;
    }
  }
  return true;
}
static_assert(EveryFieldPatternIsLaidOut());

template <std::uint32_t Digits>
void WriteFixedDigits(char* p, std::uint32_t value) {
  if constexpr (Digits == 1) {
    p[0] = static_cast<char>('0' + value);
  } else if constexpr (Digits == 2) {
    std::memcpy(p, &kDigitPairs[2 * value], 2);
  } else if constexpr (Digits == 3) {
    p[0] = static_cast<char>('0' + value / 100);
    std::memcpy(p + 1, &kDigitPairs[2 * (value % 100)], 2);
  } else {
    std::memcpy(p, &kDigitPairs[2 * (value / 100)], 2);
    std::memcpy(p + 2, &kDigitPairs[2 * (value % 100)], 2);
  }
}

// The fixed fields of the head or the tail of the layout of `Code`.
template <std::size_t Code, bool Tail, std::size_t... Slot>
void WriteSlots(const FieldValues& f, char* text, std::index_sequence<Slot...>) {
  constexpr const FixedText& part = Tail ? kFieldLayouts[Code].tail : kFieldLayouts[Code].head;
  (WriteFixedDigits<part.slots[Slot].digits>(text + part.slots[Slot].offset, ValueOf(f, part.slots[Slot].arg)),
   ...);
}

// The digits of `value`, at least two.
std::uint32_t VariableDigits(std::uint32_t value) {
  std::uint32_t count = 2;
  for (std::uint64_t limit = 100; count < 10 && value >= limit; limit *= 10) ++count;
  return count;
}

// Writes the pattern of `Code` from its layout. Returns the length, or what
// FillOverflow returns when the text does not fit.
template <std::size_t Code>
std::int32_t WriteFields(const FieldValues& f, char* buffer, std::uint32_t size) {
  constexpr const FieldLayout& layout = kFieldLayouts[Code];
  if constexpr (layout.variable == FormatArg::None) {
    if (layout.head.length >= size) return FillOverflow(buffer, size);
    std::memcpy(buffer, layout.head.text, layout.head.length + 1);  // with its NUL
    WriteSlots<Code, false>(f, buffer, std::make_index_sequence<kFieldLayouts[Code].head.count>());
    return static_cast<std::int32_t>(layout.head.length);
  } else {
    const std::uint32_t value = ValueOf(f, layout.variable);
    const std::uint32_t digits = VariableDigits(value);
    const std::uint32_t length = layout.head.length + digits + layout.tail.length;
    if (length >= size) return FillOverflow(buffer, size);
    std::memcpy(buffer, layout.head.text, layout.head.length);
    WriteSlots<Code, false>(f, buffer, std::make_index_sequence<kFieldLayouts[Code].head.count>());
    char* field = buffer + layout.head.length;
    if (value < 100) {
      std::memcpy(field, &kDigitPairs[2 * value], 2);
    } else {
      WriteDigitsBackwards(value, field + digits);
    }
    char* tail = field + digits;
    std::memcpy(tail, layout.tail.text, layout.tail.length + 1);  // with its NUL
    WriteSlots<Code, true>(f, tail, std::make_index_sequence<kFieldLayouts[Code].tail.count>());
    return static_cast<std::int32_t>(length);
  }
}

// The fewest hexadecimal digits of each hexadecimal pattern (0x%0NX).
constexpr std::array<std::uint8_t, kFormatCount> MakeHexLeast() {
  std::array<std::uint8_t, kFormatCount> table{};
  for (std::int32_t code = 0; code < kFormatCount; ++code) {
    if (kDisplayFormats[code].group != FormatGroup::Hexadecimal) continue;
    const ParsedPattern& pattern = kParsedPatterns[static_cast<std::size_t>(code)];
    if (pattern.count != 3 || pattern.pieces[0].literal != '0' || pattern.pieces[1].literal != 'x' ||
        !pattern.pieces[2].hexadecimal || pattern.pieces[2].width > pattern.pieces[2].least ||
        pattern.pieces[2].least < 1 || pattern.pieces[2].least > 8) {
      throw "a hexadecimal pattern is not 0x%0NX";
    }
    table[code] = pattern.pieces[2].least;
  }
  return table;
}
constexpr std::array<std::uint8_t, kFormatCount> kHexLeast = MakeHexLeast();

// "0x" and the hexadecimal digits of `value`, at least `least` of them.
std::int32_t WriteHexadecimal(std::uint32_t value, std::uint32_t least, char* buffer, std::uint32_t size) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::uint32_t count = least;
  while (count < 8 && (value >> (4 * count)) != 0) ++count;
  const std::uint32_t length = 2 + count;
  if (length >= size) return FillOverflow(buffer, size);
  buffer[0] = '0';
  buffer[1] = 'x';
  for (std::uint32_t k = length; k > 2; --k) {
    buffer[k - 1] = kHexDigits[value & 15];
    value >>= 4;
  }
  buffer[length] = '\0';
  return static_cast<std::int32_t>(length);
}

// The text of a hexadecimal, elapsed or calendar code.
template <std::size_t Code>
std::int32_t RenderFieldCode(double value, char* buffer, std::uint32_t size) {
  constexpr FormatGroup group = kDisplayFormats[Code].group;
  if constexpr (group == FormatGroup::Hexadecimal) {
    return WriteHexadecimal(Low32(Truncate(value)), kHexLeast[Code], buffer, size);
  } else if constexpr (group == FormatGroup::Elapsed) {
    if (!(std::fabs(value) < 2147483647.0)) return FillOverflow(buffer, size);
    return WriteFields<Code>(SplitDuration(value), buffer, size);
  } else {
    return WriteFields<Code>(SplitDay(value), buffer, size);
  }
}

// The text of a number or scaled code.
std::int32_t RenderFloat(double value, std::int32_t code, char* buffer, std::uint32_t size) {
  const DisplayFormat& format = kDisplayFormats[code];
  if (format.group == FormatGroup::Scaled) {
    const std::int32_t length = FormatFloat(value * format.scale, kFloatConversions[code], buffer, size);
    return length < 0 ? FillOverflow(buffer, size) : length;
  }
  // Codes 0 and 10 to 18, the E and G ones, drop the exponent's leading
  // zeros; FormatFloat does it. A text too long for its code is written
  // under code 0 if it fits so.
  std::int32_t length = FormatFloat(value, kFloatConversions[code], buffer, size);
  if (length < 0) {
    if (code == 0) return FillOverflow(buffer, size);
    length = FormatFloat(value, kFloatConversions[0], buffer, size);
    if (length < 0) return FillOverflow(buffer, size);
  }
  return length;
}

template <std::size_t Code>
std::int32_t RenderCode(double value, char* buffer, std::uint32_t size) {
  constexpr FormatGroup group = kDisplayFormats[Code].group;
  if constexpr (group == FormatGroup::Number || group == FormatGroup::Scaled) {
    return RenderFloat(value, static_cast<std::int32_t>(Code), buffer, size);
  } else {
    return RenderFieldCode<Code>(value, buffer, size);
  }
}

using Renderer = std::int32_t (*)(double, char*, std::uint32_t);

template <std::size_t... Code>
constexpr std::array<Renderer, kFormatCount> MakeRenderers(std::index_sequence<Code...>) {
  return {&RenderCode<Code>...};
}
// The renderer of each code, chosen once instead of on every call.
constexpr std::array<Renderer, kFormatCount> kRenderers = MakeRenderers(std::make_index_sequence<kFormatCount>());

}  // namespace

std::int64_t TruncateToInt64(double value) { return Truncate(value); }

DateFields SplitDayNumber(double value) {
  const FieldValues split = SplitDay(value);
  DateFields fields;
  fields.year = static_cast<std::uint16_t>(split.year);
  fields.month = static_cast<std::uint16_t>(split.month);
  fields.day = static_cast<std::uint16_t>(split.day);
  fields.hour = static_cast<std::uint16_t>(split.hour);
  fields.minute = static_cast<std::uint16_t>(split.minute);
  fields.second = static_cast<std::uint16_t>(split.second);
  fields.millisecond = static_cast<std::uint16_t>(split.millisecond);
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
  return kRenderers[static_cast<std::size_t>(code)](value, buffer, size);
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
