/*
 * Exercises the string class on comparison, its empty state, copying and assignment, the last also
 * from the string's own text. The tests build their own strings and share no state, so their order
 * does not matter. Bad arguments are expected to surface as exceptions: a position past the end as
 * out_of_range, an impossible count as length_error.
 */
#include "qvdynamic/astring.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int Sign(std::int32_t n) { return (n > 0) - (n < 0); }

TEST(AStringTest, ComparisonIgnoresCaseThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
    // False where only the sign is compared. In "a_b" against "aBc", '_' (95) is below 'b' (98)
    // but above 'B' (66), so the expected -1 holds only if letters are folded to lower case.
    bool exact;
  } cases[] = {
      {"Archive", "ARCHIVE", 0, true}, {"archive", "Archive", 0, true},
      {"Arch", "archive", -1, true},   {"archive", "Arch", 1, true},
      {"a_b", "aBc", -1, false},       {"", "", 0, true},
      {"", "x", -1, true},             {"abc", "abe", 'c' - 'e', true},
  };
  for (const Case& c : cases) {
    const std::int32_t result = AString(c.a).compare(AString(c.b));
    if (c.exact) {
      EXPECT_EQ(result, c.expected) << c.a << " vs " << c.b;
    } else {
      EXPECT_EQ(Sign(result), c.expected) << c.a << " vs " << c.b;
    }
  }
  EXPECT_TRUE(AString("Name") == AString("NAME"));
  EXPECT_TRUE(AString("a") < AString("B"));
}

TEST(AStringTest, CompareAPartWithCharacters) {
  const AString text("ArchiveStop");
  EXPECT_EQ(text.compare(2, 3, "chi", 3), 0);
  EXPECT_EQ(text.compare(2, 3, "CHIV", 4), -1) << "the part is shorter";
  EXPECT_EQ(text.compare(7, AString::npos, "stop", 4), 0);
  EXPECT_EQ(text.compare(11, 5, "", 0), 0) << "a position at the end is an empty part";
  EXPECT_THROW(text.compare(12, 1, "x", 1), std::out_of_range);
}

TEST(AStringTest, EmptyStringHasAnEmptyText) {
  AString empty;
  ASSERT_NE(empty.c_str(), nullptr);
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_STREQ(AString("").c_str(), "");
  EXPECT_EQ(empty.length(), 0u);
}

TEST(AStringTest, CopiesAreIndependent) {
  AString original("Original");
  AString copy(original);
  copy.assign("changed", 7);
  EXPECT_STREQ(original.c_str(), "Original");
  EXPECT_STREQ(copy.c_str(), "changed");
  AString assigned;
  assigned = original;
  original.assign("x", 1);
  EXPECT_STREQ(assigned.c_str(), "Original");
}

TEST(AStringTest, AssignFromAString) {
  AString source("abcdef");
  AString part;
  part.assign(source, 2, 3);
  EXPECT_STREQ(part.c_str(), "cde");
  part.assign(source, 4);
  EXPECT_STREQ(part.c_str(), "ef");
  // Position 6 is the last one allowed for six characters; 7 throws.
  part.assign(source, 6);
  EXPECT_STREQ(part.c_str(), "") << "a position equal to the length gives the empty string";
  EXPECT_THROW(part.assign(source, 7), std::out_of_range);

  // Assigning itself, whole or in part.
  source.assign(source, 0, AString::npos);
  EXPECT_STREQ(source.c_str(), "abcdef");
  source.assign(source, 1, 2);
  EXPECT_STREQ(source.c_str(), "bc");
  // The pointer leads into the string's own buffer, so that buffer must stay readable until the
  // character is taken: "bc" from offset 1 gives "c".
  source.assign(source.c_str() + 1, 1);
  EXPECT_STREQ(source.c_str(), "c");
}

TEST(AStringTest, CountsBeyondTheTypeRaiseLengthError) {
  AString text;
  EXPECT_THROW(text.assign("x", AString::npos), std::length_error);
}

}  // namespace
