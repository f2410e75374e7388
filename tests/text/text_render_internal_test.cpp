// The renderer's internal steps, and the renderer beside the C runtime's
// printf with the same patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "qvdynamic/text.h"
#include "text/format_table.h"
#include "text/read.h"
#include "text/render.h"

namespace {

using qvd::DateFields;

// Day numbers count from 1 for 1 January 1900, and 0 gives the day 1900-01-00. The year 1900 is
// treated as a leap year: 60 is 29 February, 61 is 1 March and 366 is 31 December. The years to
// 1903 then end at 366 + 3 * 365 = 1461.
TEST(SplitDayNumberTest, FieldsOfDayNumbers) {
  struct Case {
    double value;
    DateFields fields;  // year, month, day, hour, minute, second, millisecond
  } cases[] = {
      {0.0, {1900, 1, 0, 0, 0, 0, 0}},
      {1.0, {1900, 1, 1, 0, 0, 0, 0}},
      {60.0, {1900, 2, 29, 0, 0, 0, 0}},
      {61.0, {1900, 3, 1, 0, 0, 0, 0}},
      {366.0, {1900, 12, 31, 0, 0, 0, 0}},
      {367.0, {1901, 1, 1, 0, 0, 0, 0}},
      {1461.0, {1903, 12, 31, 0, 0, 0, 0}},
      {1462.0, {1904, 1, 1, 0, 0, 0, 0}},
      {36526.75, {2000, 1, 1, 18, 0, 0, 0}},
      {37256.5 + 1.5 / 86400, {2001, 12, 31, 12, 0, 1, 500}},
      {65380.0, {2078, 12, 31, 0, 0, 0, 0}},
      {65535.0, {2079, 6, 4, 0, 0, 0, 0}},
      {0.999999995, {1900, 1, 0, 24, 0, 0, 0}},
      {0.99999998, {1900, 1, 0, 23, 59, 59, 999}},
  };
  for (const Case& c : cases) {
    DateFields f = qvd::SplitDayNumber(c.value);
    EXPECT_EQ(f.year, c.fields.year) << c.value;
    EXPECT_EQ(f.month, c.fields.month) << c.value;
    EXPECT_EQ(f.day, c.fields.day) << c.value;
    // The hour can be 24: 0.999999995 lies less than half a millisecond before midnight and gives
    // 24:00:00 on the same day, with no carry into the date.
    EXPECT_EQ(f.hour, c.fields.hour) << c.value;
    EXPECT_EQ(f.minute, c.fields.minute) << c.value;
    EXPECT_EQ(f.second, c.fields.second) << c.value;
    EXPECT_EQ(f.millisecond, c.fields.millisecond) << c.value;
  }
}

// DaySerial undoes the date part of SplitDayNumber for every serial.
TEST(SplitDayNumberTest, DaySerialIsItsInverse) {
  // The counter is wider than 16 bits because it must reach 65536 for the loop to end.
  for (std::uint32_t serial = 1; serial <= 65535; ++serial) {
    DateFields f = qvd::SplitDayNumber(serial);
    // DaySerial takes day, month, year, the reverse of the field order in DateFields. ASSERT stops
    // at the first bad serial, so one mistake is not reported thousands of times.
    ASSERT_EQ(qvd::DaySerial(f.day, f.month, f.year), serial)
        << f.year << "-" << f.month << "-" << f.day;
  }
}

// The marker takes size - 1 asterisks, at most 15, and the result is minus their count: size 5
// gives four and -4, while 17 and 100 both give -15.
TEST(FillOverflowTest, AsManyAsterisksAsFit) {
  struct Case {
    std::uint32_t size;
    std::int32_t result;
  } cases[] = {{1, 0}, {2, -1}, {5, -4}, {15, -14}, {16, -15}, {17, -15}, {100, -15}};
  for (const Case& c : cases) {
    // One byte more than the largest size, filled with a character that is neither an asterisk nor
    // NUL, so that any stray write shows.
    char buffer[101];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(qvd::FillOverflow(buffer, c.size), c.result) << c.size;
    EXPECT_EQ(std::string(buffer), std::string(static_cast<std::size_t>(-c.result), '*'));
    // The index is that of the first byte after the NUL. For size 5 that is buffer[5], just
    // outside the size passed in; for size 100 it is buffer[16], which shows that the rest is not
    // padded.
    EXPECT_EQ(buffer[-c.result + 1], '#') << "wrote beyond the NUL";
  }
}

// At least one exponent digit stays, so 1E+00 becomes 1E+0, and zeros after the first significant
// digit are kept, as in 1E+100. Text without an exponent is unchanged.
TEST(NormaliseExponentTest, DropsLeadingZerosOfTheExponent) {
  struct Case {
    const char* text;
    const char* normalised;
  } cases[] = {
      {"1E+03", "1E+3"},     {"1E+12", "1E+12"},     {"1E+123", "1E+123"}, {"1E+00", "1E+0"},
      {"1E-05", "1E-5"},     {"1E+003", "1E+3"},     {"-2.5E-010", "-2.5E-10"}, {"1E+000", "1E+0"},
      {"12345", "12345"},    {"INF", "INF"},         {"1.5E+100", "1.5E+100"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    // The text is rewritten in place, so it needs a writable copy of the literal.
    std::strcpy(buffer, c.text);
    std::uint32_t length = qvd::NormaliseExponent(buffer, static_cast<std::uint32_t>(std::strlen(buffer)));
    EXPECT_STREQ(buffer, c.normalised) << c.text;
    EXPECT_EQ(length, std::strlen(c.normalised)) << c.text;
  }
}

TEST(TruncateToInt64Test, OutOfRangeAndNaNGiveTheLowestValue) {
  EXPECT_EQ(qvd::TruncateToInt64(-1.9), -1);
  // This is 2^63 - 1024, the largest double below 2^63, and so the last one that fits.
  EXPECT_EQ(qvd::TruncateToInt64(9223372036854774784.0), 9223372036854774784);
  // -2^63 is itself in range, so a result of INT64_MIN does not by itself tell a caller that the
  // input was out of range.
  EXPECT_EQ(qvd::TruncateToInt64(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(qvd::TruncateToInt64(9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(qvd::TruncateToInt64(std::nan("")), INT64_MIN);
  EXPECT_EQ(qvd::TruncateToInt64(-HUGE_VAL), INT64_MIN);
}

// The number, scaled and hexadecimal groups give printf's text with their
// patterns, in a buffer large enough, for values of every magnitude. The
// reference is glibc's printf, which rounds exactly; other runtimes differ.
TEST(RenderDoubleInternalTest, AgreesWithGlibcPrintf) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the reference is glibc's printf";
#else
  // printf's text with the exponent normalised as the renderer does.
  auto printf_text = [](const char* pattern, double value) {
    // The largest finite doubles have 309 digits before the point, which a fixed pattern writes
    // out in full.
    char text[512];
    int n = std::snprintf(text, sizeof text, pattern, value);
    if (std::strchr(pattern, 'E') != nullptr || std::strchr(pattern, 'G') != nullptr) {
      n = static_cast<int>(qvd::NormaliseExponent(text, static_cast<std::uint32_t>(n)));
    }
    return std::string(text, static_cast<std::size_t>(n));
  };
  std::mt19937_64 random(20011231);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  // The ends reach into the subnormal numbers and up to products that overflow to infinity.
  std::uniform_int_distribution<int> exponent(-320, 308);
  for (int i = 0; i < 20000; ++i) {
    double value = mantissa(random) * std::pow(10.0, exponent(random));
    if (i % 4 == 0) value = std::round(value * 1e6) / 1e6;  // ties and short decimals
    // Multiples of 1/8 are exact in binary, so 125.125 is a true tie when rounded to two decimals.
    if (i % 8 == 1) value = static_cast<double>(random() % 2000001) / 8 - 125000;
    for (std::int32_t code = 0; code < qvd::kFormatCount; ++code) {
      const qvd::DisplayFormat& format = qvd::kDisplayFormats[code];
      std::string expected;
      if (format.group == qvd::FormatGroup::Number) {
        expected = printf_text(format.pattern, value);
      } else if (format.group == qvd::FormatGroup::Scaled) {
        // The product is formed before formatting, so the rounding applies to the scaled value.
        expected = printf_text(format.pattern, value * format.scale);
      } else if (format.group == qvd::FormatGroup::Hexadecimal) {
        char text[32];
        // The conversion to unsigned keeps the low 32 bits, so -1 prints as FFFFFFFF and 2^32 as
        // 0.
        std::snprintf(text, sizeof text, format.pattern,
                      static_cast<unsigned>(static_cast<std::uint64_t>(qvd::TruncateToInt64(value))));
        expected = text;
      } else {
        continue;
      }
      char buffer[512];
      std::int32_t length = RenderDouble(value, code, buffer, sizeof buffer);
      ASSERT_EQ(std::string(buffer), expected) << "code " << code << " value " << value;
      ASSERT_EQ(length, static_cast<std::int32_t>(expected.size()));
    }
  }
#endif
}

}  // namespace
