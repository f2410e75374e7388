// Construction of VarData from integers of every width and from text views,
// and operator<< of qvdynamic/ostream.h: all inline over the library's
// existing interface.
#include "qvdynamic/ostream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "test_support.h"

namespace {

// The character types stay refused, as do other pointers; every other
// integer type is taken without ambiguity.
static_assert(!std::is_constructible<VarData, char>::value, "a char is no number");
static_assert(!std::is_constructible<VarData, wchar_t>::value, "a wchar_t is no number");
static_assert(!std::is_constructible<VarData, char16_t>::value, "a char16_t is no number");
static_assert(!std::is_constructible<VarData, char32_t>::value, "a char32_t is no number");
static_assert(!std::is_constructible<VarData, const int*>::value, "a pointer is refused");
// Neither conversion may throw, although the view's constructor has a string to build, so callers
// can rely on both in noexcept code.
static_assert(std::is_nothrow_constructible<VarData, int>::value);
static_assert(std::is_nothrow_constructible<VarData, std::string_view>::value);
static_assert(std::is_convertible<int, VarData>::value, "VarData v = 42; compiles");

// The comparison is exact, so a case whose integer has no exact double must pass the rounded value
// as its expectation. The unary plus in the messages promotes the character-sized types to int, so
// a failure prints 7 and not a control character.
template <typename Integer>
void ExpectDouble(Integer number, double expected) {
  const VarData value(number);
  EXPECT_EQ(value.Type(), VarDataType::Double) << +number;
  EXPECT_EQ(value.ToDouble(), expected) << +number;
}

template <typename Integer>
void ExpectUInt64(Integer number, std::uint64_t expected) {
  const VarData value(number);
  // A wrong type ends the helper here, which leaves the calling test running with its next number.
  ASSERT_EQ(value.Type(), VarDataType::UInt64) << +number;
  EXPECT_EQ(value.Compare(VarData(expected)), 0) << +number;
}

TEST(ErgonomicsTest, SignedIntegersOfEveryWidthAreDoubles) {
  ExpectDouble(42, 42.0);
  ExpectDouble(-1, -1.0);
  ExpectDouble(0, 0.0);
  ExpectDouble(static_cast<signed char>(-128), -128.0);
  ExpectDouble(static_cast<short>(SHRT_MIN), static_cast<double>(SHRT_MIN));
  ExpectDouble(INT_MIN, -2147483648.0);
  // Where long has 64 bits this is 2^63 - 1, which rounds up to 2^63; where it has 32 bits the
  // double is exact. The expectation uses the same cast, so it holds for both widths.
  ExpectDouble(LONG_MAX, static_cast<double>(LONG_MAX));
  ExpectDouble(std::int64_t{9007199254740993}, 9007199254740992.0);  // 2^53 + 1: to even
  ExpectDouble(INT64_MIN, -9223372036854775808.0);
  ExpectDouble(static_cast<std::int8_t>(7), 7.0);
  ExpectDouble(static_cast<std::int16_t>(-7), -7.0);
  ExpectDouble(static_cast<std::int32_t>(123456), 123456.0);
  // long and long long are distinct types even where they have the same width, and std::int64_t
  // names just one of them. Both need a case, or one could become ambiguous unnoticed.
  ExpectDouble(static_cast<long long>(-5), -5.0);
}

TEST(ErgonomicsTest, UnsignedIntegersOfEveryWidthAreUInt64) {
  ExpectUInt64(42u, 42);
  ExpectUInt64(static_cast<unsigned char>(255), 255);
  ExpectUInt64(static_cast<unsigned short>(65535), 65535);
  ExpectUInt64(UINT_MAX, 4294967295u);
  // The width of unsigned long differs between platforms, so the expected number is the macro
  // itself and not a literal.
  ExpectUInt64(ULONG_MAX, ULONG_MAX);
  ExpectUInt64(ULLONG_MAX, 18446744073709551615ull);
  ExpectUInt64(std::size_t{3}, 3);
  ExpectUInt64(static_cast<std::uint8_t>(1), 1);
  ExpectUInt64(static_cast<std::uint16_t>(2), 2);
  ExpectUInt64(static_cast<std::uint32_t>(3), 3);
  ExpectUInt64(std::uint64_t{4}, 4);
}

TEST(ErgonomicsTest, ScalarsAndTextsKeepTheirConstructors) {
  // bool is an integral type to the type traits, so a constructor template for integers could take
  // it; it has to stay a Bool.
  EXPECT_EQ(VarData(true).Type(), VarDataType::Bool);
  EXPECT_EQ(VarData(2.5f).Type(), VarDataType::Double);
  // A literal converts to a pointer and to a string_view alike, so this line also shows that the
  // choice between them is not ambiguous.
  EXPECT_EQ(VarData("text").Type(), VarDataType::Ansi);
  EXPECT_EQ(VarData(QW("text")).Type(), VarDataType::Unicode);
  // The variable gives the null a type, which selects the text constructor. The value is then
  // Ansi, not Empty.
  const char* none = nullptr;
  EXPECT_EQ(VarData(none).Type(), VarDataType::Ansi);
}

TEST(ErgonomicsTest, IntegerAssignmentGivesANumberNotANullText) {
  VarData value("text");
  // A literal 0 is also a null pointer constant and could be taken for a const char*. Starting
  // from a text makes the mistake visible, since the type would then stay Ansi.
  value = 0;
  EXPECT_EQ(value.Type(), VarDataType::Double);
  EXPECT_EQ(value.ToDouble(), 0.0);
  value = 7u;
  EXPECT_EQ(value.Type(), VarDataType::UInt64);
  value = -3L;
  EXPECT_EQ(value.ToDouble(), -3.0);
}

TEST(ErgonomicsTest, TextViewsMakeStringValues) {
  struct Case {
    std::string_view text;
    const char* expected;  // null: the value without contents
  };
  const std::string_view whole = "Plant1.Temp;Plant1.Flow";
  // In the 23 characters of whole, the first name fills indexes 0 to 10, the semicolon is at 11
  // and the second name starts at 12. A constructor that ignored the view's length would return
  // the whole text for the second case. The cases with an embedded NUL pass their length
  // explicitly, because a view made from the bare literal would already stop at that NUL.
  const Case cases[] = {
      {whole, "Plant1.Temp;Plant1.Flow"},
      {whole.substr(0, 11), "Plant1.Temp"},  // no NUL after the view's end
      {whole.substr(12), "Plant1.Flow"},
      {std::string_view("ab\0cd", 5), "ab"},  // the library's texts end at a NUL
      {std::string_view(), nullptr},
      {std::string_view("\0x", 2), nullptr},
  };
  for (const Case& c : cases) {
    const VarData value(c.text);
    EXPECT_EQ(value.Type(), VarDataType::Ansi);
    if (c.expected == nullptr) {
      // An empty view and one that starts with a NUL give the same result: the type is Ansi, but
      // no guts object is made.
      EXPECT_EQ(value.Guts(), nullptr) << c.text;
      continue;
    }
    const char* text = nullptr;
    ASSERT_TRUE(value.GetText(&text));
    EXPECT_STREQ(text, c.expected);
  }
  const std::string owned = "owned";
  // Compare ignores case for strings, so the differing capitals still give 0.
  EXPECT_EQ(VarData(owned).Compare(VarData("OWNED")), 0) << "a std::string through its view";
}

TEST(ErgonomicsTest, WideTextViewsMakeUnicodeValues) {
  const std::basic_string_view<qvd_wchar> whole = QW("Traces;Flow");
  const VarData value(whole.substr(0, 6));
  ASSERT_EQ(value.Type(), VarDataType::Unicode);
  const qvd_wchar* text = nullptr;
  ASSERT_TRUE(value.GetText(&text));
  // Comparing the two pointers would compare addresses, so both sides become WideString first.
  EXPECT_EQ(WideString(text), WideString(QW("Traces")));
  EXPECT_EQ(VarData(std::basic_string_view<qvd_wchar>()).Guts(), nullptr);
#if !defined(_WIN32)
  EXPECT_EQ(VarData(std::u16string_view(u"x")).Type(), VarDataType::Unicode);
#else
  EXPECT_EQ(VarData(std::wstring_view(L"x")).Type(), VarDataType::Unicode);
#endif
}

std::string Written(const VarData& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(ErgonomicsTest, OstreamWritesTheValuesText) {
  EXPECT_EQ(Written(VarData("Plant1")), "Plant1");
  // A Bool is written as a word, not as the 1 or 0 that a stream prints for a bool by default.
  EXPECT_EQ(Written(VarData(true)), "on");
  EXPECT_EQ(Written(VarData(false)), "off");
  EXPECT_EQ(Written(VarData(2.5)), "2.5");
  EXPECT_EQ(Written(VarData(42)), "42");
  EXPECT_EQ(Written(VarData()), "");
  const qvd_wchar wide[] = {'A', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xD800, 'z', 0};
  // The expected bytes are UTF-8: 0xE9 takes two, 0x20AC three, and the surrogate pair 0xD83D
  // 0xDE00 joins into one character of four. The lone 0xD800 becomes the replacement character EF
  // BF BD, and the z after it must not be swallowed.
  EXPECT_EQ(Written(VarData(wide)), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDz");
  VarData dictionary = VarData::NewDictionary();
  const std::string text = Written(dictionary);
  EXPECT_EQ(text.front(), '{');
  // The stream's other writes go on after it.
  std::ostringstream out;
  out << VarData("a") << '|' << VarData(1u);
  EXPECT_EQ(out.str().substr(0, 2), "a|");
}

}  // namespace
