// The boolean and numeric readings of the string guts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

// Every case is read by an AnsiGuts and by a UnicodeGuts of the same text.
TEST(StringReadingsTest, BoolWordThenNumberThenDateTime) {
  struct Case {
    const char* text;
    bool as_bool;
    double as_double;
  } cases[] = {
      {"Yes", true, 1.0},
      {"nil", false, 0.0},
      {"on", true, 1.0},
      {"OFF", false, 0.0},
      {"TRUE", true, 1.0},
      {"0", false, 0.0},
      {"2.5", true, 2.5},
      {" 42 ", true, 42.0},
      {"abc", false, 0.0},
      {"0x0", false, 0.0},
      {"0x10", true, 16.0},
      {"90", true, 90.0},  // a number, not 90 seconds
      {"1:30", true, 90 / 86400.0},
      {"12/31/2001", true, 37256.0},
      {"2001-12-31 18:00", true, 37256.75},
      {"0:00", false, 0.0},
      {"00:01", true, 1 / 86400.0},
      {"", false, 0.0},
      {"   ", false, 0.0},  // the duration 0
      {" yes", false, 0.0},
      {"-0", false, -0.0},
      {"1E309", true, HUGE_VAL},
      {"12/31/1899", false, 0.0},
      {"1e65536", true, HUGE_VAL},         // the exponent stays at 65535
      {"-34333595E-65537", false, -0.0},
      {"0e600", false, 0.0},               // a zero whatever the exponent
      {"-0e999", false, -0.0},
      {"12/31/67536", false, 0.0},         // the year stays at 65535: no date
      {"12/31/2001 65536:00", false, 0.0},
  };
  for (const Case& c : cases) {
    Owned<IVarDataAnsi> ansi(NewAnsiGuts(c.text));
    Owned<IVarDataUnicode> wide(NewUnicodeGuts(Widen(c.text).c_str()));
    EXPECT_EQ(ansi->ToBool(), c.as_bool) << "'" << c.text << "'";
    EXPECT_EQ(ansi->ToDouble(), c.as_double) << "'" << c.text << "'";
    EXPECT_EQ(std::signbit(ansi->ToDouble()), std::signbit(c.as_double)) << "'" << c.text << "'";
    EXPECT_EQ(wide->ToBool(), c.as_bool) << "'" << c.text << "'";
    EXPECT_EQ(wide->ToDouble(), c.as_double) << "'" << c.text << "'";
    EXPECT_EQ(std::signbit(wide->ToDouble()), std::signbit(c.as_double)) << "'" << c.text << "'";
    EXPECT_STREQ(ansi->GetText(), c.text) << "the reading changed the text";
  }
}

TEST(StringReadingsTest, NaNReadsAsFalse) {
  // An infinite mantissa times a power of ten that underflows to 0.
  const std::string text = "1" + std::string(309, '0') + "e-512";
  Owned<IVarDataAnsi> ansi(NewAnsiGuts(text.c_str()));
  EXPECT_TRUE(std::isnan(ansi->ToDouble()));
  EXPECT_FALSE(ansi->ToBool());
  Owned<IVarDataUnicode> wide(NewUnicodeGuts(Widen(text.c_str()).c_str()));
  EXPECT_TRUE(std::isnan(wide->ToDouble()));
  EXPECT_FALSE(wide->ToBool());
}

TEST(StringReadingsTest, TextsOutsideAsciiReadAsNothing) {
  Owned<IVarDataUnicode> wide(NewUnicodeGuts(QW("\uFF11\uFF12")));  // full-width 12
  EXPECT_FALSE(wide->ToBool());
  EXPECT_EQ(wide->ToDouble(), 0.0);
  Owned<IVarDataAnsi> ansi(NewAnsiGuts("12\xB0"));
  EXPECT_FALSE(ansi->ToBool());
  EXPECT_EQ(ansi->ToDouble(), 0.0);
}

// A date without a year is in the current year, whatever it is.
TEST(StringReadingsTest, DateWithoutYearIsInTheCurrentYear) {
  Owned<IVarDataAnsi> with_year(NewAnsiGuts("12/31"));
  double value = with_year->ToDouble();
  EXPECT_GT(value, 32872.0);  // after 1988
  EXPECT_TRUE(with_year->ToBool());
  char text[16];
  ASSERT_GT(RenderDouble(value, 64, text, sizeof text), 0);
  EXPECT_EQ(std::string(text, 6), "12/31/");
}

}  // namespace
