// The text readers, with the current year pinned by the test seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include "qvdynamic/text.h"
#include "runtime/platform.h"
#include "test_support.h"
#include "text/read.h"

namespace {

constexpr double kSentinel = -12345.678;
constexpr double kInf = HUGE_VAL;

// A reader's verdict on a text, in both widths; the two must agree, and a
// rejecting reader must leave the out-argument untouched.
struct Verdict {
  bool found;
  double value;
};
template <class Reader8, class Reader16>
Verdict ReadBoth(Reader8 read8, Reader16 read16, const char* text) {
  double narrow = kSentinel;
  double wide = kSentinel;
  bool found8 = read8(text, &narrow);
  bool found16 = read16(Widen(text).c_str(), &wide);
  EXPECT_EQ(found8, found16) << "'" << text << "'";
  if (!std::isnan(narrow) || !std::isnan(wide)) {
    EXPECT_EQ(narrow, wide) << "'" << text << "'";
  }
  if (!found8) {
    EXPECT_EQ(narrow, kSentinel) << "out-argument changed by a rejection of '" << text << "'";
  }
  return {found8, narrow};
}

Verdict Number(const char* text) {
  return ReadBoth([](const char* t, double* out) { return ReadNumber(t, out); },
                  [](const qvd_wchar* t, double* out) { return ReadNumber(t, out); }, text);
}
Verdict DateTime(const char* text) {
  return ReadBoth([](const char* t, double* out) { return ReadDateTime(t, out); },
                  [](const qvd_wchar* t, double* out) { return ReadDateTime(t, out); }, text);
}
Verdict Date(const char* text) {
  return ReadBoth([](const char* t, double* out) { return qvd::ReadDate(t, out); },
                  [](const qvd_wchar* t, double* out) { return qvd::ReadDate(t, out); }, text);
}
Verdict Duration(const char* text) {
  return ReadBoth([](const char* t, double* out) { return qvd::ReadDuration(t, out); },
                  [](const qvd_wchar* t, double* out) { return qvd::ReadDuration(t, out); }, text);
}
Verdict TimeOfDay(const char* text) {
  return ReadBoth([](const char* t, double* out) { return qvd::ReadTimeOfDay(t, out); },
                  [](const qvd_wchar* t, double* out) { return qvd::ReadTimeOfDay(t, out); }, text);
}

struct ReadCase {
  const char* text;
  bool found;
  double value;
};

template <class Read>
void Check(Read read, const ReadCase* begin, const ReadCase* end) {
  for (const ReadCase* c = begin; c != end; ++c) {
    Verdict v = read(c->text);
    EXPECT_EQ(v.found, c->found) << "'" << c->text << "'";
    if (c->found && v.found) {
      EXPECT_EQ(v.value, c->value) << "'" << c->text << "'";
      EXPECT_EQ(std::signbit(v.value), std::signbit(c->value)) << "sign of '" << c->text << "'";
    }
  }
}
template <class Read, std::size_t N>
void Check(Read read, const ReadCase (&cases)[N]) {
  Check(read, cases, cases + N);
}

// Pins the current year of the date reader and lets it go again.
class YearTest : public testing::Test {
 protected:
  void SetUp() override { qvd::SetCurrentYearForTests(2001); }
  void TearDown() override { qvd::SetCurrentYearForTests(0); }
};

TEST(ReadBoolWordTest, WordsWholeAndWithoutRegardToCase) {
  struct Case {
    const char* text;
    bool found;
    bool value;
  } cases[] = {
      {"on", true, true},       {"YES", true, true},          {"y", true, true},
      {"True", true, true},     {"t", true, true},            {"It Just Works", true, true},
      {"Unbelievable!", true, true}, {"off", true, false},    {"No", true, false},
      {"N", true, false},       {"FALSE", true, false},       {"NIL", true, false},
      {"Yeah, Right", true, false}, {" yes", false, false},   {"yes ", false, false},
      {"ok", false, false},     {"1", false, false},          {"", false, false},
      {"unbelievable", false, false}, {"yeah,right", false, false}, {"o", false, false},
      {"onn", false, false},
  };
  for (const Case& c : cases) {
    bool narrow = true;
    bool wide = true;
    bool sentinel_narrow = !c.value;
    narrow = sentinel_narrow;
    wide = sentinel_narrow;
    EXPECT_EQ(ReadBoolWord(c.text, &narrow), c.found) << c.text;
    EXPECT_EQ(ReadBoolWord(Widen(c.text).c_str(), &wide), c.found) << c.text;
    EXPECT_EQ(narrow, c.found ? c.value : sentinel_narrow) << c.text;
    EXPECT_EQ(wide, narrow) << c.text;
  }
  bool out = true;
  EXPECT_FALSE(ReadBoolWord(static_cast<const char*>(nullptr), &out));
  EXPECT_FALSE(ReadBoolWord(static_cast<const qvd_wchar*>(nullptr), &out));
  // Only ASCII letters fold: a dotted capital I is no I.
  EXPECT_FALSE(ReadBoolWord(QW("n\u0130l"), &out));
  EXPECT_TRUE(out);
}

TEST(ReadNumberTest, AcceptedTexts) {
  const ReadCase cases[] = {
      {"42", true, 42},        {"  -17.5  ", true, -17.5},  {"+3", true, 3},
      {".5", true, 0.5},       {"-.5", true, -0.5},          {"5.", true, 5},
      {"00", true, 0},         {"007", true, 7},             {"1e3", true, 1000},
      {"1E+3", true, 1000},    {"1.e2", true, 100},          {"0E5", true, 0},
      {"0x1F", true, 31},      {"0XfF", true, 255},          {"00x10", true, 16},
      {"0xE", true, 14},       {"0xe1", true, 225},          {"  0", true, 0},
      {"1e-0", true, 1},       {"-0", true, -0.0},           {"1 ", true, 1},
      {"0x00000000000000000000000000000001", true, 1},
  };
  Check(Number, cases);
  EXPECT_TRUE(std::signbit(Number("-0").value));
  EXPECT_TRUE(std::signbit(Number("-0.").value));  // after a sign, a zero is a digit
}

TEST(ReadNumberTest, RejectedTexts) {
  const ReadCase cases[] = {
      {"0.", false, 0},   {"0 ", false, 0},   {"1e", false, 0},     {"0e", false, 0},
      {"0x", false, 0},   {"-0x10", false, 0}, {"0x1F ", false, 0}, {"1 2", false, 0},
      {"1,000", false, 0}, {"", false, 0},    {"   ", false, 0},    {"\t1", false, 0},
      {"inf", false, 0},  {"1e+", false, 0},  {"--1", false, 0},    {"+-1", false, 0},
      {"1.2.3", false, 0}, {"1e5.5", false, 0}, {"0x1.5", false, 0}, {"0x1g", false, 0},
      {"1x10", false, 0}, {"e5", false, 0},   {"1\xC2\xA0", false, 0}, {".", false, 0},
      {"- 1", false, 0},  {"1e 5", false, 0}, {"0xx1", false, 0},   {"1ee5", false, 0},
  };
  Check(Number, cases);
}

// Each digit rounds on its own, and the power of ten comes from repeated
// squaring: the results are this reader's, not the correctly rounded ones.
TEST(ReadNumberTest, ArithmeticOfTheReader) {
  const ReadCase cases[] = {
      {"2.5E-3", true, 0.0025000000000000005},
      {"1e-5", true, 1.0000000000000006e-05},
      {"123456789012345678", true, 1.234567890123457e+17},
      {"1E309", true, kInf},
      {"-1E309", true, -kInf},
      {"1e65536", true, kInf},     // the exponent stays at 65535
      {"1e65537", true, kInf},
      {"1e-65536", true, 0.0},
      {"1e-70000", true, 0.0},
      {"1e-400", true, 0.0},
      {"0.1", true, 0.1},
      {"9007199254740993", true, 9007199254740992.0},
      {"1234567890123456789012345678901234567890", true, 1.2345678901234568e+39},
      // Fraction digits past the 24th, each a division by 10 further.
      {"-0.000000000000000000000000000001", true, -1.0000000000000003e-30},
      {"3.14159265358979323846264338327950288", true, 3.141592653589793},
  };
  Check(Number, cases);
  // An infinite mantissa times a power of ten that underflows to 0.
  const std::string huge = "1" + std::string(309, '0');
  EXPECT_EQ(Number(huge.c_str()).value, kInf);
  EXPECT_EQ(Number((huge + "e-511").c_str()).value, kInf);
  EXPECT_TRUE(std::isnan(Number((huge + "e-512").c_str()).value));
}

// The exponent's digits count up to 65535 and stay there: a longer exponent
// gives infinity or a zero of the number's sign, never the remainder of the
// exponent modulo 65536.
TEST(ReadNumberTest, ExponentStaysAt65535) {
  const std::string tiny = "0." + std::string(320, '0') + "1";  // a subnormal mantissa
  const std::string tiny_up = tiny + "e65536";
  const ReadCase cases[] = {
      {"1e65535", true, kInf},
      {"1e65536", true, kInf},
      {"-1e65536", true, -kInf},
      {"1E+65536", true, kInf},
      {"1e99999999999999999999", true, kInf},
      {"1e0000000000065536", true, kInf},   // leading zeros add nothing
      {"0.5e65536", true, kInf},
      {"0x1e65536", true, 31872310},       // hexadecimal digits, no exponent
      {tiny_up.c_str(), true, kInf},
      {"1e-65535", true, 0.0},
      {"1e-65536", true, 0.0},
      {"1e-70000", true, 0.0},
      {"-1e-70000", true, -0.0},
      {"-34333595E-65537", true, -0.0},
      {"12345.678e-131072 ", true, 0.0},
      {"1e65536 ", true, kInf},
      {"1e65536x", false, 0},
      {"1e-65536.5", false, 0},
      // Short exponents keep their arithmetic.
      {"1e0000000000000000000003", true, 1000},
      {"1e22", true, 1e22},
      {"-2.5E-3", true, -0.0025000000000000005},
      {"1e-5", true, 1.0000000000000006e-05},
  };
  Check(Number, cases);
}

// A zero mantissa is a zero of its sign, whatever the exponent: no power of
// ten, infinite or 0, multiplies it.
TEST(ReadNumberTest, ZeroMantissaIsAZeroOfItsSign) {
  const std::string many_zeros = "0." + std::string(400, '0') + "1e600";  // underflows to 0
  const ReadCase cases[] = {
      {"0e600", true, 0.0},          {"0.0e1000", true, 0.0},       {"-0e999", true, -0.0},
      {"0e512", true, 0.0},          {"0E65535", true, 0.0},        {"0e99999999", true, 0.0},
      {"-0.0e65536", true, -0.0},    {"+0e600", true, 0.0},         {".0e400", true, 0.0},
      {"-.000e+400", true, -0.0},    {"000e400", true, 0.0},        {"0e-600", true, 0.0},
      {"-0e-99999", true, -0.0},     {"0e5", true, 0.0},            {"-0e5", true, -0.0},
      {"  -0.0e700  ", true, -0.0},  {many_zeros.c_str(), true, 0.0},
  };
  Check(Number, cases);
}

// The fast path for the common shape of a number gives the table-driven
// reader's verdict and bits, in both widths.
TEST(ReadNumberTest, FastPathAgreesWithTheTable) {
  std::vector<std::string> texts = {
      "0", "-0", "+0", "00", "007", "42", "  -17.5  ", ".5", "-.5", "5.", "0.", "-0.", "0.1",
      "123456789012345678", "9007199254740993", "3.14159265358979323846264338327950288",
      "-0.000000000000000000000000000001", "1 ", "1 2", "", " ", "-", ".", "1.2.3", "1e5",
      "0x10", "+.0", "0.0000000000000000000000001234", std::string(400, '9'),
      "0." + std::string(400, '3'),
  };
  std::mt19937_64 random(2001);
  const char alphabet[] = "0123456789.+- ";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::uniform_int_distribution<int> length(1, 40);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    texts.push_back(text);
  }
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 2000; ++i) {
    char text[64];
    const std::uint64_t whole = bits(random);
    std::snprintf(text, sizeof text, "%s%llu.%llu", (whole & 1) != 0 ? "-" : "",
                  static_cast<unsigned long long>(whole >> (whole & 63)),
                  static_cast<unsigned long long>(bits(random)));
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double fast = kSentinel;
    double table = kSentinel;
    const bool fast_found = ReadNumber(text.c_str(), &fast);
    ASSERT_EQ(fast_found, qvd::ReadNumberByTable(text.c_str(), &table)) << "'" << text << "'";
    ASSERT_EQ(std::memcmp(&fast, &table, sizeof fast), 0) << "'" << text << "'";
    const WideString wide = Widen(text.c_str());
    double fast16 = kSentinel;
    double table16 = kSentinel;
    ASSERT_EQ(ReadNumber(wide.c_str(), &fast16), fast_found) << "'" << text << "'";
    ASSERT_EQ(qvd::ReadNumberByTable(wide.c_str(), &table16), fast_found) << "'" << text << "'";
    ASSERT_EQ(std::memcmp(&fast16, &fast, sizeof fast), 0) << "'" << text << "'";
    ASSERT_EQ(std::memcmp(&table16, &fast, sizeof fast), 0) << "'" << text << "'";
  }
}

// The 16-bit form reads the whole text, however long, as the 8-bit one does.
TEST(ReadNumberTest, LongTextsReadWhole) {
  std::string digits(40, '1');
  Verdict v = Number(digits.c_str());
  ASSERT_TRUE(v.found);
  EXPECT_GT(v.value, 1.1e39);
  std::string padded = std::string(100, ' ') + "2.5" + std::string(100, ' ');
  EXPECT_EQ(Number(padded.c_str()).value, 2.5);
  std::string tail = std::string(100, '0') + "x";
  EXPECT_FALSE(Number(tail.c_str()).found);
}

// A character outside ASCII is in no class of any reader, in either width:
// 16-bit texts need no narrowing.
TEST(ReadNumberTest, CharactersOutsideAsciiReject) {
  const qvd_wchar* texts[] = {QW("1\u00A0"), QW("\uFF11"), QW("1\u0660"), QW("\u00B2"),
                              QW("12/31/2001\u3000"), QW("1:3\u0130")};
  for (const qvd_wchar* text : texts) {
    double out = kSentinel;
    EXPECT_FALSE(ReadNumber(text, &out));
    EXPECT_FALSE(ReadDateTime(text, &out));
    EXPECT_EQ(out, kSentinel);
  }
  // A 16-bit character whose low byte is an ASCII digit is no digit.
  const qvd_wchar lowbyte[] = {0x0131, 0};
  double out = kSentinel;
  EXPECT_FALSE(ReadNumber(lowbyte, &out));
  EXPECT_FALSE(ReadDateTime(lowbyte, &out));
  for (unsigned c = 0x80; c <= 0xFF; ++c) {
    char text[3] = {'1', static_cast<char>(c), 0};
    EXPECT_FALSE(ReadNumber(text, &out)) << c;
    EXPECT_FALSE(ReadDateTime(text, &out)) << c;
  }
}

TEST(ReadDurationTest, ElapsedTimes) {
  const ReadCase cases[] = {
      {"90", true, 90 / 86400.0},
      {"1:30", true, 0.0 + 1 / 1440.0 + 30 / 86400.0},
      {"1:30.5", true, 0.0 + 1 / 1440.0 + 30.5 / 86400.0},
      {"12:30:00", true, 0.5208333333333334},
      {"25:00:00", true, 25 / 24.0},
      {"2:03:00:00", true, 2.125},
      {":30", true, 30 / 86400.0},
      {"1::30", true, 0.0 + 1 / 24.0 + 0 / 1440.0 + 30 / 86400.0},
      {"", true, 0.0},
      {"   ", true, 0.0},
      {" 1:30 ", true, 0.0 + 1 / 1440.0 + 30 / 86400.0},
      {"0:59.999", true, 0.0 + 0 / 1440.0 + 59.999 / 86400.0},
      {".5", true, 0.5 / 86400.0},
      {"100000:00:00", true, 100000 / 24.0},
      {"1:24:00:00", false, 0},
      {"1:60", false, 0},
      {"1:00:60:00", false, 0},
      {"1: 30", false, 0},
      {".", false, 0},
      {":", false, 0},
      {"::", false, 0},
      {"1:2:3:4:5", false, 0},
      {"1.5:00", false, 0},
      {"1.2.3", false, 0},
      {"1 2", false, 0},
      {"-1", false, 0},
      {"1/2", false, 0},
      {"\t1", false, 0},
  };
  Check(Duration, cases);
}

TEST_F(YearTest, Dates) {
  const ReadCase cases[] = {
      {"12/31/2001", true, 37256},
      {"2001-12-31", true, 37256},
      {"2001-12-31 18:00", true, 37256.75},
      {"12/31/2001  23:59:59", true, 37256 + (0.0 + 59 / 86400.0 + 59 / 1440.0 + 23 / 24.0)},
      {"2/29/2000", true, 36585},
      {"2/29/1900", true, 60},
      {"1/1/1900", true, 1},
      {"12/31/2078", true, 65380},
      {"  12/31/2001", true, 37256},
      {"12/31/2001 10:00 ", true, 37256 + (0.0 + 0 / 1440.0 + 10 / 24.0)},
      {"12/31", true, 37256},
      {"12/31/01", true, 37256},
      {"12/31/50", true, 55153},    // 2050
      {"12/31/51", true, 18993},    // 1951
      {"12/31/99", true, 36525},    // 1999
      {"12/31/67536", false, 0},    // the year stays at 65535
      {"12/65567/2001", false, 0},  // the day stays at 65535
      {"12/31/2001 65536:00", false, 0},  // the hour stays at 65535
      {"12/31/", true, 36891},      // an empty year is year 0 of the window: 2000
      {"2/29/2001", false, 0},
      {"12/31/1899", false, 0},
      {"12/31/2079", false, 0},
      {"31/12/2001", false, 0},
      {"01-12-31", false, 0},
      {"2001-12", false, 0},
      {"12-31/2001", false, 0},
      {"12/31-2001", false, 0},
      {"12.31.2001", false, 0},
      {"12/31/2001 ", false, 0},
      {"12/31/2001 10", false, 0},
      {"12/31/2001 24:00", false, 0},
      {"12/31/2001 10:60", false, 0},
      {"12/31/2001 10:00:60", false, 0},
      {"12/31/2001 10:00:00.5", false, 0},
      {"12/31/2001 10:00:00:00", false, 0},
      {"/12/31", false, 0},
      {"12", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"12/31/2001/5", false, 0},
      {"0/1/2001", false, 0},
      {"13/1/2001", false, 0},
      {"4/31/2001", false, 0},
      {"1/0/2001", false, 0},
      {"12/31/100", false, 0},
      {"12/31/2001x", false, 0},
      {"12/31/2001 :", false, 0},
  };
  Check(Date, cases);
}

// Every field of a date and a clock time counts its digits up to 65535 and
// stays there, out of every field's range: a field of many digits rejects the
// text instead of reading as its remainder modulo 65536. Leading zeros add
// nothing, and the fields of an elapsed time have no such limit.
TEST_F(YearTest, DateAndClockFieldsStayAt65535) {
  const ReadCase dates[] = {
      {"12/31/67536", false, 0},            // 2000 modulo 65536
      {"12/31/65535", false, 0},
      {"12/31/65536", false, 0},
      {"12/31/999999999999", false, 0},
      {"67536-12-31", false, 0},            // year first
      {"2001-65548-31", false, 0},          // month 12 modulo 65536
      {"2001-12-65567", false, 0},          // day 31 modulo 65536
      {"65537/31/2001", false, 0},          // month 1 modulo 65536
      {"12/65567/2001", false, 0},
      {"65548/31", false, 0},               // a month/day date
      {"12/65567", false, 0},
      {"12/31/2001 65536:00", false, 0},    // hour 0 modulo 65536
      {"12/31/2001 0:65536", false, 0},     // minute 0 modulo 65536
      {"12/31/2001 0:0:65536", false, 0},   // second 0 modulo 65536
      {"12/31/2001 65559:00", false, 0},
      {"12/31/0000000002001", true, 37256},
      {"00000000012/000000031/2001", true, 37256},
      {"12/31/2001 0000000023:0000059", true, 37256 + (0.0 + 59 / 1440.0 + 23 / 24.0)},
  };
  Check(Date, dates);
  Check(DateTime, dates);
  const ReadCase clock_times[] = {
      {"65536:00", false, 0},
      {"0:65536", false, 0},
      {"0:0:65536", false, 0},
      {"0000000000000018:00", true, 0.0 + 0 / 1440.0 + 18 / 24.0},
  };
  Check(TimeOfDay, clock_times);
  const ReadCase durations[] = {
      {"65536:00:00", true, 0.0 + 65536 / 24.0 + 0 / 1440.0 + 0 / 86400.0},
      {"65536", true, 65536 / 86400.0},
      {"70000:00:00:00", true, 70000.0},
      {"0:0000000000000000000000059", true, 0.0 + 0 / 1440.0 + 59 / 86400.0},
  };
  Check(DateTime, durations);
}

TEST(ReadTimeOfDayTest, ClockTimes) {
  const ReadCase cases[] = {
      {"18:00", true, 0.0 + 0 / 1440.0 + 18 / 24.0},
      {" 23:59:59 ", true, 0.0 + 59 / 86400.0 + 59 / 1440.0 + 23 / 24.0},
      {"0:0", true, 0.0},
      {":5", true, 5 / 1440.0},
      {"10:", true, 10 / 24.0},
      {"10", false, 0},
      {":", false, 0},
      {"", false, 0},
      {"24:00", false, 0},
      {"1:2:3:4", false, 0},
      {"1:2.5", false, 0},
      {"1 :2", false, 0},
  };
  Check(TimeOfDay, cases);
}

TEST_F(YearTest, DateTimeTriesTheDurationFirst) {
  const ReadCase cases[] = {
      {"12", true, 12 / 86400.0},
      {"", true, 0.0},
      {"1:30", true, 0.0 + 1 / 1440.0 + 30 / 86400.0},
      {"12/31/2001 18:00", true, 37256.75},
      {"12/31/1899", false, 0},
      {"12/31/2001 10:00:00.5", false, 0},
      {"1:24:00:00", false, 0},
  };
  Check(DateTime, cases);
}

// A year above 2078 has no 16-bit day serial, wherever it comes from.
TEST(ReadDateYearsTest, YearsBeyondTheDaySerialsReject) {
  struct Case {
    std::uint16_t current;
    const char* text;
    bool found;
    double value;
  } cases[] = {
      {2040, "12/31/89", false, 0},     // 2089
      {2040, "12/31/90", true, 33238},  // 1990
      {2040, "12/31/78", true, 65380},  // 2078
      {2078, "12/31", true, 65380},
      {2079, "12/31", false, 0},
      {2079, "1/1/2001", true, 36892},
      {1988, "12/31/37", true, 50405},  // 2037
      {1988, "12/31/38", true, 14245},  // 1938
      {9999, "12/31/01", false, 0},
  };
  for (const Case& c : cases) {
    qvd::SetCurrentYearForTests(c.current);
    Verdict v = Date(c.text);
    EXPECT_EQ(v.found, c.found) << c.text << " in " << c.current;
    if (c.found && v.found) {
      EXPECT_EQ(v.value, c.value) << c.text << " in " << c.current;
    }
  }
  qvd::SetCurrentYearForTests(0);
}

// The current year given to ReadDateTime places two-digit years and month/day
// dates as the clock's year would, without the test seam; durations and
// four-digit years do not depend on it.
TEST(ReadDateTimeInYearTest, GivenYearStandsForTheClocksYear) {
  struct Case {
    std::int32_t current;
    const char* text;
    bool found;
    double value;
  } cases[] = {
      {2001, "12/31/01", true, 37256},   // 2001
      {2001, "12/31/50", true, 55153},   // 2050
      {2001, "12/31/51", true, 18993},   // 1951
      {2001, "12/31", true, 37256},
      {2001, "1:30", true, 90 / 86400.0},
      {2040, "12/31/89", false, 0},      // 2089
      {2079, "12/31", false, 0},
      {1900, "1/1/2001", true, 36892},
      {1900, "12/31/50", false, 0},      // 1850: before the first date
      {1950, "1/1/00", true, 1},         // 1900
      {1899, "1:30", false, 0},          // a current year out of range rejects all
      {65536, "1/1/2001", false, 0},
      {-1, "", false, 0},
  };
  for (const Case& c : cases) {
    Verdict v = ReadBoth(
        [&](const char* t, double* out) { return ReadDateTime(t, c.current, out); },
        [&](const qvd_wchar* t, double* out) { return ReadDateTime(t, c.current, out); }, c.text);
    EXPECT_EQ(v.found, c.found) << c.text << " in " << c.current;
    if (c.found && v.found) {
      EXPECT_EQ(v.value, c.value) << c.text << " in " << c.current;
    }
    // The plain reader gives the same verdict with the clock's year pinned.
    if (c.current >= 1988 && c.current <= 65535) {
      qvd::SetCurrentYearForTests(static_cast<std::uint16_t>(c.current));
      Verdict plain = DateTime(c.text);
      qvd::SetCurrentYearForTests(0);
      EXPECT_EQ(plain.found, v.found) << c.text << " in " << c.current;
      if (plain.found && v.found) {
        EXPECT_EQ(plain.value, v.value) << c.text;
      }
    }
  }
}

TEST(DaySerialTest, KnownDates) {
  EXPECT_EQ(qvd::DaySerial(1, 1, 1900), 1);
  EXPECT_EQ(qvd::DaySerial(29, 2, 1900), 60);
  EXPECT_EQ(qvd::DaySerial(1, 3, 1900), 61);
  EXPECT_EQ(qvd::DaySerial(1, 1, 2000), 36526);
  EXPECT_EQ(qvd::DaySerial(31, 12, 2078), 65380);
  EXPECT_EQ(qvd::DaySerial(4, 6, 2079), 65535);
}

// Concurrent first uses of the current year all see the clock's year.
TEST(CurrentYearTest, ComputedOnceFromTheClock) {
  int expected = qvd::platform::LocalYear();
  if (expected < 1988) expected = 1988;
  std::vector<std::thread> threads;
  std::vector<std::uint16_t> years(8);
  for (std::size_t i = 0; i < years.size(); ++i) {
    threads.emplace_back([&years, i] { years[i] = qvd::CurrentYear(); });
  }
  for (std::thread& t : threads) t.join();
  for (std::uint16_t year : years) EXPECT_EQ(year, expected);
}

}  // namespace

namespace {

// What the renderer writes, the readers read back: every finite number under
// the number formats, and every date with a whole second under the
// four-digit-year formats.
TEST(RenderThenReadTest, RenderedTextsReadBack) {
  std::mt19937_64 random(37256);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  char text[400];
  for (int i = 0; i < 5000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    for (std::int32_t code = 0; code <= 25; ++code) {
      ASSERT_GT(RenderDouble(value, code, text, sizeof text), 0);
      double back = kSentinel;
      EXPECT_TRUE(ReadNumber(text, &back)) << "code " << code << ": '" << text << "'";
      if (code == 0) {
        EXPECT_NEAR(back, value, std::fabs(value) * 1e-5) << text;
      }
    }
  }
  std::uniform_int_distribution<std::uint32_t> serial(1, 65380);
  std::uniform_int_distribution<std::uint32_t> second(0, 86399);
  for (int i = 0; i < 5000; ++i) {
    const double value = serial(random) + second(random) / 86400.0;
    for (std::int32_t code : {66, 72}) {
      ASSERT_GT(RenderDouble(value, code, text, sizeof text), 0);
      double back = kSentinel;
      ASSERT_TRUE(ReadDateTime(text, &back)) << "'" << text << "'";
      EXPECT_NEAR(back, value, 1e-9) << "'" << text << "'";
    }
  }
}

}  // namespace
