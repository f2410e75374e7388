#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The VarData member keeps the dictionary alive for the whole test. The pointer from dict() adds
// no reference of its own, so it must not be released or used after the fixture is gone.
class DictionaryTest : public testing::Test {
 protected:
  DictionaryTest() : value_(VarData::NewDictionary()) {}
  IVarDataDictionary* dict() const { return static_cast<IVarDataDictionary*>(value_.Guts()); }

  // The keys in iteration order.
  std::vector<VarData> Keys() const {
    // The vector holds VarData values of its own, so callers can go on using them after both
    // iterators are destroyed.
    std::vector<VarData> keys;
    IVarDataIterator* it = dict()->Begin();
    IVarDataIterator* end = dict()->End();
    for (; !it->Equals(end); it->Next()) keys.push_back(it->Key());
    it->Destroy();
    end->Destroy();
    return keys;
  }

  std::string Text() const {
    qvd_wchar* text = dict()->ToText();
    std::string narrow;
    // Narrowing drops the high byte of each 16-bit unit, so this helper suits only tests whose
    // expected text is ASCII.
    for (const qvd_wchar* p = text; *p != 0; ++p) narrow += static_cast<char>(*p);
    qvd_free(text);
    return narrow;
  }

  VarData value_;
};

// Get tells a missing key from a present one whose value is Empty (on
// Windows the slot gives an Empty stand-in for both, and the header's Get
// looks again only then).
TEST_F(DictionaryTest, GetOfAPresentKeyWithAnEmptyValueGivesTheEntry) {
  dict()->Set(VarData(1.0), VarData());
  // Get gives a reference into the entry, not a copy: the assignment two lines down changes what
  // the next Get returns.
  VarData& value = dict()->Get(VarData(1.0));
  EXPECT_EQ(value.Type(), VarDataType::Empty);
  value = VarData(2.0);
  EXPECT_EQ(dict()->Get(VarData(1.0)).ToDouble(), 2.0);
  EXPECT_THROW(dict()->Get(VarData(3.0)), KeyErrorException);
  // The failed lookup of 3.0 above must not have added an entry, as GetOrAdd would.
  EXPECT_EQ(dict()->GetCount(), 1u);
}

TEST_F(DictionaryTest, NewDictionaryIsEmpty) {
  EXPECT_EQ(dict()->GetCount(), 0u);
  EXPECT_FALSE(value_.ToBool());
  EXPECT_EQ(value_.ToDouble(), 0.0);
  EXPECT_FALSE(dict()->HasKey(VarData("any")));
  try {
    dict()->Get(VarData("any"));
    FAIL() << "Get of an absent key raises";
  } catch (const KeyErrorException& error) {
    EXPECT_STREQ(error.what(), "key error");
  }
  // The same failure must also be catchable through the standard base class, for callers that do
  // not name KeyErrorException.
  EXPECT_THROW(dict()->Get(VarData(1.0)), std::exception);
  IVarDataIterator* begin = dict()->Begin();
  IVarDataIterator* end = dict()->End();
  // With no entries the first position is already the end position, so a loop written as in Keys()
  // runs zero times.
  EXPECT_TRUE(begin->Equals(end));
  begin->Destroy();
  end->Destroy();
  EXPECT_EQ(Text(), "{}");
}

TEST_F(DictionaryTest, StringKeysIgnoreCaseAndKeepTheFirstSpelling) {
  dict()->Set(VarData("Name"), VarData(1.0));
  // This key equals the stored one, so only the value is replaced: the count stays 1, the value
  // becomes 2.0 and the key keeps its first spelling.
  dict()->Set(VarData("NAME"), VarData(2.0));
  EXPECT_EQ(dict()->GetCount(), 1u);
  EXPECT_EQ(dict()->Get(VarData("name")).ToDouble(), 2.0);
  // Compare ignores case and would accept "NAME" here too; the byte comparison of the text below
  // is what proves which spelling was kept.
  EXPECT_EQ(Keys()[0].Compare(VarData("Name")), 0);
  const char* stored = nullptr;
  Keys()[0].GetText(&stored);
  EXPECT_STREQ(stored, "Name");
}

TEST_F(DictionaryTest, KeysOrderByTagThenValue) {
  // The keys go in exactly opposite to the expected order, so a dictionary that merely kept
  // insertion order would fail.
  dict()->Set(VarData(QW("a")), VarData(1.0));
  dict()->Set(VarData("x"), VarData(1.0));
  dict()->Set(VarData("a"), VarData(1.0));
  dict()->Set(VarData(1.0), VarData(1.0));
  dict()->Set(VarData(true), VarData(1.0));
  std::vector<VarData> keys = Keys();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].Type(), VarDataType::Bool);
  EXPECT_EQ(keys[1].Type(), VarDataType::Double);
  EXPECT_EQ(keys[2].Compare(VarData("a")), 0);
  EXPECT_EQ(keys[3].Compare(VarData("x")), 0);
  EXPECT_EQ(keys[4].Type(), VarDataType::Unicode) << "Ansi and Unicode 'a' are two keys";
}

TEST_F(DictionaryTest, NanAndInfinityKeysAreConsistent) {
  // NaN is unequal to itself under the language's own operators, so a key order built on a plain
  // less-than would be inconsistent. Five Sets leave three entries: NaN with 2.0 (the sign does
  // not matter), -1e300 with 3.0, and infinity with 5.0.
  dict()->Set(VarData(kNaN), VarData(1.0));
  dict()->Set(VarData(-kNaN), VarData(2.0));
  dict()->Set(VarData(-1e300), VarData(3.0));
  dict()->Set(VarData(kInf), VarData(4.0));
  dict()->Set(VarData(kInf), VarData(5.0));
  EXPECT_EQ(dict()->GetCount(), 3u) << "all NaNs are one key, and so is each infinity";
  EXPECT_TRUE(dict()->HasKey(VarData(kNaN)));
  EXPECT_EQ(dict()->Get(VarData(kNaN)).ToDouble(), 2.0);
  EXPECT_EQ(dict()->Get(VarData(kInf)).ToDouble(), 5.0);
  std::vector<VarData> keys = Keys();
  EXPECT_TRUE(std::isnan(keys[0].ToDouble())) << "NaN orders before every other Double";
  // A very large negative number comes second, which shows that NaN is placed below the numbers
  // rather than among them.
  EXPECT_EQ(keys[1].ToDouble(), -1e300);
  dict()->Remove(VarData(kNaN));
  EXPECT_FALSE(dict()->HasKey(VarData(kNaN)));
  EXPECT_EQ(dict()->GetCount(), 2u);
}

TEST_F(DictionaryTest, KeysHoldingNanAtAnyDepthAreConsistent) {
  // Each maker gives a new key equal to the last, NaNs and infinities inside
  // containers of every kind: fifty Sets make one entry.
  const struct {
    const char* name;
    // Each call builds fresh containers, so two keys from one maker can match only by their
    // contents, never by being the same object.
    VarData (*make)();
  } cases[] = {
      {"cell of NaN", [] { return CellOf(VarData(kNaN)); }},
      {"cell of -inf", [] { return CellOf(VarData(-kInf)); }},
      {"dictionary of NaN", [] { return NewDict({{VarData("x"), VarData(kNaN)}}); }},
      {"dictionary keyed by NaN", [] { return NewDict({{VarData(kNaN), VarData(kInf)}}); }},
      {"sequence of a cell of NaN", [] { return SequenceOf({VarData(1.0), CellOf(VarData(kNaN))}); }},
      {"cell of a dictionary of a sequence of NaN",
       [] { return CellOf(NewDict({{VarData("x"), SequenceOf({VarData(kNaN)})}})); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VarData holder = VarData::NewDictionary();
    auto* d = static_cast<IVarDataDictionary*>(holder.Guts());
    for (int i = 0; i < 50; ++i) {
      const VarData key = c.make();
      d->Set(key, VarData(static_cast<double>(i)));
      // Checked after each Set, because an inconsistent order could lose a key only once the
      // dictionary has reached a certain shape.
      ASSERT_TRUE(d->HasKey(key)) << "found right after its Set, at " << i;
    }
    EXPECT_EQ(d->GetCount(), 1u);
    // The last of the fifty Sets stored 49, so this value shows that later Sets replaced the entry
    // instead of being dropped.
    EXPECT_EQ(d->Get(c.make()).ToDouble(), 49.0);
    // Beside keys that differ from it, still one entry of its own.
    d->Set(CellOf(VarData(0.0)), VarData(true));
    // These neighbours have the shape of some of the cases with 0.0 where those hold NaN. If NaN
    // compared equal to a number, one of them would merge with the tested key or take over its
    // value.
    d->Set(NewDict({{VarData("x"), VarData(0.0)}}), VarData(true));
    d->Set(SequenceOf({VarData(0.0)}), VarData(true));
    std::uint32_t visited = 0;
    IVarDataIterator* it = d->Begin();
    IVarDataIterator* end = d->End();
    for (; !it->Equals(end); it->Next()) ++visited;
    it->Destroy();
    end->Destroy();
    // The walk and the stored count must agree; a duplicate or unreachable entry would make them
    // differ.
    EXPECT_EQ(visited, d->GetCount());
    EXPECT_EQ(d->Get(c.make()).ToDouble(), 49.0);
    d->Remove(c.make());
    EXPECT_FALSE(d->HasKey(c.make()));
  }
}

TEST_F(DictionaryTest, GetOrAddRemoveAndFind) {
  // An absent key is inserted with an Empty value, and the reference returned leads to that new
  // entry, so no second lookup is needed to fill it.
  VarData& added = dict()->GetOrAdd(VarData("k"));
  EXPECT_EQ(added.Type(), VarDataType::Empty);
  EXPECT_EQ(dict()->GetCount(), 1u);
  EXPECT_TRUE(dict()->HasKey(VarData("K")));
  EXPECT_EQ(dict()->Get(VarData("k")).Type(), VarDataType::Empty);
  added = VarData(3.0);  // references point into the entry
  EXPECT_EQ(dict()->Get(VarData("k")).ToDouble(), 3.0);

  // Removing a key that is not there raises nothing and changes nothing, unlike Get, which raises.
  dict()->Remove(VarData("absent"));
  EXPECT_EQ(dict()->GetCount(), 1u);

  IVarDataIterator* found = dict()->Find(VarData("K"));
  // Find reports a missing key by returning the end position, so its result has to be compared
  // with End() before it is used.
  IVarDataIterator* missing = dict()->Find(VarData("zz"));
  IVarDataIterator* end = dict()->End();
  EXPECT_FALSE(found->Equals(end));
  EXPECT_TRUE(missing->Equals(end));
  EXPECT_EQ(found->ConstValue().ToDouble(), 3.0);
  // Value() is writable and leads to the entry itself, so the new number is visible through Get.
  found->Value() = VarData(4.0);
  EXPECT_EQ(dict()->Get(VarData("k")).ToDouble(), 4.0);
  // The iterator of the failed search is an object like the others and has to be destroyed too.
  for (IVarDataIterator* it : {found, missing, end}) it->Destroy();

  dict()->Remove(VarData("K"));
  EXPECT_EQ(dict()->GetCount(), 0u);
}

TEST_F(DictionaryTest, IteratorsWalkBothWays) {
  for (double key : {3.0, 1.0, 2.0}) dict()->Set(VarData(key), VarData(key * 10));
  IVarDataIterator* it = dict()->End();
  // The end position lies one past the last entry, so a single step back reaches the largest key,
  // 3.0, although it was inserted first.
  it->Prev();
  EXPECT_EQ(it->Key().ToDouble(), 3.0);
  IVarDataIterator* clone = it->Clone();
  clone->Prev();
  EXPECT_EQ(it->Key().ToDouble(), 3.0) << "moving a clone leaves the first";
  EXPECT_EQ(clone->Key().ToDouble(), 2.0);
  it->Next();
  IVarDataIterator* end = dict()->End();
  EXPECT_TRUE(it->Equals(end));
  // Adding and removing other entries leaves an iterator where it stands.
  dict()->Set(VarData(0.5), VarData(5.0));
  // The clone stands on 2.0 while a smaller key, 0.5, is added and its direct neighbour 1.0 is
  // removed. It must still give key 2.0 and value 20.0.
  dict()->Remove(VarData(1.0));
  EXPECT_EQ(clone->Key().ToDouble(), 2.0);
  EXPECT_EQ(clone->Value().ToDouble(), 20.0);
  // End positions of two dictionaries differ.
  VarData other = VarData::NewDictionary();
  IVarDataIterator* other_end = static_cast<IVarDataDictionary*>(other.Guts())->End();
  // An end position belongs to its dictionary, so a loop must compare with the End() of the
  // dictionary it walks.
  EXPECT_FALSE(end->Equals(other_end));
  for (IVarDataIterator* i : {it, clone, end, other_end}) i->Destroy();
}

TEST_F(DictionaryTest, IteratorsStayAtTheEnds) {
  for (double key : {1.0, 2.0}) dict()->Set(VarData(key), VarData(key * 10));
  IVarDataIterator* it = dict()->End();
  IVarDataIterator* end = dict()->End();
  // Next at the end position stays there; the key and value there are Empty
  // values of the iterator's own.
  it->Next();
  EXPECT_TRUE(it->Equals(end));
  EXPECT_EQ(it->Key().Type(), VarDataType::Empty);
  // The write compiles and runs but is not kept: the next read at the end position is Empty again.
  it->Value() = VarData(7.0);
  EXPECT_EQ(it->ConstValue().Type(), VarDataType::Empty);
  EXPECT_EQ(dict()->GetCount(), 2u) << "writing there changes no entry";
  // Prev at the first entry stays there.
  IVarDataIterator* first = dict()->Begin();
  first->Prev();
  EXPECT_EQ(first->Key().ToDouble(), 1.0);
  // A second step back checks that the first did not leave the iterator before the beginning; it
  // still reads the value 10.0 of key 1.0.
  first->Prev();
  EXPECT_EQ(first->Value().ToDouble(), 10.0);
  // A dictionary without entries: both ways stay at the end.
  VarData none = VarData::NewDictionary();
  // Begin() of an empty dictionary is its end position, so both limits apply at once and neither
  // direction may move it.
  IVarDataIterator* lone = static_cast<IVarDataDictionary*>(none.Guts())->Begin();
  IVarDataIterator* lone_end = static_cast<IVarDataDictionary*>(none.Guts())->End();
  lone->Prev();
  EXPECT_TRUE(lone->Equals(lone_end));
  lone->Next();
  EXPECT_TRUE(lone->Equals(lone_end));
  for (IVarDataIterator* i : {it, end, first, lone, lone_end}) i->Destroy();
}

TEST_F(DictionaryTest, CompareWalksEntriesInOrder) {
  // The first difference in key order decides. In "smaller key", a against b gives -1 although the
  // values, 1.0 against 0.0, point the other way. When all shared entries are equal, the
  // dictionary with more entries is the larger.
  struct Case {
    const char* what;
    VarData a;
    VarData b;
    int expected;
  } cases[] = {
      {"equal", NewDict({{"a", 1.0}}), NewDict({{"a", 1.0}}), 0},
      {"smaller value", NewDict({{"a", 1.0}}), NewDict({{"a", 2.0}}), -1},
      {"larger value", NewDict({{"a", 2.0}}), NewDict({{"a", 1.0}}), 1},
      {"smaller key", NewDict({{"a", 1.0}}), NewDict({{"b", 0.0}}), -1},
      {"more entries", NewDict({{"a", 1.0}, {"b", 2.0}}), NewDict({{"a", 1.0}}), 1},
      {"fewer entries", NewDict({{"a", 1.0}}), NewDict({{"a", 1.0}, {"b", 2.0}}), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.Compare(c.b), c.expected) << c.what;
  EXPECT_EQ(value_.Compare(value_), 0) << "a dictionary with itself";
}

TEST_F(DictionaryTest, CloneCopiesEntriesAndSharesTheirGuts) {
  VarData text("shared value");
  dict()->Set(VarData("k"), text);
  // One reference is held by the local variable and one by the dictionary's entry; the string
  // itself is not duplicated.
  EXPECT_EQ(RefCount(text.Guts()), 2);
  IVarDataDictionary* clone = dict()->Clone();
  EXPECT_EQ(RefCount(text.Guts()), 3);
  // Replacing the clone's value drops its reference to the string, so the count is back at 2 here
  // already, and releasing the clone later leaves it there. The original must keep its own entry
  // unchanged.
  clone->Set(VarData("k"), VarData(1.0));
  clone->Set(VarData("new"), VarData(2.0));
  EXPECT_EQ(dict()->GetCount(), 1u);
  EXPECT_EQ(dict()->Get(VarData("k")).Compare(text), 0);
  // Clone() hands its caller a reference of its own, which has to be given back by hand since no
  // VarData holds it.
  clone->Release();
  EXPECT_EQ(RefCount(text.Guts()), 2);
  EXPECT_EQ(value_.Size(), 1u);
  // As a number a dictionary is its count of entries, so one entry gives 1.0, just as the empty
  // one gave 0.0.
  EXPECT_EQ(value_.ToDouble(), 1.0);
}

TEST_F(DictionaryTest, ToTextRendersEveryKind) {
  // Several rows fix results that are easy to change by accident: Empty and UInt64 values leave
  // nothing after the colon, quotes inside strings are not escaped, and the Ansi key precedes the
  // Unicode one even when inserted after it. Numbers get six significant digits, so 1234567.0
  // becomes 1.23457E+6.
  struct Case {
    const char* what;
    VarData dictionary;
    const char* text;
  } cases[] = {
      {"booleans", NewDict({{true, false}}), "{on:off}"},
      {"Empty value", NewDict({{true, VarData()}}), "{on:}"},
      {"UInt64 value", NewDict({{true, VarData(std::uint64_t{7})}}), "{on:}"},
      {"nested", NewDict({{true, NewDict({{false, true}})}}), "{on:{off:on}}"},
      {"strings", NewDict({{VarData("a"), true}, {VarData("b"), VarData("x y")}}),
       "{\"a\":on,\"b\":\"x y\"}"},
      {"unescaped quote", NewDict({{VarData("q"), VarData("say \"hi\"")}}), "{\"q\":\"say \"hi\"\"}"},
      {"Ansi and Unicode keys", NewDict({{VarData(QW("k")), 1.5}, {VarData("k"), 2.5}}),
       "{\"k\":2.5,\"k\":1.5}"},
      {"empty string key", NewDict({{VarData(""), 1.5}}), "{\"\":1.5}"},
      // Numbers as display format 0 writes them: whole ones, signs, exponents.
      {"whole number", NewDict({{VarData("w"), 100000.0}}), "{\"w\":100000}"},
      {"minus zero", NewDict({{VarData("z"), -0.0}}), "{\"z\":-0}"},
      {"exponent", NewDict({{VarData("e"), 1234567.0}}), "{\"e\":1.23457E+6}"},
      {"small number", NewDict({{VarData("s"), -0.000123456}}), "{\"s\":-0.000123456}"},
      {"number key", NewDict({{42.0, VarData("v")}}), "{42:\"v\"}"},
  };
  for (const Case& c : cases) {
    qvd_wchar* text = static_cast<IVarDataDictionary*>(c.dictionary.Guts())->ToText();
    std::string narrow;
    for (const qvd_wchar* p = text; *p != 0; ++p) narrow += static_cast<char>(*p);
    qvd_free(text);
    EXPECT_EQ(narrow, c.text) << c.what;
  }
}

// Strings that are not ASCII and dictionaries without guts are written as
// their conversion to 16-bit text writes them.
TEST_F(DictionaryTest, ToTextWritesWhatTheConversionWrites) {
  const VarData null_dictionary = VarData::Adopt(VarDataType::Dictionary, nullptr);
  const std::vector<VarData> items = {
      VarData("\xE4\xC4"), VarData("x\xC3\xA4y"), VarData("\xFF"), VarData(QW("\u00E4\u20AC")),
      null_dictionary, VarData(1e300), VarData(-kInf), VarData(kNaN), VarData(true)};
  for (const VarData& item : items) {
    VarData converted(item);
    converted.ChangeType(VarDataType::Unicode);
    const qvd_wchar* text = nullptr;
    ASSERT_TRUE(converted.GetText(&text));
    const bool quoted = item.Type() == VarDataType::Ansi || item.Type() == VarDataType::Unicode;
    WideString item_text = text;
    if (quoted) item_text = QW("\"") + item_text + QW("\"");
    const WideString expected = QW("{") + item_text + QW(":") + item_text + QW("}");
    VarData dictionary = VarData::NewDictionary();
    static_cast<IVarDataDictionary*>(dictionary.Guts())->Set(item, item);
    qvd_wchar* rendered = static_cast<IVarDataDictionary*>(dictionary.Guts())->ToText();
    EXPECT_EQ(WideString(rendered), expected) << VarDataTypeName(item.Type());
    qvd_free(rendered);
    // The same key with a number after another entry: the key is widened
    // the same way, and the entry before keeps its comma.
    if (item.Type() != VarDataType::Ansi) continue;
    VarData with_number = VarData::NewDictionary();
    static_cast<IVarDataDictionary*>(with_number.Guts())->Set(VarData(""), 1.0);
    static_cast<IVarDataDictionary*>(with_number.Guts())->Set(item, 2.5);
    rendered = static_cast<IVarDataDictionary*>(with_number.Guts())->ToText();
    EXPECT_EQ(WideString(rendered), QW("{\"\":1,") + item_text + QW(":2.5}"));
    qvd_free(rendered);
  }
}

// A 16-bit string of a module's own that counts the references taken on it.
class CountingText final : public IVarDataUnicode {
 public:
  explicit CountingText(const qvd_wchar* text) : text_(text) {}
  HRESULT QVD_COMCALL QueryInterface(REFIID, void** object) override {
    ++queries;
    *object = this;
    AddRef();
    return S_OK;
  }
  qvd_ulong QVD_COMCALL AddRef() override {
    ++added;
    return static_cast<qvd_ulong>(++count_);
  }
  qvd_ulong QVD_COMCALL Release() override { return static_cast<qvd_ulong>(--count_); }
  long Count() const { return count_; }
  bool ToBool() override { return false; }
  double ToDouble() override { return 0.0; }
  std::int32_t Compare(IVarDataGuts*) override { return 0; }
  const qvd_wchar* GetText() override { return text_.c_str(); }
  std::uint32_t GetLength() override { return static_cast<std::uint32_t>(text_.size()); }

  int queries = 0;
  int added = 0;

 private:
  WideString text_;
  long count_ = 1;  // the test's own
};

// A module's text is read through the interface its QueryInterface gives,
// never by taking its object for one of the library's; the references it
// takes go back. (This object answers every identifier, the library's
// private one too, with itself.)
TEST_F(DictionaryTest, ToTextReadsAModulesTextThroughItsInterface) {
  CountingText text(QW("through the interface"));
  text.AddRef();  // the value's
  dict()->Set(VarData("k"), VarData::Adopt(VarDataType::Unicode, &text));
  text.queries = text.added = 0;
  EXPECT_EQ(Text(), "{\"k\":\"through the interface\"}");
  EXPECT_GE(text.queries, 1);
  EXPECT_EQ(text.Count(), 2) << "every reference taken was given back";
  dict()->Remove(VarData("k"));
  EXPECT_EQ(text.Count(), 1);
}

// A large dictionary is written in several runs walked at once: the text
// is the same as entry by entry, from the size the runs start from, with
// keys the index does not hold and nested dictionaries among them, and with
// too few keys in the index to choose the runs' bounds from.
TEST_F(DictionaryTest, ToTextOfLargeDictionariesIsWrittenInOrder) {
  struct Case {
    const char* what;
    int entries;
    // Zero means no sequence keys and also keeps the remainder below from dividing by zero; 1
    // turns every key into a sequence.
    int sequence_key_every;  // every n-th key a sequence, the rest strings and numbers
  };
  const Case cases[] = {
      {"just at the runs", 8192, 0},
      {"some keys outside the index", 12000, 7},
      {"almost no keys in the index", 8500, 1},
  };
  for (const Case& c : cases) {
    VarData value = VarData::NewDictionary();
    auto* dictionary = static_cast<IVarDataDictionary*>(value.Guts());
    char name[32];
    for (int i = 0; i < c.entries; ++i) {
      // Spreads neighbouring indexes far apart, so keys are not inserted in sorted order: 126
      // gives 997794, and 127 gives 1005713 - 1000003 = 5710. The multiplier shares no factor with
      // the modulus, so no two indexes here give the same number.
      const int scattered = static_cast<int>((static_cast<long long>(i) * 7919) % 1000003);
      // Padding to seven digits makes text order follow numeric order, and the two spellings of
      // the prefix mix upper and lower case among keys that compare without regard to case. Index
      // 127 becomes "Tag0005710".
      std::snprintf(name, sizeof name, "%s%07d", i % 3 == 0 ? "tag" : "Tag", scattered);
      VarData key = i % 5 == 0 ? VarData(static_cast<double>(scattered)) : VarData(name);
      if (c.sequence_key_every != 0 && i % c.sequence_key_every == 0) {
        // Replaces the string or number chosen above. The index itself goes into the sequence, so
        // these keys differ from one another as well.
        key = SequenceOf({VarData(static_cast<double>(i))});
      }
      // Every eleventh value is a nested dictionary, so rendering has to go down a level in the
      // middle of the walk.
      VarData item = i % 11 == 0 ? NewDict({{VarData("n"), VarData(static_cast<double>(i))}})
                                 : VarData(static_cast<double>(i) / 4);
      dictionary->Set(key, item);
    }
    qvd_wchar* text = dictionary->ToText();
    // Stops the test on a null result, since the comparison below would read through the pointer.
    ASSERT_NE(text, nullptr) << c.what;
    // Comparing inside EXPECT_TRUE means that a failure prints the case's name and not two texts
    // of thousands of entries.
    EXPECT_TRUE(WideString(text) == TextEntryByEntry(dictionary)) << c.what;
    qvd_free(text);
  }
}

TEST_F(DictionaryTest, ToTextOfADictionaryThatHoldsItself) {
  dict()->Set(VarData("self"), value_);  // the dictionary holds a reference to itself
  dict()->Set(VarData("x"), VarData(1.5));
  // Meeting itself again, the dictionary is written as {...} instead of being entered, which would
  // never end; the entries after it still follow as usual.
  EXPECT_EQ(Text(), "{\"self\":{...},\"x\":1.5}");
  dict()->Remove(VarData("self"));  // break the cycle so that it can be freed
}

}  // namespace
