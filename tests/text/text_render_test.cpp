/*
 * Checks the public rendering calls from outside: the text RenderDouble writes, the result it
 * returns and the bytes it may touch. Most tests go through Render, which supplies a buffer of the
 * exact size and checks for the NUL, and use Describe to identify a failing case. Expected values
 * come from the shared table kRows, from cases listed here, or, for the sweep over buffer sizes,
 * from the rule for choosing between the full text, the General text and asterisks. The remaining
 * tests cover a locale with a decimal comma, which must be restored afterwards, and the names of
 * the format codes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qvdynamic.h"
#include "text_render_cases.h"

namespace {

using render_cases::kInf;
using render_cases::kNaN;

// The text and result of one rendering into a buffer of `size` bytes that
// is allocated to exactly that size, so that a write beyond it is caught.
struct Rendering {
  std::string text;
  // The length of the text, or minus the number of asterisks when the value could not be shown.
  std::int32_t result;
};
// The size must be at least 1, since a buffer of no bytes cannot hold the NUL that is checked for.
// Filling with '#' first means that a NUL found later was written by RenderDouble.
Rendering Render(double value, std::int32_t code, std::uint32_t size) {
  std::unique_ptr<char[]> buffer(new char[size]);
  std::memset(buffer.get(), '#', size);
  std::int32_t result = RenderDouble(value, code, buffer.get(), size);
  // strnlen stops at the end of the buffer, so a missing NUL is reported as a failure instead of
  // being read past.
  std::size_t length = strnlen(buffer.get(), size);
  EXPECT_LT(length, size) << "no NUL within the buffer, code " << code << " value " << value;
  return {std::string(buffer.get(), length < size ? length : size), result};
}

std::string Describe(double value, std::int32_t code, std::uint32_t size) {
  char text[64];
  // Seventeen significant digits identify a double exactly, so a failing value can be copied back
  // into a test.
  std::snprintf(text, sizeof text, "code %d, value %.17g, size %u", code, value, size);
  return text;
}

TEST(RenderDoubleTest, ReferenceRowsInA32ByteBuffer) {
  for (const render_cases::RenderRow& row : render_cases::kRows) {
    Rendering r = Render(row.value, row.code, 32);
    EXPECT_EQ(r.text, row.text) << Describe(row.value, row.code, 32);
    EXPECT_EQ(r.result, row.result) << Describe(row.value, row.code, 32);
  }
}

// Sizes include the NUL. The time codes from 26 to 43 show elapsed time and do not wrap at a day:
// 1.5 days are 36 hours, and 2.75 days under code 40 are 2.75 * 1440 = 3960 minutes. Codes such as
// 45 show only the time of day.
TEST(RenderDoubleTest, DocumentedRenderings) {
  struct Case {
    double value;
    std::int32_t code;
    std::uint32_t size;
    const char* text;
    std::int32_t result;
  } cases[] = {
      {0.5, 0, 32, "0.5", 3},
      {100000, 0, 32, "100000", 6},
      {1234567, 0, 32, "1.23457E+6", 10},
      {0.00001, 0, 32, "1E-5", 4},
      {1e100, 0, 32, "1E+100", 6},
      {1234.5678, 3, 32, "1234.57", 7},
      {-3, 21, 32, "-003", 4},
      {12345, 10, 32, "1E+4", 4},
      {12345, 12, 32, "1.23E+4", 7},
      {1e30, 9, 32, "1E+30", 5},  // the fixed text needs 40 characters
      {255, 56, 32, "0xFF", 4},
      {255, 63, 32, "0x000000FF", 10},
      {-1, 56, 32, "0xFFFFFFFF", 10},
      {-1, 60, 32, "0xFFFFFFFF", 10},
      {3000000000.0, 56, 32, "0xB2D05E00", 10},
      {4294967296.0, 56, 32, "0x0", 3},
      {1.5, 26, 32, "36", 2},
      {1.5, 27, 32, "36.0", 4},
      {1.5, 36, 32, "36:00:00", 8},
      {2.75, 40, 32, "3960:00", 7},
      {1.0 / 24, 40, 32, "60:00", 5},
      {0.5 + 1.5 / 86400, 39, 32, "12:00:01.500", 12},
      {1.0 / 3, 37, 32, "08:00:00.0", 10},
      {3000000000.0, 36, 32, "***************", -15},
      {2147483647.0, 35, 32, "***************", -15},
      {36526.75, 64, 32, "01/01/2000", 10},
      {36526.75, 48, 32, "01/01/00", 8},
      {36526.75, 72, 32, "2000-01-01 18:00:00", 19},
      {36526.5, 73, 32, "12:00:00.0", 10},
      {37000.25, 67, 32, "19/04/2001", 10},
      {37000.25, 70, 32, "2001-04-19", 10},
      {60, 64, 32, "02/29/1900", 10},
      {61, 64, 32, "03/01/1900", 10},
      {0, 64, 32, "01/00/1900", 10},
      {65535, 64, 32, "06/04/2079", 10},
      {0.5, 49, 32, "01/00/00 12:00", 14},
      {0.1, 45, 32, "02:24:00", 8},
      {0.999999995, 45, 32, "24:00:00", 8},
      {0.999999995, 36, 32, "24:00:00", 8},
      {12.5, 74, 32, "12.5", 4},
      {12.5, -1, 32, "12.5", 4},
      {12.5, INT32_MIN, 32, "12.5", 4},
      {123456, 1, 5, "****", -4},  // neither the fixed nor the General text fits
      {123456, 1, 7, "123456", 6},
      {123456, 1, 1, "", 0},
      {1234567, 0, 12, "1.23457E+6", 10},
      // The fits test counts the exponent in two digits: 1.23457E+06.
      {1234567, 0, 11, "**********", -10},
      {12345, 10, 6, "1E+4", 4},
      {12345, 10, 5, "****", -4},  // 1E+04 and 12345 are both 5 long
      {255, 63, 10, "*********", -9},  // no fall-back outside the number group
      {1.5, 36, 8, "*******", -7},
  };
  for (const Case& c : cases) {
    Rendering r = Render(c.value, c.code, c.size);
    EXPECT_EQ(r.text, c.text) << Describe(c.value, c.code, c.size);
    EXPECT_EQ(r.result, c.result) << Describe(c.value, c.code, c.size);
  }
}

// These calls bypass Render, whose NUL check would fail for size 0. A result of 0 is not proof
// that nothing was written: in the cases above, size 1 also gives 0, but with an empty string.
TEST(RenderDoubleTest, NullBufferOrSizeZeroWritesNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(RenderDouble(1.0, 0, buffer, 0), 0);
  // Not even a NUL is written when the size is 0.
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(RenderDouble(1.0, 0, nullptr, 32), 0);
  EXPECT_EQ(RenderDouble(1.0, 0, nullptr, 0), 0);
}

// The length a number-group text has as C99's printf writes it: exponents in
// at least two digits (the renderer writes 1E+6 for printf's 1E+06).
std::size_t C99Length(const std::string& text) {
  std::size_t e = text.find('E');
  if (e == std::string::npos) return text.size();
  // The 2 stands for the E and the sign after it. 1E+6 has 4 - 1 - 2 = 1 digit and counts as 5
  // characters, while 1E+100 has three digits and keeps its length of 6.
  std::size_t digits = text.size() - e - 2;
  return digits < 2 ? text.size() + 1 : text.size();
}

// Every row in every buffer size from 0 to two beyond its text: the text when
// it fits, else the General text for the number group, else the overflow
// marker cut to the buffer.
TEST(RenderDoubleTest, EveryBufferSize) {
  for (const render_cases::RenderRow& row : render_cases::kRows) {
    const bool number_group = row.code <= 25;
    // 400 bytes hold the longest number text, so a leading asterisk here means that the value has
    // no rendering at any size, as with times that are too large.
    const std::string full = Render(row.value, row.code, 400).text;
    const std::string general = Render(row.value, 0, 400).text;
    // The upper end is two beyond the text because an exponent of one digit needs an extra byte:
    // 1E+4 counts as 5 characters, is refused at size 5 and first appears at size 6.
    for (std::uint32_t size = 1; size <= full.size() + 2; ++size) {
      std::string text;
      // The comparison is strict to leave room for the NUL.
      if (full[0] != '*' && (number_group ? C99Length(full) : full.size()) < size) {
        text = full;
      } else if (number_group && C99Length(general) < size) {
        text = general;
      } else {
        text = std::string(size - 1 < 15 ? size - 1 : 15, '*');
      }
      const std::int32_t length = static_cast<std::int32_t>(text.size());
      // Only the asterisk marker is negative. At size 1 the marker is empty and the result is 0.
      const std::int32_t result = !text.empty() && text[0] == '*' ? -length : length;
      Rendering r = Render(row.value, row.code, size);
      EXPECT_EQ(r.text, text) << Describe(row.value, row.code, size);
      EXPECT_EQ(r.result, result) << Describe(row.value, row.code, size);
    }
  }
}

// The texts themselves are not compared for these values, many of which lie outside the range of
// day numbers. Each call relies on the check inside Render that a NUL lies within the buffer.
TEST(RenderDoubleTest, NegativeAndNaNTimesStayWithinTheBuffer) {
  const double values[] = {-0.5, -1e-9, -70000.25, 65536.0, 1e12, -1e300, kNaN, -kInf};
  for (double value : values) {
    for (std::int32_t code = 35; code < kDisplayFormatCount; ++code) {
      for (std::uint32_t size : {1u, 5u, 32u}) Render(value, code, size);  // checks the NUL
    }
  }
}

// Pins the C locale of numbers to one whose decimal point is a comma, and
// restores the previous one.
class CommaLocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    // Passing a null pointer only queries the locale. The returned string is copied because later
    // setlocale calls may overwrite it.
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de-DE", "German_Germany"}) {
      // A locale that is accepted but has another decimal point stays set until the next attempt
      // succeeds, which is why the saved one is put back before skipping.
      if (std::setlocale(LC_ALL, name) != nullptr &&
          std::localeconv()->decimal_point[0] == ',') {
        return;
      }
    }
    std::setlocale(LC_ALL, saved_.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  // setlocale acts on the whole process, so without this the tests that run later would inherit
  // the comma.
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

TEST_F(CommaLocaleTest, RenderingAlwaysWritesAPoint) {
  EXPECT_EQ(Render(0.5, 0, 32).text, "0.5");
  EXPECT_EQ(Render(1234.5678, 3, 32).text, "1234.57");
  EXPECT_EQ(Render(12345, 12, 32).text, "1.23E+4");
  EXPECT_EQ(Render(1.5, 27, 32).text, "36.0");
  double back = 0;
  // Reads the text back while the comma locale is still active, so reading must accept a point as
  // well. 0.125 is exact in binary, which allows the comparison for equality below.
  ASSERT_TRUE(ReadNumber(Render(0.125, 5, 32).text.c_str(), &back));
  EXPECT_EQ(back, 0.125);
}

// Valid codes run from 0 to 73. Codes on either side, such as -1 and 74, get the name of code 0,
// just as RenderDouble shows 12.5 for them as General does.
TEST(DisplayFormatNameTest, NamesByCode) {
  EXPECT_EQ(kDisplayFormatCount, 74);
  struct Case {
    std::int32_t code;
    const char* name;
  } cases[] = {{0, "General"},     {1, "0"},          {9, "0.00000000"},    {10, "0E0"},
               {18, "0.00000000E+0"}, {25, "00000000"}, {26, "H"},         {34, "S.SS"},
               {35, "HH:MM"},      {43, "MM:SS.SSS"}, {44, "hh:mm"},        {55, "dd/mm/yy hh:mm:ss"},
               {56, "0x0"},        {63, "0x00000000"}, {64, "mm/dd/yyyy"},  {72, "yyyy-mm-dd hh:mm:ss"},
               {73, "hh:mm:ss.s"}, {74, "General"},   {-1, "General"}};
  for (const Case& c : cases) EXPECT_STREQ(DisplayFormatName(c.code), c.name) << c.code;
  for (std::int32_t a = 0; a < kDisplayFormatCount; ++a) {
    for (std::int32_t b = a + 1; b < kDisplayFormatCount; ++b) {
      // The comparison is case-sensitive, and must be: HH:MM (35) and hh:mm (44) are different
      // formats whose names differ only in case.
      EXPECT_STRNE(DisplayFormatName(a), DisplayFormatName(b)) << a << " and " << b;
    }
  }
}

}  // namespace
