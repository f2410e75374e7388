// The 74 display formats: for each code its label, its C formatting pattern,
// its group and the arguments that the pattern prints, in order. The
// renderer (text/render.cpp) is driven by this table: the number and scaled
// groups take their width and precision from the pattern (parsed at compile
// time), the other groups' patterns are laid out at compile time into a
// fixed text per code with the places of its fields.
#ifndef QVDYNAMIC_TEXT_FORMAT_TABLE_H
#define QVDYNAMIC_TEXT_FORMAT_TABLE_H

#include <array>
#include <cstdint>

#include "qvdynamic/text.h"

namespace qvd {

enum class FormatGroup : std::uint8_t {
  Number,       // the value, under %G, %.Nf, %.NE or %0W.0f
  Scaled,       // the value times 24, 1440 or 86400, under %.Nf
  Elapsed,      // a duration split into total hours or minutes and the rest
  Calendar,     // a day number split into date and clock fields
  Hexadecimal,  // the low 32 bits of the value truncated toward zero
};

// The arguments of the elapsed, calendar and hexadecimal patterns.
enum class FormatArg : std::uint8_t {
  None,
  TotalHours,    // whole days * 24 + hour, modulo 2^32
  TotalMinutes,  // whole days * 1440 + hour * 60 + minute, modulo 2^32
  Hour,
  Minute,
  Second,
  Tenths,        // millisecond / 100
  Hundredths,    // millisecond / 10
  Millisecond,
  Month,
  Day,
  Year,
  YearOfCentury,  // year mod 100
  Low32,          // the hexadecimal group's one argument
};

inline constexpr std::size_t kMaxFormatArgs = 6;

struct DisplayFormat {
  const char* name;
  const char* pattern;
  FormatGroup group;
  double scale;  // the scaled group's factor; 1 elsewhere
  FormatArg args[kMaxFormatArgs];
};

inline constexpr std::int32_t kFormatCount = 74;
static_assert(kFormatCount == kDisplayFormatCount, "the table holds every public display format");

namespace format_table_detail {
using G = FormatGroup;
using A = FormatArg;
constexpr A kTH = A::TotalHours, kTM = A::TotalMinutes, kH = A::Hour, kMi = A::Minute,
            kS = A::Second, kS1 = A::Tenths, kS2 = A::Hundredths, kS3 = A::Millisecond,
            kMo = A::Month, kD = A::Day, kY = A::Year, kY2 = A::YearOfCentury, kX = A::Low32;

inline constexpr DisplayFormat kTable[kFormatCount] = {
#define QVD_NUM(name, pattern) {name, pattern, FormatGroup::Number, 1.0, {}}
#define QVD_SCALED(name, pattern, scale) {name, pattern, FormatGroup::Scaled, scale, {}}
#define QVD_HEX(name, pattern) {name, pattern, FormatGroup::Hexadecimal, 1.0, {format_table_detail::kX}}
    QVD_NUM("General", "%G"),
    QVD_NUM("0", "%0.0f"),
    QVD_NUM("0.0", "%0.1f"),
    QVD_NUM("0.00", "%0.2f"),
    QVD_NUM("0.000", "%0.3f"),
    QVD_NUM("0.0000", "%0.4f"),
    QVD_NUM("0.00000", "%0.5f"),
    QVD_NUM("0.000000", "%0.6f"),
    QVD_NUM("0.0000000", "%0.7f"),
    QVD_NUM("0.00000000", "%0.8f"),
    QVD_NUM("0E0", "%0.0E"),
    QVD_NUM("0.0E+0", "%0.1E"),
    QVD_NUM("0.00E+0", "%0.2E"),
    QVD_NUM("0.000E+0", "%0.3E"),
    QVD_NUM("0.0000E+0", "%0.4E"),
    QVD_NUM("0.00000E+0", "%0.5E"),
    QVD_NUM("0.000000E+0", "%0.6E"),
    QVD_NUM("0.0000000E+0", "%0.7E"),
    QVD_NUM("0.00000000E+0", "%0.8E"),
    QVD_NUM("00", "%02.0f"),
    QVD_NUM("000", "%03.0f"),
    QVD_NUM("0000", "%04.0f"),
    QVD_NUM("00000", "%05.0f"),
    QVD_NUM("000000", "%06.0f"),
    QVD_NUM("0000000", "%07.0f"),
    QVD_NUM("00000000", "%08.0f"),
    QVD_SCALED("H", "%0.0f", 24.0),
    QVD_SCALED("H.H", "%0.1f", 24.0),
    QVD_SCALED("H.HH", "%0.2f", 24.0),
    QVD_SCALED("M", "%0.0f", 1440.0),
    QVD_SCALED("M.M", "%0.1f", 1440.0),
    QVD_SCALED("M.MM", "%0.2f", 1440.0),
    QVD_SCALED("S", "%0.0f", 86400.0),
    QVD_SCALED("S.S", "%0.1f", 86400.0),
    QVD_SCALED("S.SS", "%0.2f", 86400.0),
    {"HH:MM", "%2.2lu:%2.2u", G::Elapsed, 1.0, {kTH, kMi}},
    {"HH:MM:SS", "%2.2lu:%2.2u:%2.2u", G::Elapsed, 1.0, {kTH, kMi, kS}},
    {"HH:MM:SS.S", "%2.2lu:%2.2u:%2.2u.%1u", G::Elapsed, 1.0, {kTH, kMi, kS, kS1}},
    {"HH:MM:SS.SS", "%2.2lu:%2.2u:%2.2u.%2.2u", G::Elapsed, 1.0, {kTH, kMi, kS, kS2}},
    {"HH:MM:SS.SSS", "%2.2lu:%2.2u:%2.2u.%3.3u", G::Elapsed, 1.0, {kTH, kMi, kS, kS3}},
    {"MM:SS", "%2.2lu:%2.2u", G::Elapsed, 1.0, {kTM, kS}},
    {"MM:SS.S", "%2.2lu:%2.2u.%1u", G::Elapsed, 1.0, {kTM, kS, kS1}},
    {"MM:SS.SS", "%2.2lu:%2.2u.%2.2u", G::Elapsed, 1.0, {kTM, kS, kS2}},
    {"MM:SS.SSS", "%2.2lu:%2.2u.%3.3u", G::Elapsed, 1.0, {kTM, kS, kS3}},
    {"hh:mm", "%2.2u:%2.2u", G::Calendar, 1.0, {kH, kMi}},
    {"hh:mm:ss", "%2.2u:%2.2u:%2.2u", G::Calendar, 1.0, {kH, kMi, kS}},
    {"mm/dd hh:mm", "%2.2u/%2.2u %2.2u:%2.2u", G::Calendar, 1.0, {kMo, kD, kH, kMi}},
    {"mm/dd hh:mm:ss", "%2.2u/%2.2u %2.2u:%2.2u:%2.2u", G::Calendar, 1.0, {kMo, kD, kH, kMi, kS}},
    {"mm/dd/yy", "%2.2u/%2.2u/%2.2u", G::Calendar, 1.0, {kMo, kD, kY2}},
    {"mm/dd/yy hh:mm", "%2.2u/%2.2u/%2.2u %2.2u:%2.2u", G::Calendar, 1.0, {kMo, kD, kY2, kH, kMi}},
    {"mm/dd/yy hh:mm:ss", "%2.2u/%2.2u/%2.2u %2.2u:%2.2u:%2.2u", G::Calendar, 1.0,
     {kMo, kD, kY2, kH, kMi, kS}},
    {"dd/mm hh:mm", "%2.2u/%2.2u %2.2u:%2.2u", G::Calendar, 1.0, {kD, kMo, kH, kMi}},
    {"dd/mm hh:mm:ss", "%2.2u/%2.2u %2.2u:%2.2u:%2.2u", G::Calendar, 1.0, {kD, kMo, kH, kMi, kS}},
    {"dd/mm/yy", "%2.2u/%2.2u/%2.2u", G::Calendar, 1.0, {kD, kMo, kY2}},
    {"dd/mm/yy hh:mm", "%2.2u/%2.2u/%2.2u %2.2u:%2.2u", G::Calendar, 1.0, {kD, kMo, kY2, kH, kMi}},
    {"dd/mm/yy hh:mm:ss", "%2.2u/%2.2u/%2.2u %2.2u:%2.2u:%2.2u", G::Calendar, 1.0,
     {kD, kMo, kY2, kH, kMi, kS}},
    QVD_HEX("0x0", "0x%01X"),
    QVD_HEX("0x00", "0x%02X"),
    QVD_HEX("0x000", "0x%03X"),
    QVD_HEX("0x0000", "0x%04X"),
    QVD_HEX("0x00000", "0x%05X"),
    QVD_HEX("0x000000", "0x%06X"),
    QVD_HEX("0x0000000", "0x%07X"),
    QVD_HEX("0x00000000", "0x%08X"),
    {"mm/dd/yyyy", "%2.2u/%2.2u/%4.4u", G::Calendar, 1.0, {kMo, kD, kY}},
    {"mm/dd/yyyy hh:mm", "%2.2u/%2.2u/%4.4u %2.2u:%2.2u", G::Calendar, 1.0, {kMo, kD, kY, kH, kMi}},
    {"mm/dd/yyyy hh:mm:ss", "%2.2u/%2.2u/%4.4u %2.2u:%2.2u:%2.2u", G::Calendar, 1.0,
     {kMo, kD, kY, kH, kMi, kS}},
    {"dd/mm/yyyy", "%2.2u/%2.2u/%4.4u", G::Calendar, 1.0, {kD, kMo, kY}},
    {"dd/mm/yyyy hh:mm", "%2.2u/%2.2u/%4.4u %2.2u:%2.2u", G::Calendar, 1.0, {kD, kMo, kY, kH, kMi}},
    {"dd/mm/yyyy hh:mm:ss", "%2.2u/%2.2u/%4.4u %2.2u:%2.2u:%2.2u", G::Calendar, 1.0,
     {kD, kMo, kY, kH, kMi, kS}},
    {"yyyy-mm-dd", "%4.4u-%2.2u-%2.2u", G::Calendar, 1.0, {kY, kMo, kD}},
    {"yyyy-mm-dd hh:mm", "%4.4u-%2.2u-%2.2u %2.2u:%2.2u", G::Calendar, 1.0, {kY, kMo, kD, kH, kMi}},
    {"yyyy-mm-dd hh:mm:ss", "%4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u", G::Calendar, 1.0,
     {kY, kMo, kD, kH, kMi, kS}},
    {"hh:mm:ss.s", "%2.2u:%2.2u:%2.2u.%1u", G::Calendar, 1.0, {kH, kMi, kS, kS1}},
#undef QVD_NUM
#undef QVD_SCALED
#undef QVD_HEX
};

}  // namespace format_table_detail

// The display formats, by code.
inline constexpr const DisplayFormat (&kDisplayFormats)[kFormatCount] = format_table_detail::kTable;

// One conversion of a pattern: %[0][width][.precision][l]conversion.
struct Conversion {
  bool zero_pad = false;
  int width = 0;
  int precision = -1;  // -1: none given
  char type = 0;       // f, E, G, u or X
};

// The first conversion of `pattern`, with the position just after it.
struct ParsedConversion {
  Conversion conversion;
  const char* end;
};

constexpr ParsedConversion ParseConversion(const char* p) {
  ParsedConversion parsed{{}, p};
  Conversion& c = parsed.conversion;
  if (*p == '0') {
    c.zero_pad = true;
    ++p;
  }
  while (*p >= '0' && *p <= '9') c.width = c.width * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    c.precision = 0;
    while (*p >= '0' && *p <= '9') c.precision = c.precision * 10 + (*p++ - '0');
  }
  if (*p == 'l') ++p;
  c.type = *p++;
  parsed.end = p;
  return parsed;
}

// The conversion of a number or scaled pattern (a single conversion, nothing
// around it), with printf's default precision of 6 when none is given.
constexpr Conversion FloatConversionOf(const char* pattern) {
  Conversion c = ParseConversion(pattern + 1).conversion;
  if (c.precision < 0) c.precision = 6;
  return c;
}

constexpr std::array<Conversion, kFormatCount> MakeFloatConversions() {
  std::array<Conversion, kFormatCount> table{};
  for (std::int32_t code = 0; code < kFormatCount; ++code) {
    FormatGroup group = kDisplayFormats[code].group;
    if (group == FormatGroup::Number || group == FormatGroup::Scaled) {
      table[code] = FloatConversionOf(kDisplayFormats[code].pattern);
    }
  }
  return table;
}

// The number and scaled groups' conversions, by code.
inline constexpr std::array<Conversion, kFormatCount> kFloatConversions = MakeFloatConversions();

static_assert(kFloatConversions[0].type == 'G' && kFloatConversions[0].precision == 6);
static_assert(kFloatConversions[9].type == 'f' && kFloatConversions[9].precision == 8);
static_assert(kFloatConversions[18].type == 'E' && kFloatConversions[18].precision == 8);
static_assert(kFloatConversions[25].zero_pad && kFloatConversions[25].width == 8 &&
              kFloatConversions[25].precision == 0);
static_assert(kFloatConversions[34].precision == 2 && kDisplayFormats[34].scale == 86400.0);

}  // namespace qvd

#endif  // QVDYNAMIC_TEXT_FORMAT_TABLE_H
