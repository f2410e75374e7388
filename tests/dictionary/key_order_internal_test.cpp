// The dictionary's key order and hashed index seen from inside: the order
// that folds strings with the locale's tables is the order that string
// Compare gives, key for key, in every locale at hand; keys that are the same
// key hash alike; and the index answers as the tree does, also when the
// locale changes while a dictionary lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/key_hash.h"
#include "dictionary/key_order.h"
#include "guts/string_guts.h"
#include "internal/live_guts_test.h"
#include "qvdynamic.h"
#include "test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The table of the process locale now.
const qvd::CaseFolding* ProcessFolding() {
  qvd::CaseFold fold;
  return fold.Table();
}

// The key order as it was before the tables: strings by their guts' Compare
// (tolower and towlower per character), NaNs one key before every Double,
// sequences element by element with a missing element as Empty.
int ReferenceOrder(const VarData& a, const VarData& b) {
  if (a.Type() != b.Type()) return Sign(a.Compare(b));
  if (a.Type() == VarDataType::Double) {
    const double x = a.ToDouble();
    const double y = b.ToDouble();
    if (std::isnan(x) || std::isnan(y)) {
      return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
    }
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  if (a.Type() == VarDataType::Sequence && a.Guts() != nullptr && b.Guts() != nullptr) {
    const std::uint32_t n = std::max(a.Size(), b.Size());
    for (std::uint32_t i = 0; i < n; ++i) {
      const int c = ReferenceOrder(a.GetElement(i), b.GetElement(i));
      if (c != 0) return c;
    }
    return 0;
  }
  return Sign(a.Compare(b));
}

VarData Bytes(const char* text) { return VarData(text); }

// A string value whose guts hold the empty text (a value made from "" holds
// no guts, and is another key).
template <class Guts>
VarData EmptyGuts(VarDataType type, Guts* guts) {
  return VarData::Adopt(type, guts);
}

// Keys that test the folding: case pairs, bytes of 0x80 and above, prefixes,
// the empty text with and without guts, Ansi beside Unicode, characters whose
// lower case lies outside their block, numbers beside strings.
std::vector<VarData> TrickyKeys() {
  std::vector<VarData> keys = {
      VarData(), Bytes("a"), Bytes("A"), Bytes("ab"), Bytes("AB"), Bytes("aB"), Bytes("abc"),
      Bytes("abd"), Bytes("ABD"), Bytes("b"), Bytes("Z"), Bytes("z"), Bytes("_"), Bytes("["),
      Bytes("`"), Bytes("{"), Bytes("@"), Bytes("1"), Bytes("10"), Bytes("2"), Bytes(" "),
      Bytes("a b"), Bytes("A B"), Bytes(""), Bytes("\xC4"), Bytes("\xE4"), Bytes("\xC4x"),
      Bytes("\xE4X"), Bytes("\xDD"), Bytes("\xFD"), Bytes("I"), Bytes("i"), Bytes("\xDF"),
      Bytes("\xFF"), Bytes("\x80"), Bytes("\x7F"), Bytes("\xC3\xA4"), Bytes("\xC3\x84"),
      Bytes("Name"), Bytes("NAME"), Bytes("name"), Bytes("names"), Bytes("NAMES"),
      EmptyGuts(VarDataType::Ansi, NewAnsiGuts("")),
      VarData(QW("a")), VarData(QW("A")), VarData(QW("ab")), VarData(QW("AB")), VarData(QW("")),
      VarData(QW("\u00C4")), VarData(QW("\u00E4")), VarData(QW("\u0130")), VarData(QW("\u0131")),
      VarData(QW("I")), VarData(QW("i")), VarData(QW("\u212A")), VarData(QW("k")),
      VarData(QW("K")), VarData(QW("\u212B")), VarData(QW("\u00E5")), VarData(QW("\u00DF")),
      VarData(QW("\u1E9E")), VarData(QW("\u03A3")), VarData(QW("\u03C3")), VarData(QW("\u03C2")),
      VarData(QW("\u0414a")), VarData(QW("\u0434A")), VarData(QW("\uFFFF")),
      VarData(QW("\u00FF")), VarData(QW("\u0178")), VarData(QW("name")), VarData(QW("NAME")),
      EmptyGuts(VarDataType::Unicode, NewUnicodeGuts(QW(""))),
      VarData(true), VarData(false), VarData(0.0), VarData(-0.0), VarData(1.0), VarData(-1.0),
      VarData(kNaN), VarData(-kNaN), VarData(kInf), VarData(-kInf), VarData(1e300),
      VarData(std::uint64_t{0}), VarData(std::uint64_t{1}),
      VarData(std::numeric_limits<std::uint64_t>::max()),
      SequenceOf({Bytes("a"), Bytes("B")}), SequenceOf({Bytes("A"), Bytes("b")}),
      SequenceOf({VarData(QW("\u00C4"))}), SequenceOf({VarData(QW("\u00E4"))})};
  // Texts with a 0 inside, which string Compare treats as their end: the 0
  // in a word that both texts share, in a word where they differ after it,
  // and after a word of equal characters.
  struct Text {
    const char* narrow;
    std::size_t narrow_length;
    const qvd_wchar* wide;
    std::size_t wide_length;
  };
  const Text zeros[] = {
      {"ab\0\0\0\0\0\0X", 9, QW("ab\0\0X"), 5},
      {"ab\0\0\0\0\0\0y", 9, QW("ab\0\0y"), 5},
      {"abcdefg\0X", 9, QW("abc\0X"), 5},
      {"ABCDEFG\0y", 9, QW("ABC\0y"), 5},
      {"abcdefgh\0\0\0\0\0\0\0\0Z", 17, QW("abcd\0\0\0\0Z"), 9},
      {"abcdefgh\0\0\0\0\0\0\0\0z", 17, QW("abcd\0\0\0\0z"), 9},
      {"a\0cdefghij", 10, QW("a\0cd"), 4},
      {"a\0CDEFGHIJ", 10, QW("a\0CD"), 4},
      // The same keys as "Plant001.Tag0001x" and "abcdefghij" below.
      {"PLANT001.TAG0001X\0z", 19, QW("ABCDEFGHIJ\0z"), 12},
  };
  for (const Text& text : zeros) {
    keys.push_back(VarData::Adopt(
        VarDataType::Ansi,
        static_cast<IVarDataAnsi*>(qvd::AnsiGuts::Create(text.narrow, text.narrow_length))));
    keys.push_back(VarData::Adopt(
        VarDataType::Unicode,
        static_cast<IVarDataUnicode*>(qvd::UnicodeGuts::Create(text.wide, text.wide_length))));
  }
  // Long texts, which the tree orders by the start of their folded text
  // first: they differ in case, in bytes of 0x80 and above and in length
  // around the first and second word (8 and 16 bytes, 4 and 8 characters).
  for (const char* text :
       {"Plant001.Tag0001", "PLANT001.TAG0001", "plant001.tag0002", "Plant001.Tag000",
        "Plant001.Tag00011", "Plant001", "Plant0010", "Plant001.Tag\xC4" "1",
        "Plant001.Tag\xE4" "1", "Plant001.Tag\xDD", "Plant001.Tag\xFD", "Plant00\xC4",
        "Plant00\xE4", "abcdefghIJKLMNOPq", "ABCDEFGHijklmnopQ", "abcdefghijklmnop",
        "abcdefghijklmno", "abcdefgh[", "ABCDEFGH_", "Plant001.Tag0001x"}) {
    keys.push_back(Bytes(text));
  }
  for (const qvd_wchar* text :
       {QW("Abcd\u00C4fgh"), QW("ABCD\u00E4FGHi"), QW("abcdefgh"), QW("abcdefghi"), QW("abcd"),
        QW("abcde"), QW("ABCD\u212Aefg"), QW("abcdkefg"), QW("Abcdefg\u0130"), QW("abcdefgi"),
        QW("ABCDEFGHIJ"), QW("abcdefghij")}) {
    keys.emplace_back(text);
  }
  VarData void_key;
  void_key.ChangeType(VarDataType::Void);
  keys.push_back(void_key);
  // Unicode texts of every character below 0x250 folded against their upper
  // and lower neighbours, so that the tables are checked wholesale.
  for (std::uint32_t c = 0x20; c < 0x250; c += 7) {
    const qvd_wchar text[2] = {static_cast<qvd_wchar>(c), 0};
    keys.emplace_back(text);
  }
  for (std::uint32_t c = 0x20; c < 0x100; c += 5) {
    const char text[2] = {static_cast<char>(static_cast<unsigned char>(c)), '\0'};
    keys.emplace_back(text);
  }
  return keys;
}

// The locales to try: those that setlocale accepts here.
std::vector<std::string> Locales() {
  std::vector<std::string> found;
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.ISO-8859-1",
                           "de_DE.iso88591", "tr_TR.ISO-8859-9", "tr_TR.UTF-8", ".1252",
                           "German_Germany.1252", "Turkish_Turkey.1254"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) found.emplace_back(name);
  }
  std::setlocale(LC_ALL, "C");
  return found;
}

class KeyOrderTest : public LiveGutsTest {
 protected:
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    LiveGutsTest::TearDown();
  }
};

TEST_F(KeyOrderTest, OrderAndHashAgreeWithStringCompareInEveryLocale) {
  const std::vector<VarData> keys = TrickyKeys();
  const std::vector<std::string> locales = Locales();
  ASSERT_FALSE(locales.empty());
  for (const std::string& locale : locales) {
    ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr);
    const qvd::CaseFolding* folding = ProcessFolding();
    ASSERT_NE(folding, nullptr) << locale;
    EXPECT_EQ(ProcessFolding(), folding) << "one table per locale";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      for (std::size_t j = 0; j < keys.size(); ++j) {
        const int expected = ReferenceOrder(keys[i], keys[j]);
        ASSERT_EQ(Sign(qvd::CompareKeys(keys[i], keys[j])), expected)
            << locale << ": keys " << i << ", " << j;
        ASSERT_EQ(Sign(qvd::CompareKeys(keys[i], keys[j], folding)), expected)
            << locale << ": keys " << i << ", " << j;
        ASSERT_EQ(Sign(qvd::CompareKeys(keys[i], keys[j], nullptr)), expected)
            << locale << ": keys " << i << ", " << j;
        if (!qvd::IndexableKey(keys[i]) || !qvd::IndexableKey(keys[j])) continue;
        ASSERT_EQ(qvd::SameKey(keys[i], keys[j], *folding), expected == 0)
            << locale << ": keys " << i << ", " << j;
        if (expected == 0) {
          ASSERT_EQ(qvd::HashKey(keys[i], *folding), qvd::HashKey(keys[j], *folding))
              << locale << ": keys " << i << ", " << j;
        }
      }
    }
  }
}

// A dictionary of all the keys, added in a scrambled order, holds one entry
// per key of the reference order, in that order, with the first spelling of
// each, and finds every key by every spelling.
TEST_F(KeyOrderTest, DictionaryAgreesWithTheReferenceOrderInEveryLocale) {
  const std::vector<VarData> keys = TrickyKeys();
  for (const std::string& locale : Locales()) {
    ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr);
    VarData value = VarData::NewDictionary();
    auto* face = static_cast<IVarDataDictionary*>(value.Guts());
    auto* dictionary = static_cast<qvd::VarDataDictionary*>(face);
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 37) % order.size();
    std::vector<VarData> expected;  // the first spelling of each key
    for (std::size_t i : order) {
      if (std::none_of(expected.begin(), expected.end(),
                       [&](const VarData& k) { return ReferenceOrder(k, keys[i]) == 0; })) {
        expected.push_back(keys[i]);
      }
      dictionary->Set(keys[i], VarData(static_cast<double>(i)));
    }
    EXPECT_TRUE(dictionary->Indexed()) << locale;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const VarData& a, const VarData& b) { return ReferenceOrder(a, b) < 0; });
    ASSERT_EQ(dictionary->GetCount(), expected.size()) << locale;
    std::size_t at = 0;
    for (const auto& entry : dictionary->entries()) {
      EXPECT_EQ(ReferenceOrder(entry.first.key, expected[at]), 0) << locale << ": entry " << at;
      EXPECT_EQ(entry.first.key.Guts(), expected[at].Guts()) << locale << ": entry " << at;
      ++at;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The value of the last Set among the keys that are this key.
      double last = -1.0;
      for (std::size_t j : order) {
        if (ReferenceOrder(keys[j], keys[i]) == 0) last = static_cast<double>(j);
      }
      ASSERT_TRUE(dictionary->HasKey(keys[i])) << locale << ": key " << i;
      EXPECT_EQ(face->Get(keys[i]).ToDouble(), last) << locale << ": key " << i;
      IVarDataIterator* found = dictionary->Find(keys[i]);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(ReferenceOrder(found->Key(), keys[i]), 0) << locale << ": key " << i;
      found->Destroy();
    }
    // Removing every key, some by another spelling, empties it.
    for (std::size_t i = keys.size(); i-- > 0;) dictionary->Remove(keys[i]);
    EXPECT_EQ(dictionary->GetCount(), 0u) << locale;
    EXPECT_TRUE(dictionary->entries().empty());
  }
}

// The index follows the locale: after a change of locale, lookups search the
// tree with the new folding, and the next change of the dictionary rebuilds
// the index for it.
// A locale that folds U+00C4 to U+00E4, where C does not, or null; the
// current locale is C afterwards.
const char* LocaleThatFoldsAUmlaut() {
  std::setlocale(LC_ALL, "C");
  if (std::towlower(0xC4) == std::towlower(0xE4)) return nullptr;
  const char* folding_locale = nullptr;
  for (const char* name :
       {"C.UTF-8", "C.utf8", "en_US.UTF-8", ".1252", "English_United States.1252"}) {
    if (std::setlocale(LC_ALL, name) != nullptr && std::towlower(0xC4) == std::towlower(0xE4)) {
      folding_locale = name;
      break;
    }
  }
  std::setlocale(LC_ALL, "C");
  return folding_locale;
}

TEST_F(KeyOrderTest, IndexFollowsAChangeOfLocale) {
  const char* folding_locale = LocaleThatFoldsAUmlaut();
  if (folding_locale == nullptr) GTEST_SKIP() << "no locale folds U+00C4 where C does not";
  VarData value = VarData::NewDictionary();
  auto* face = static_cast<IVarDataDictionary*>(value.Guts());
  auto* dictionary = static_cast<qvd::VarDataDictionary*>(face);
  for (int i = 0; i < 20; ++i) dictionary->Set(VarData(static_cast<double>(i)), VarData(1.0));
  dictionary->Set(VarData(QW("\u00C4")), VarData(2.0));
  ASSERT_TRUE(dictionary->Indexed());
  EXPECT_FALSE(dictionary->HasKey(VarData(QW("\u00E4"))));

  std::setlocale(LC_ALL, folding_locale);
  EXPECT_FALSE(dictionary->Indexed()) << "built for the folding of C";
  EXPECT_TRUE(dictionary->HasKey(VarData(QW("\u00E4")))) << "found in the tree";
  dictionary->Set(VarData(QW("\u00E4")), VarData(3.0));
  EXPECT_TRUE(dictionary->Indexed()) << "rebuilt by the change";
  EXPECT_EQ(dictionary->GetCount(), 21u);
  EXPECT_EQ(face->Get(VarData(QW("\u00C4"))).ToDouble(), 3.0);

  std::setlocale(LC_ALL, "C");
  dictionary->Set(VarData(QW("\u00E4")), VarData(4.0));
  EXPECT_TRUE(dictionary->Indexed());
  EXPECT_EQ(dictionary->GetCount(), 22u) << "in C the two are two keys again";
}

// A small dictionary searches its tree, whose comparisons read the start of
// each key's folded text kept beside it: after a change of locale the first
// change of the dictionary makes those again for the new folding, so that a
// key that the new locale folds alike is found.
TEST_F(KeyOrderTest, KeyPrefixesFollowAChangeOfLocale) {
  const char* folding_locale = LocaleThatFoldsAUmlaut();
  if (folding_locale == nullptr) GTEST_SKIP() << "no locale folds U+00C4 where C does not";
  VarData value = VarData::NewDictionary();
  auto* dictionary =
      static_cast<qvd::VarDataDictionary*>(static_cast<IVarDataDictionary*>(value.Guts()));
  // In the same order under both foldings.
  for (const qvd_wchar* key : {QW("b"), QW("c"), QW("\u00C4a")}) {
    dictionary->Set(VarData(key), VarData(1.0));
  }
  ASSERT_FALSE(dictionary->Indexed()) << "small: the tree alone";
  std::setlocale(LC_ALL, folding_locale);
  EXPECT_TRUE(dictionary->HasKey(VarData(QW("\u00E4a")))) << "before any change";
  dictionary->Set(VarData(QW("d")), VarData(2.0));
  EXPECT_TRUE(dictionary->HasKey(VarData(QW("\u00E4a")))) << "after a change";
  dictionary->Set(VarData(QW("\u00E4a")), VarData(3.0));
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(dictionary->GetCount(), 4u);
  EXPECT_EQ(static_cast<IVarDataDictionary*>(dictionary)->Get(VarData(QW("\u00C4a"))).ToDouble(),
            3.0);
}

// ToText writes a large dictionary in runs whose bounds it sorts by the
// current folding. Built in C, where U+00C4 is before U+00DF, and written in
// a locale that folds U+00C4 to U+00E4, after U+00DF, the bounds are out of
// the tree's order: the text is still the tree's order, entry by entry.
TEST_F(KeyOrderTest, ToTextKeepsTheTreesOrderAfterAChangeOfLocale) {
  const char* folding_locale = LocaleThatFoldsAUmlaut();
  if (folding_locale == nullptr) GTEST_SKIP() << "no locale folds U+00C4 where C does not";
  VarData value = VarData::NewDictionary();
  auto* dictionary = static_cast<IVarDataDictionary*>(value.Guts());
  for (int i = 0; i < 9000; ++i) {
    WideString key = i % 2 == 0 ? QW("\u00C4") : QW("\u00DF");
    key += Widen(std::to_string((i * 7919) % 100003));
    dictionary->Set(VarData(key.c_str()), VarData(static_cast<double>(i)));
  }
  const WideString in_c = TextEntryByEntry(dictionary);
  std::setlocale(LC_ALL, folding_locale);
  qvd_wchar* text = dictionary->ToText();
  std::setlocale(LC_ALL, "C");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(WideString(text) == in_c);
  EXPECT_TRUE(in_c.find(QW("\u00DF")) > in_c.rfind(QW("\u00C4"))) << "C's order";
  qvd_free(text);
}

// Without memory for the index the dictionary works on without it; with
// memory again, the next change builds it.
TEST_F(KeyOrderTest, DictionaryWorksWithoutMemoryForItsIndex) {
  VarData value = VarData::NewDictionary();
  auto* dictionary =
      static_cast<qvd::VarDataDictionary*>(static_cast<IVarDataDictionary*>(value.Guts()));
  ASSERT_NE(ProcessFolding(), nullptr);  // the table made before failures start
  for (int i = 0; i < 7; ++i) dictionary->Set(VarData(static_cast<double>(i)), VarData(1.0));
  EXPECT_FALSE(dictionary->Indexed()) << "small: the tree alone";
  // The next Set makes the index (first allocation) and then the entry.
  qvd::FailAllocationAfter(1);
  dictionary->Set(VarData(7.0), VarData(1.0));
  qvd::FailAllocationAfter(0);
  EXPECT_FALSE(dictionary->Indexed());
  EXPECT_EQ(dictionary->GetCount(), 8u);
  EXPECT_TRUE(dictionary->HasKey(VarData(7.0)));
  dictionary->Set(VarData(8.0), VarData(1.0));
  EXPECT_TRUE(dictionary->Indexed());
  // Growing the index fails: it is dropped, the entry is added. The first
  // allocation of a Set is the index's when the node pool has room for the
  // entry; when it is the node's instead, the entry is added again with
  // memory.
  std::uint32_t added = 0;
  for (int i = 9; i < 200 && dictionary->Indexed(); ++i) {
    const VarData key(static_cast<double>(i));
    qvd::FailAllocationAfter(1);
    try {
      dictionary->Set(key, VarData(1.0));
    } catch (const std::bad_alloc&) {
    }
    qvd::FailAllocationAfter(0);
    if (!dictionary->HasKey(key)) dictionary->Set(key, VarData(1.0));
    ++added;
  }
  EXPECT_FALSE(dictionary->Indexed()) << "an index that cannot grow is dropped";
  EXPECT_EQ(dictionary->GetCount(), 9u + added);
  for (std::uint32_t i = 0; i < 9u + added; ++i) {
    EXPECT_TRUE(dictionary->HasKey(VarData(static_cast<double>(i)))) << i;
  }
}

VarData Numbered(const char* prefix, int i) {
  char key[32];
  std::snprintf(key, sizeof key, "%s%d", prefix, i);
  return VarData(static_cast<const char*>(key));
}

// A clone orders the keys added to it by itself, also once the dictionary it
// was cloned from is gone (the tree's comparator stays with its own
// dictionary), and the two keep their own entries.
TEST_F(KeyOrderTest, CloneOrdersItsOwnAdditions) {
  VarData original = VarData::NewDictionary();
  auto* face = static_cast<IVarDataDictionary*>(original.Guts());
  for (int i = 0; i < 40; i += 2) face->Set(Numbered("Key", i), VarData(1.0));
  IVarDataDictionary* cloned = face->Clone();
  ASSERT_NE(cloned, nullptr);
  VarData clone = VarData::Adopt(VarDataType::Dictionary, cloned);
  face->Set(Numbered("key", 1), VarData(3.0));
  EXPECT_EQ(face->GetCount(), 21u);
  original.Clear();
  auto* copy = static_cast<qvd::VarDataDictionary*>(cloned);
  for (int i = 1; i < 40; i += 2) copy->Set(Numbered("KEY", i), VarData(2.0));
  for (int i = 0; i < 40; i += 4) copy->Set(Numbered("kEy", i), VarData(4.0));
  EXPECT_TRUE(copy->Indexed());
  ASSERT_EQ(copy->GetCount(), 40u);
  const VarData* previous = nullptr;
  for (const auto& entry : copy->entries()) {
    if (previous != nullptr) {
      EXPECT_LT(ReferenceOrder(*previous, entry.first.key), 0);
    }
    previous = &entry.first.key;
  }
  for (int i = 0; i < 40; ++i) {
    const double expected = i % 2 != 0 ? 2.0 : (i % 4 == 0 ? 4.0 : 1.0);
    EXPECT_EQ(cloned->Get(Numbered("key", i)).ToDouble(), expected) << i;
  }
}

// Lookups of one dictionary run on several threads at once (no thread
// changes it), each thread changing a dictionary of its own meanwhile.
TEST_F(KeyOrderTest, LookupsRunOnSeveralThreadsAtOnce) {
  VarData shared = VarData::NewDictionary();
  auto* face = static_cast<IVarDataDictionary*>(shared.Guts());
  constexpr int kKeys = 200;
  for (int i = 0; i < kKeys; ++i) face->Set(Numbered("key", i), VarData(static_cast<double>(i)));
  ASSERT_TRUE(static_cast<qvd::VarDataDictionary*>(face)->Indexed());
  std::vector<std::thread> threads;
  std::vector<int> misses(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([face, t, &misses] {
      VarData own = VarData::NewDictionary();
      auto* mine = static_cast<IVarDataDictionary*>(own.Guts());
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kKeys; ++i) {
          const VarData k = Numbered("KEY", i);
          if (!face->HasKey(k) || face->Get(k).ToDouble() != i) ++misses[t];
          IVarDataIterator* at = face->Find(k);
          if (at == nullptr || at->ConstValue().ToDouble() != i) ++misses[t];
          if (at != nullptr) at->Destroy();
          mine->Set(k, VarData(static_cast<double>(round)));
        }
      }
      if (mine->GetCount() != static_cast<std::uint32_t>(kKeys)) ++misses[t];
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(misses[t], 0) << "thread " << t;
}

}  // namespace
