/*
 * Makes 8-bit and 16-bit strings with the two factories and checks their lengths, comparisons and
 * derived strings against literal expectations. Owned holders release the references, and one
 * helper queries a new string for its second interface, through which most operations are called.
 * Tables of cases run the same inputs through several overloads, so that the text form and the
 * object form of a comparison must agree. The last tests check who owns what: a derived string has
 * its own reference count, survives its source and answers both interfaces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

// The IAnsiGuts interface of a new 8-bit string (the caller's reference).
Owned<IAnsiGuts> Ansi(const char* text) {
  // The query adds a reference of its own before `guts` gives up the factory's at the end of the
  // function, so the string survives with the one reference returned. If the query fails, the
  // expectation records it and the result holds null.
  Owned<IVarDataAnsi> guts(NewAnsiGuts(text));
  IAnsiGuts* second = nullptr;
  EXPECT_EQ(guts->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&second)), S_OK);
  return Owned<IAnsiGuts>(second);
}

// Keeps only the direction of a comparison: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(std::int32_t n) { return (n > 0) - (n < 0); }

TEST(StringGutsTest, FactoriesCopyTextAndCountCharacters) {
  Owned<IVarDataAnsi> ansi(NewAnsiGuts("abc"));
  EXPECT_EQ(ansi->GetLength(), 3u);
  EXPECT_STREQ(ansi->GetText(), "abc");
  // The u-umlaut is one 16-bit unit, so the length is 5; a count of UTF-8 bytes would be 6.
  Owned<IVarDataUnicode> wide(NewUnicodeGuts(QW("fünf.")));
  EXPECT_EQ(wide->GetLength(), 5u);
  EXPECT_EQ(WideString(wide->GetText()), WideString(QW("fünf.")));
}

TEST(StringGutsTest, NullTextCountsAsEmpty) {
  Owned<IVarDataAnsi> ansi(NewAnsiGuts(nullptr));
  // A null argument still makes an object; the assertion ends the test before a null pointer could
  // be dereferenced.
  ASSERT_NE(ansi, nullptr);
  EXPECT_EQ(ansi->GetLength(), 0u);
  EXPECT_STREQ(ansi->GetText(), "");
  Owned<IVarDataUnicode> wide(NewUnicodeGuts(nullptr));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetLength(), 0u);
  EXPECT_EQ(wide->GetText()[0], 0);
}

TEST(StringGutsTest, CompareIgnoresCaseAndFoldsToLower) {
  // The "_" case tells the folding direction: '_' is 95, below 'a' (97) but above 'A' (65), so
  // folding to upper would reverse the sign. The "\xE9" case needs unsigned bytes, 233 against 97;
  // as a signed char it would be negative and order first.
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0}, {"abc", "abd", -1}, {"_", "A", -1}, {"ab", "abc", -1},
      {"abc", "ab", 1},  {"", "", 0},        {"Z", "a", 1},  {"\xE9", "a", 1},
  };
  for (const Case& c : cases) {
    Owned<IVarDataAnsi> a(NewAnsiGuts(c.a));
    Owned<IVarDataAnsi> b(NewAnsiGuts(c.b));
    EXPECT_EQ(Sign(a->Compare(b.get())), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(Ansi(c.a)->CompareNoCase(c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(Ansi(c.a)->CompareNoCase(Ansi(c.b).get())), c.sign) << c.a << " vs " << c.b;
  }
  // The result is the difference of the folded characters.
  EXPECT_EQ(Ansi("abc")->CompareNoCase("abe"), 'c' - 'e');
  EXPECT_EQ(Ansi("Hello")->CompareNoCase("hELLO"), 0);
  // The cast picks the text overload, as a bare nullptr would fit the object overload too. Null
  // compares like an empty text, so "a" orders after it and "" equals it.
  EXPECT_EQ(Sign(Ansi("a")->CompareNoCase(static_cast<const char*>(nullptr))), 1);
  EXPECT_EQ(Ansi("")->CompareNoCase(static_cast<const char*>(nullptr)), 0);

  Owned<IVarDataUnicode> w1(NewUnicodeGuts(QW("MiXeD")));
  Owned<IVarDataUnicode> w2(NewUnicodeGuts(QW("mixed")));
  Owned<IVarDataUnicode> w3(NewUnicodeGuts(QW("mixes")));
  EXPECT_EQ(w1->Compare(w2.get()), 0);
  // The wide comparison also returns the difference itself, here 100 - 115 = -15.
  EXPECT_EQ(w2->Compare(w3.get()), 'd' - 's');
}

TEST(StringGutsTest, CompareExactComparesUnsignedBytes) {
  // Expected values are compared directly, without Sign: the exact comparison returns -1, 0 or 1,
  // so "abc" against "ABC" gives 1 and not 97 - 65 = 32.
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 1}, {"ABC", "abc", -1}, {"abc", nullptr, 1}, {"", nullptr, 0},
      {"abc", "abc", 0}, {"ab", "abc", -1},  {"\xFF", "a", 1},    {"a", "\x80", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ansi(c.a)->CompareExact(c.b), c.expected) << c.a;
    // Null can be passed only as text here; the factory would turn it into an empty string object.
    if (c.b != nullptr) {
      EXPECT_EQ(Ansi(c.a)->CompareExact(Ansi(c.b).get()), c.expected) << c.a;
    }
  }
}

TEST(StringGutsTest, DerivedStrings) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so one loop can run every
    // operation. In "Mid huge" start plus count wraps to 0xFFFFFFFE in 32 bits, so an end computed
    // that way could not be relied on; the expected result is empty.
    IAnsiGuts* (*derive)(IAnsiGuts*);
    const char* source;
    const char* expected;
  } cases[] = {
      {"ToUpper", [](IAnsiGuts* g) { return g->ToUpper(); }, "a1b", "A1B"},
      {"ToLower", [](IAnsiGuts* g) { return g->ToLower(); }, "MiXeD", "mixed"},
      {"ToUpper keeps high bytes", [](IAnsiGuts* g) { return g->ToUpper(); }, "\xE9t\xE9", "\xE9T\xE9"},
      {"Concat", [](IAnsiGuts* g) { return g->Concat("cd"); }, "ab", "abcd"},
      {"Concat empty", [](IAnsiGuts* g) { return g->Concat(""); }, "ab", "ab"},
      {"Concat null", [](IAnsiGuts* g) { return g->Concat(static_cast<const char*>(nullptr)); },
       "ab", "ab"},
      {"Left", [](IAnsiGuts* g) { return g->Left(2); }, "abcdef", "ab"},
      {"Left 0", [](IAnsiGuts* g) { return g->Left(0); }, "abcdef", ""},
      {"Left beyond", [](IAnsiGuts* g) { return g->Left(99); }, "abc", "abc"},
      {"Right", [](IAnsiGuts* g) { return g->Right(2); }, "abcdef", "ef"},
      {"Right beyond", [](IAnsiGuts* g) { return g->Right(0xFFFFFFFFu); }, "abc", "abc"},
      {"Mid", [](IAnsiGuts* g) { return g->Mid(1, 3); }, "abcdef", "bcd"},
      {"Mid count beyond", [](IAnsiGuts* g) { return g->Mid(4, 99); }, "abcdef", "ef"},
      {"Mid start beyond", [](IAnsiGuts* g) { return g->Mid(9, 2); }, "abcdef", ""},
      {"Mid huge", [](IAnsiGuts* g) { return g->Mid(0xFFFFFFFFu, 0xFFFFFFFFu); }, "abc", ""},
      {"Capitalize", [](IAnsiGuts* g) { return g->Capitalize(); }, "hello wORLD-foo", "Hello World-Foo"},
      {"Capitalize hyphen", [](IAnsiGuts* g) { return g->Capitalize(); }, "jean-luc picard", "Jean-Luc Picard"},
      {"Capitalize digit", [](IAnsiGuts* g) { return g->Capitalize(); }, "3rd place", "3rd Place"},
      {"Capitalize empty", [](IAnsiGuts* g) { return g->Capitalize(); }, "", ""},
      {"Capitalize high bytes", [](IAnsiGuts* g) { return g->Capitalize(); }, "\xE9tAT x", "\xE9tat X"},
  };
  for (const Case& c : cases) {
    Owned<IAnsiGuts> source = Ansi(c.source);
    Owned<IAnsiGuts> derived(c.derive(source.get()));
    ASSERT_NE(derived, nullptr) << c.what;
    EXPECT_EQ(TextOf(derived.get()), c.expected) << c.what;
    EXPECT_EQ(derived->GetLength(), std::strlen(c.expected)) << c.what;
    // A new object is expected even where the text does not change, as in "Concat empty" or "Left
    // beyond", so releasing one never takes the other's reference.
    EXPECT_NE(derived.get(), source.get()) << c.what;
  }
  Owned<IAnsiGuts> joined(Ansi("ab")->Concat(Ansi("cd").get()));
  EXPECT_EQ(TextOf(joined.get()), "abcd");
  EXPECT_EQ(joined->GetLength(), 4u);
}

TEST(StringGutsTest, DerivedStringsOutliveTheirSource) {
  Owned<IAnsiGuts> source = Ansi("Outlive");
  Owned<IAnsiGuts> upper(source->ToUpper());
  Owned<IAnsiGuts> left(source->Left(3));
  EXPECT_EQ(RefCount(upper.get()), 1);
  // Drops the source's only reference; the texts read below must therefore belong to the derived
  // strings.
  source.reset();
  EXPECT_EQ(TextOf(upper.get()), "OUTLIVE");
  EXPECT_EQ(TextOf(left.get()), "Out");
}

TEST(StringGutsTest, DerivedStringsAnswerBothInterfaces) {
  // The temporary source is gone after this statement, so the query below reaches an object that
  // stands alone.
  Owned<IAnsiGuts> derived(Ansi("x")->ToUpper());
  IVarDataAnsi* primary = nullptr;
  ASSERT_EQ(derived->QueryInterface(IID_IVarDataAnsi, reinterpret_cast<void**>(&primary)), S_OK);
  EXPECT_STREQ(primary->GetText(), "X");
  primary->Release();
}

}  // namespace
