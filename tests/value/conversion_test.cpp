#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A UInt64 is a count of nanoseconds and reads as a double in days: 86400 s times 10^9. For
// example, 43200000000000 reads as 0.5.
constexpr double kNsPerDay = 86400000000000.0;

// Takes the tag as a plain number so that tests can also try tags such as 0x1234, which the
// readings table calls unknown.
VarData Tag(std::uint16_t tag) {
  VarData value;
  value.ChangeType(static_cast<VarDataType>(tag));
  return value;
}

// EXPECT_TRUE does not stop the test, so a null pointer can reach the return; it becomes ""
// because a std::string must not be built from null.
std::string Ansi(const VarData& value) {
  const char* text = nullptr;
  EXPECT_TRUE(value.GetText(&text)) << TagNumber(value.Type());
  return text != nullptr ? text : "";
}

WideString Wide(const VarData& value) {
  const qvd_wchar* text = nullptr;
  EXPECT_TRUE(value.GetText(&text)) << TagNumber(value.Type());
  return text != nullptr ? text : WideString();
}

VarData Dictionary(std::initializer_list<std::pair<VarData, VarData>> entries) {
  VarData value = VarData::NewDictionary();
  // Guts() adds no reference, so the pointer is usable only while `value` holds the dictionary.
  auto* dictionary = static_cast<IVarDataDictionary*>(value.Guts());
  for (const auto& [key, item] : entries) dictionary->Set(key, item);
  return value;
}

TEST(ConversionTest, ReadingsOfScalarsAndReservedTags) {
  struct Case {
    const char* what;
    VarData value;
    bool as_bool;
    double as_double;
  } cases[] = {
      {"Empty", VarData(), false, 0.0},
      {"Void", Tag(0), false, 0.0},
      {"tag 11", Tag(11), false, 0.0},
      {"tag 8", Tag(8), false, 0.0},
      {"true", VarData(true), true, 1.0},
      {"false", VarData(false), false, 0.0},
      {"2.5", VarData(2.5), true, 2.5},
      {"0.0", VarData(0.0), false, 0.0},
      {"-0.0", VarData(-0.0), false, -0.0},
      {"UInt64 0", VarData(std::uint64_t{0}), false, 0.0},
      {"UInt64 one day", VarData(std::uint64_t{86400000000000}), true, 1.0},
      {"null Ansi", VarData(""), false, 0.0},
      {"null Sequence", Tag(0x3007), false, 0.0},
      {"an unknown guts tag", Tag(0x1234), false, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.ToBool(), c.as_bool) << c.what;
    EXPECT_EQ(c.value.ToDouble(), c.as_double) << c.what;
  }
  // NaN stays out of the table because it never compares equal to itself. It reads as false,
  // although a plain `d != 0.0` would say true.
  EXPECT_FALSE(VarData(kNaN).ToBool());
  EXPECT_TRUE(std::isnan(VarData(kNaN).ToDouble()));
}

TEST(ConversionTest, UInt64KeepsItsTop53BitsTruncated) {
  // From 2^53 on, doubles are 2 apart. 2^53 + 1 would not tell truncation from round-to-even, as
  // both give 2^53; 2^53 + 3 is the first integer where they differ.
  const std::uint64_t two53 = std::uint64_t{1} << 53;
  // 2^53 + 3 loses its low bit: 2^53 + 2, where rounding would give 2^53 + 4.
  EXPECT_EQ(VarData(two53 + 3).ToDouble(), static_cast<double>(two53 + 2) / kNsPerDay);
  EXPECT_EQ(VarData(two53 - 1).ToDouble(), static_cast<double>(two53 - 1) / kNsPerDay);
  // The largest integer: all 53 top bits kept, the 11 below dropped.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // This is 2^64 - 2048; rounding to nearest would give 2^64 instead.
  EXPECT_EQ(VarData(max).ToDouble(), 18446744073709549568.0 / kNsPerDay);
}

TEST(ConversionTest, ChangeTypeToBoolAndDouble) {
  VarData nan(kNaN);
  nan.ChangeType(VarDataType::Bool);
  EXPECT_EQ(nan.Type(), VarDataType::Bool);
  EXPECT_FALSE(nan.ToBool());

  VarData negative_zero(-0.0);
  negative_zero.ChangeType(VarDataType::Bool);
  EXPECT_FALSE(negative_zero.ToBool());

  VarData day(std::uint64_t{43200000000000});
  day.ChangeType(VarDataType::Double);
  EXPECT_EQ(day.Type(), VarDataType::Double);
  EXPECT_EQ(day.ToDouble(), 0.5);

  VarData dictionary = Dictionary({{VarData("a"), VarData(1.0)}, {VarData("b"), VarData(2.0)}});
  dictionary.ChangeType(VarDataType::Double);
  EXPECT_EQ(dictionary.ToDouble(), 2.0);
}

TEST(ConversionTest, ChangeTypeToTheSameTagChangesNothing) {
  VarData text("same");
  IVarDataGuts* guts = text.Guts();
  text.ChangeType(VarDataType::Ansi);
  EXPECT_EQ(text.Guts(), guts);
  EXPECT_EQ(RefCount(guts), 1);
}

TEST(ConversionTest, ChangeTypeToText) {
  struct Case {
    const char* what;
    VarData value;
    const char* text;
  } cases[] = {
      {"true", VarData(true), "on"},
      {"false", VarData(false), "off"},
      {"1.5", VarData(1.5), "1.5"},
      {"Unicode", VarData(QW("wide text")), "wide text"},
      {"Empty", VarData(), ""},
      {"Void", Tag(0), ""},
      {"UInt64", VarData(std::uint64_t{5}), ""},
      {"Sequence", Tag(0x3007), ""},
      {"dictionary", Dictionary({{VarData(true), VarData(false)}}), "{on:off}"},
      {"null dictionary", Tag(0x100C), "{}"},
  };
  for (const Case& c : cases) {
    // Each case is converted twice, to Ansi and to Unicode, and ChangeType overwrites its value,
    // so both start from a fresh copy.
    VarData ansi(c.value);
    ansi.ChangeType(VarDataType::Ansi);
    EXPECT_EQ(ansi.Type(), VarDataType::Ansi) << c.what;
    EXPECT_EQ(Ansi(ansi), c.text) << c.what;
    // Empty text must be held as null guts, not as an allocated string of length zero.
    if (c.text[0] == '\0') {
      EXPECT_EQ(ansi.Guts(), nullptr) << c.what;
    }

    VarData unicode(c.value);
    unicode.ChangeType(VarDataType::Unicode);
    EXPECT_EQ(unicode.Type(), VarDataType::Unicode) << c.what;
    const std::string expected = c.text;
    // Widening char by char is enough here because each expected text is plain ASCII.
    EXPECT_EQ(Wide(unicode), WideString(expected.begin(), expected.end())) << c.what;
    if (c.text[0] == '\0') {
      EXPECT_EQ(unicode.Guts(), nullptr) << c.what;
    }
  }
  VarData narrow("narrow");
  narrow.ChangeType(VarDataType::Unicode);
  EXPECT_EQ(Wide(narrow), WideString(QW("narrow")));
}

TEST(ConversionTest, ChangeTypeToOtherTagsClearsToAZeroPayload) {
  VarData text("dropped");
  // `text` and `keep` hold two references for the whole loop. Each copy makes it three and its
  // ChangeType must drop it again; with the payload zeroed, the copy's destructor has no pointer
  // left to release, so a missed release would show in the final count.
  VarData keep(text);
  IVarDataGuts* guts = text.Guts();
  for (std::uint16_t tag : {0, 1, 4, 8, 11, 0x3007, 0x100D, 0x100E, 0x7777}) {
    VarData value(text);
    value.ChangeType(static_cast<VarDataType>(tag));
    EXPECT_EQ(TagNumber(value.Type()), tag);
    // Reads the raw bytes, since a stale pointer could hide behind a tag whose accessors ignore
    // it. The payload is the second half of the 16-byte value, at offset 8.
    unsigned char payload[8];
    std::memcpy(payload, reinterpret_cast<const unsigned char*>(&value) + 8, 8);
    EXPECT_EQ(std::memcmp(payload, "\0\0\0\0\0\0\0\0", 8), 0) << tag;
    EXPECT_EQ(value.Size(), 0u);
  }
  EXPECT_EQ(RefCount(guts), 2) << "each conversion released its reference";

  VarData one(1.0);
  one.ChangeType(VarDataType::UInt64);  // no numeric conversion toward UInt64
  // A conversion by days would have given 86400000000000 here.
  EXPECT_EQ(one.Compare(VarData(std::uint64_t{0})), 0);

  VarData string("not empty");
  string.ChangeType(VarDataType::Dictionary);
  EXPECT_EQ(string.Type(), VarDataType::Dictionary);
  // Unlike the tags in the loop, Dictionary gets a real, empty object. The assertion is fatal so
  // that nothing below runs on a null one.
  ASSERT_NE(string.Guts(), nullptr);
  EXPECT_EQ(string.Size(), 0u);
}

// Pins the C runtime's locale for one test and restores it afterwards.
class LocaleTest : public testing::Test {
 protected:
  // A null name only queries the locale. The answer is copied into a string because a later
  // setlocale call may overwrite the runtime's buffer.
  void SetUp() override { saved_ = std::setlocale(LC_ALL, nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  // Locale names differ between platforms, so several are tried. The first one accepted stays in
  // force until TearDown; a refused name changes nothing.
  bool UseUtf8() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", ".UTF8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return false;
  }
  std::string saved_;
};

TEST_F(LocaleTest, TextTheLocaleCannotExpressBecomesEmpty) {
  std::setlocale(LC_ALL, "C");
  VarData wide(QW("caf\u4e2d"));  // no C locale has this character
  wide.ChangeType(VarDataType::Ansi);
  EXPECT_EQ(wide.Type(), VarDataType::Ansi);
  EXPECT_EQ(wide.Guts(), nullptr) << "the whole text, not a part of it";

  VarData ascii(QW("plain"));
  ascii.ChangeType(VarDataType::Ansi);
  EXPECT_EQ(Ansi(ascii), "plain");
}

TEST_F(LocaleTest, Utf8LocaleConvertsEveryCharacterBothWays) {
  if (!UseUtf8()) GTEST_SKIP() << "no UTF-8 locale here";
  // Characters of one, two and three bytes, and a pair of surrogates.
  const qvd_wchar text[] = {'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 'z', 0};
  // The six UTF-16 units become 1 + 2 + 3 + 4 + 1 = 11 bytes. The surrogate pair takes four bytes
  // for two units, so three bytes per unit is still enough room.
  const char utf8[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  VarData narrow(text);
  narrow.ChangeType(VarDataType::Ansi);
  EXPECT_EQ(Ansi(narrow), utf8) << "the buffer fits three bytes per character";
  narrow.ChangeType(VarDataType::Unicode);
  EXPECT_EQ(Wide(narrow), WideString(text));

  // A lone surrogate and an invalid byte cannot be converted.
  const qvd_wchar lone[] = {'x', 0xD800, 0};
  VarData broken(lone);
  broken.ChangeType(VarDataType::Ansi);
  EXPECT_EQ(broken.Guts(), nullptr);
  // The valid "ok" before the bad byte shows that a failed conversion keeps no prefix.
  VarData invalid("ok\xFF");
  invalid.ChangeType(VarDataType::Unicode);
  EXPECT_EQ(invalid.Guts(), nullptr);
}

}  // namespace
