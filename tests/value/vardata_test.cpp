/*
 * Exercises VarData, a tagged value holding nothing, a scalar or text, through its public calls.
 * The tests build a value, then check its tag, its text or its Guts pointer; those on copying,
 * moving and clearing also follow the reference count that values sharing one guts object keep in
 * it. AnsiText and UnicodeText copy text out for comparison. The last two tests pin Compare, first
 * with a table of single cases and then with each pairing of six kinds.
 */
#include "qvdynamic/vardata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pass only an Ansi value: when GetText returns false, text stays null, and a std::string cannot
// be built from a null pointer. The returned copy does not depend on the value's lifetime.
std::string AnsiText(const VarData& value) {
  const char* text = nullptr;
  EXPECT_TRUE(value.GetText(&text));
  return text;
}

WideString UnicodeText(const VarData& value) {
  const qvd_wchar* text = nullptr;
  EXPECT_TRUE(value.GetText(&text));
  return text;
}

TEST(VarDataTest, ScalarConstructorsSetTagAndPayload) {
  EXPECT_EQ(VarData().Type(), VarDataType::Empty);
  EXPECT_EQ(VarData(true).Type(), VarDataType::Bool);
  EXPECT_EQ(VarData(2.5).Type(), VarDataType::Double);
  EXPECT_EQ(VarData(std::uint64_t{7}).Type(), VarDataType::UInt64);
  EXPECT_EQ(VarData().Guts(), nullptr);
  EXPECT_EQ(VarData(2.5).Guts(), nullptr) << "a scalar's payload is no pointer";

  // The first payload byte of a Bool is 1 or 0: true orders one after false.
  EXPECT_EQ(VarData(true).Compare(VarData(false)), 1);
}

TEST(VarDataTest, TypeWordHighBitsStayZero) {
  VarData values[] = {VarData(), VarData(true), VarData(1.0), VarData(std::uint64_t{1}),
                      VarData("abc"), VarData(QW("abc"))};
  for (const VarData& value : values) {
    std::uint32_t word;
    // memcpy reads the first four bytes without breaking aliasing rules, so the tag must sit at
    // the very start of the object. Ansi's 0x1005 shows that a tag may use more than the low byte.
    std::memcpy(&word, &value, sizeof word);
    EXPECT_EQ(word >> 16, 0u);
    EXPECT_EQ(word, TagNumber(value.Type()));
  }
}

TEST(VarDataTest, EmptyAndNullTextsOwnNoGuts) {
  const char* null_text = nullptr;
  const qvd_wchar* null_wide = nullptr;
  // The typed null variables select the narrow or the wide constructor, which a bare nullptr could
  // not do.
  VarData cases[] = {VarData(""), VarData(null_text), VarData(QW("")), VarData(null_wide)};
  for (const VarData& value : cases) {
    EXPECT_TRUE(value.Type() == VarDataType::Ansi || value.Type() == VarDataType::Unicode);
    EXPECT_EQ(value.Guts(), nullptr);
  }
  // Though Guts() is null, GetText has to succeed and give a pointer to an empty string rather
  // than a null one.
  EXPECT_EQ(AnsiText(cases[0]), "");
  EXPECT_EQ(AnsiText(cases[1]), "");
  EXPECT_EQ(UnicodeText(cases[2]), WideString());
  EXPECT_EQ(UnicodeText(cases[3]), WideString());

  // Copying, assigning and destroying null-pointer values is harmless.
  VarData copy(cases[0]);
  copy = cases[2];
  VarData& same = copy;
  copy = same;
  EXPECT_EQ(copy.Type(), VarDataType::Unicode);
  EXPECT_EQ(copy.Guts(), nullptr);
}

TEST(VarDataTest, TextConstructorsCopyTheText) {
  char buffer[] = "Plant1.Temp";
  VarData ansi(buffer);
  // Changing the buffer afterwards exposes a constructor that kept the pointer: the text would
  // then read "Xlant1.Temp".
  buffer[0] = 'X';
  EXPECT_EQ(AnsiText(ansi), "Plant1.Temp");

  qvd_wchar wide[] = QW("Druck");
  VarData unicode(wide);
  wide[0] = 'X';
  EXPECT_EQ(UnicodeText(unicode), WideString(QW("Druck")));
}

TEST(VarDataTest, GetTextOfTheOtherKindLeavesTheOutPointer) {
  const char sentinel[] = "sentinel";
  const char* text = sentinel;
  EXPECT_FALSE(VarData(QW("wide")).GetText(&text));
  EXPECT_FALSE(VarData(1.0).GetText(&text));
  EXPECT_FALSE(VarData().GetText(&text));
  // EXPECT_EQ on two char pointers compares addresses, not characters, so this shows that the
  // three failed calls never wrote to text.
  EXPECT_EQ(text, sentinel);

  const qvd_wchar wide_sentinel[] = QW("sentinel");
  const qvd_wchar* wide = wide_sentinel;
  EXPECT_FALSE(VarData("narrow").GetText(&wide));
  EXPECT_FALSE(VarData(true).GetText(&wide));
  EXPECT_EQ(wide, wide_sentinel);
}

TEST(VarDataTest, CopiesShareGutsAndCountReferences) {
  VarData a("shared");
  // This raw pointer adds no reference. It stays usable only while some value holds the guts, here
  // a, which outlives the inner block.
  IVarDataGuts* guts = a.Guts();
  ASSERT_NE(guts, nullptr);
  EXPECT_EQ(RefCount(guts), 1);
  {
    VarData b(a);
    EXPECT_EQ(b.Guts(), guts);
    EXPECT_EQ(RefCount(guts), 2);
    VarData c;
    c = b;
    EXPECT_EQ(RefCount(guts), 3);
    c = VarData(1.0);  // overwriting drops c's reference
    EXPECT_EQ(RefCount(guts), 2);
  }
  // Leaving the block destroyed b, taking the count from 2 to 1; c held a double by then and had
  // nothing to release.
  EXPECT_EQ(RefCount(guts), 1);
}

TEST(VarDataTest, SelfAssignmentChangesNothing) {
  VarData a("self");
  IVarDataGuts* guts = a.Guts();
  VarData& alias = a;
  // The count is 1, so an assignment that released the old guts before taking the new reference
  // would destroy the text it is about to share.
  a = alias;
  EXPECT_EQ(a.Guts(), guts);
  EXPECT_EQ(RefCount(guts), 1);
  // Moving normally empties the source, but here source and target are one object, which must keep
  // its text.
  a = static_cast<VarData&&>(alias);
  EXPECT_EQ(a.Guts(), guts);
  EXPECT_EQ(RefCount(guts), 1);
}

TEST(VarDataTest, AssigningBorrowedTextToItsOwnValue) {
  VarData a("borrowed text");
  const char* text = nullptr;
  ASSERT_TRUE(a.GetText(&text));
  a = text;  // the new guts copy the text before the old ones go
  EXPECT_EQ(AnsiText(a), "borrowed text");

  VarData w(QW("wide borrowed"));
  const qvd_wchar* wide = nullptr;
  ASSERT_TRUE(w.GetText(&wide));
  w = wide;
  EXPECT_EQ(UnicodeText(w), WideString(QW("wide borrowed")));
}

TEST(VarDataTest, AssignmentFromTextReplacesAnyKind) {
  VarData value(2.5);
  value = "now text";
  EXPECT_EQ(value.Type(), VarDataType::Ansi);
  EXPECT_EQ(AnsiText(value), "now text");
  value = QW("now wide");
  EXPECT_EQ(value.Type(), VarDataType::Unicode);
  // The tag goes back to Ansi while the guts become null, so the tag alone does not tell whether a
  // text value owns guts.
  value = "";
  EXPECT_EQ(value.Type(), VarDataType::Ansi);
  EXPECT_EQ(value.Guts(), nullptr);
}

TEST(VarDataTest, MoveLeavesTheSourceEmptyAndKeepsTheCount) {
  VarData a("moved");
  IVarDataGuts* guts = a.Guts();
  VarData b(static_cast<VarData&&>(a));
  EXPECT_EQ(a.Type(), VarDataType::Empty);
  EXPECT_EQ(b.Guts(), guts);
  EXPECT_EQ(RefCount(guts), 1);
  // Starting from a double makes the move assignment replace a scalar, unlike the move
  // construction above.
  VarData c(1.0);
  c = static_cast<VarData&&>(b);
  EXPECT_EQ(b.Type(), VarDataType::Empty);
  EXPECT_EQ(c.Guts(), guts);
  EXPECT_EQ(RefCount(guts), 1);
}

TEST(VarDataTest, ClearReleasesOneReferenceAndLeavesEmpty) {
  VarData a("cleared");
  // The second reference keeps the guts alive after a.Clear(), so that RefCount(guts) can still be
  // read.
  VarData keep(a);
  IVarDataGuts* guts = a.Guts();
  EXPECT_EQ(RefCount(guts), 2);
  a.Clear();
  EXPECT_EQ(a.Type(), VarDataType::Empty);
  EXPECT_EQ(a.Guts(), nullptr);
  EXPECT_EQ(RefCount(guts), 1);
  a.Clear();  // clearing twice is harmless
  EXPECT_EQ(RefCount(guts), 1);
}

// Reduces a result to -1, 0 or 1: for -7 it is 0 - 1 = -1.
int Sign(std::int32_t n) { return (n > 0) - (n < 0); }

struct CompareCase {
  const char* name;
  VarData a;
  VarData b;
  int expected;  // the sign of the result, or the exact value when exact
  bool exact;
};

TEST(VarDataTest, CompareOrdersAsDocumented) {
  // two32 + 5 and 5 share their low 32 bits, so a comparison cut to 32 bits would call them equal.
  const std::uint64_t two32 = std::uint64_t{1} << 32;
  // As a signed number 2^63 would be negative and sort before 1; the cases require it after.
  const std::uint64_t two63 = std::uint64_t{1} << 63;
  // Different kinds give the tag difference, such as 3 - 0x1005 = -4098 for Double with Ansi. NaN
  // gives -1 on either side, so swapping the operands does not always flip the sign. "_" (95)
  // precedes "A" only because letters fold to lower case (97); upper case (65) would reverse them.
  const CompareCase cases[] = {
      {"Empty with Bool is the tag difference", VarData(), VarData(false), 1 - 2, true},
      {"two Empty", VarData(), VarData(), 0, true},
      {"Bool with Empty", VarData(true), VarData(), 1, true},
      {"Double with Ansi", VarData(1.0), VarData("x"), 3 - 0x1005, true},
      {"Ansi with Unicode", VarData("a"), VarData(QW("a")), -1, true},
      {"true with false", VarData(true), VarData(false), 1, true},
      {"false with true", VarData(false), VarData(true), -1, true},
      {"0.0 with -0.0", VarData(0.0), VarData(-0.0), 0, true},
      {"1.0 with 2.0", VarData(1.0), VarData(2.0), -1, true},
      {"2.0 with 1.0", VarData(2.0), VarData(1.0), 1, true},
      {"1.0 with NaN", VarData(1.0), VarData(kNaN), -1, true},
      {"NaN with 1.0", VarData(kNaN), VarData(1.0), -1, true},
      {"NaN with NaN", VarData(kNaN), VarData(kNaN), -1, true},
      {"inf with inf", VarData(kInf), VarData(kInf), -1, true},
      {"-inf with -inf", VarData(-kInf), VarData(-kInf), -1, true},
      {"inf with -inf", VarData(kInf), VarData(-kInf), 1, true},
      {"UInt64 2^32 apart", VarData(two32 + 5), VarData(std::uint64_t{5}), 1, true},
      {"UInt64 2^63 after 1", VarData(two63), VarData(std::uint64_t{1}), 1, true},
      {"UInt64 1 before 2^63", VarData(std::uint64_t{1}), VarData(two63), -1, true},
      {"UInt64 equal", VarData(two63), VarData(two63), 0, true},
      {"null Ansi before Ansi with guts", VarData(""), VarData("a"), -1, false},
      {"Ansi with guts after null Ansi", VarData("a"), VarData(""), 1, false},
      {"two null Ansi", VarData(""), VarData(""), 0, true},
      {"abc with ABC", VarData("abc"), VarData("ABC"), 0, true},
      {"abc with abd", VarData("abc"), VarData("abd"), -1, false},
      {"_ with A (folded to a)", VarData("_"), VarData("A"), -1, false},
      {"ab with abc", VarData("ab"), VarData("abc"), -1, false},
      {"Unicode case-insensitive", VarData(QW("Hello")), VarData(QW("hELLO")), 0, true},
      {"Unicode abc with abd", VarData(QW("abc")), VarData(QW("abd")), -1, false},
  };
  for (const CompareCase& c : cases) {
    std::int32_t result = c.a.Compare(c.b);
    if (c.exact) {
      EXPECT_EQ(result, c.expected) << c.name;
    } else {
      EXPECT_EQ(Sign(result), c.expected) << c.name;
    }
  }
}

TEST(VarDataTest, DifferentTagsOrderByTagNumber) {
  // Void < Empty < Bool < Double < UInt64 < Ansi < Unicode.
  std::vector<VarData> ordered = {VarData(), VarData(true), VarData(1.0), VarData(std::uint64_t{1}),
                                  VarData("a"), VarData(QW("a"))};
  // Position stands for rank, so the vector must stay in ascending tag order. All 36 pairs run, in
  // both directions: i = 1, j = 4 expects 0 - 1 = -1, and the diagonal expects 0.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(Sign(ordered[i].Compare(ordered[j])), (i > j) - (i < j)) << i << " " << j;
    }
  }
}

}  // namespace
