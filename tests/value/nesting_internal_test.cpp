// Values nested far deeper than any message: destroyed without exhausting
// the stack, compared and rendered to the stated depth.
#include <gtest/gtest.h>

#include <string>

#include "qvdynamic.h"
#include "runtime/alloc.h"
#include "test_support.h"

namespace {

constexpr std::uint32_t kDeep = 100000;

enum class Nesting { Sequences, Dictionaries, Cells, Mixed };

IVarDataDictionary* DictionaryOf(const VarData& value) {
  IVarDataDictionary* dictionary = nullptr;
  EXPECT_EQ(value.Guts()->QueryInterface(IID_IVarDataDictionary,
                                         reinterpret_cast<void**>(&dictionary)),
            S_OK);
  dictionary->Release();  // the value keeps its reference
  return dictionary;
}

// One container holding `inner`.
VarData Wrap(Nesting nesting, std::uint32_t level, VarData inner) {
  if (nesting == Nesting::Mixed) nesting = static_cast<Nesting>(level % 3);
  switch (nesting) {
    case Nesting::Sequences: {
      VarData outer;
      outer.SetElement(0, static_cast<VarData&&>(inner));
      return outer;
    }
    case Nesting::Dictionaries: {
      VarData outer = VarData::NewDictionary();
      DictionaryOf(outer)->Set(VarData("k"), inner);
      return outer;
    }
    default:
      return VarData::Adopt(VarDataType::Cell, NewCellGuts(1, 2, inner));
  }
}

// `levels` containers around the number 1.
VarData Nested(Nesting nesting, std::uint32_t levels) {
  VarData value(1.0);
  for (std::uint32_t level = 0; level < levels; ++level) {
    value = Wrap(nesting, level, static_cast<VarData&&>(value));
  }
  return value;
}

class NestingTest : public testing::Test {
 protected:
  void SetUp() override { live_before_ = qvd::LiveGutsCount(); }
  void TearDown() override {
    EXPECT_EQ(qvd::LiveGutsCount(), live_before_) << "every guts object made was destroyed";
  }
  long live_before_ = 0;
};

TEST_F(NestingTest, ValuesNestedDeeplyAreDestroyed) {
  const struct {
    Nesting nesting;
    long guts_per_level;  // a dictionary level also holds its key's string
  } cases[] = {{Nesting::Sequences, 1}, {Nesting::Dictionaries, 2}, {Nesting::Cells, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.nesting));
    VarData deep = Nested(c.nesting, kDeep);
    EXPECT_EQ(qvd::LiveGutsCount(), live_before_ + c.guts_per_level * long{kDeep});
    VarData copy(deep);
    deep.Clear();
    EXPECT_GT(qvd::LiveGutsCount(), live_before_);
    copy.Clear();  // the last holder destroys all levels
    EXPECT_EQ(qvd::LiveGutsCount(), live_before_);
  }
  // Mixed levels, dropped by assignment over the value.
  VarData mixed = Nested(Nesting::Mixed, kDeep);
  mixed = VarData(2.0);
  EXPECT_EQ(qvd::LiveGutsCount(), live_before_);
}

// `levels` sequences and cells taking turns around `inner`.
VarData SequencesAndCells(std::uint32_t levels, VarData inner) {
  for (std::uint32_t level = 0; level < levels; ++level) {
    inner = Wrap(level % 2 == 0 ? Nesting::Sequences : Nesting::Cells, level,
                 static_cast<VarData&&>(inner));
  }
  return inner;
}

TEST_F(NestingTest, ReadingsFollowFirstElementsAndCellsToTheStatedDepth) {
  // kMaxNestingDepth containers around 2.5 are followed; one more, or far
  // more, and the value reads as Empty, without recursion.
  const struct {
    std::uint32_t levels;
    bool flag;
    double number;
  } cases[] = {{1, true, 2.5},
               {kMaxNestingDepth, true, 2.5},
               {kMaxNestingDepth + 1, false, 0.0},
               {5 * kDeep, false, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    const VarData value = SequencesAndCells(c.levels, VarData(2.5));
    EXPECT_EQ(value.ToBool(), c.flag);
    EXPECT_EQ(value.ToDouble(), c.number);
  }
  VarData empty_inside;
  empty_inside.ChangeType(VarDataType::Sequence);  // a sequence without elements
  VarData outer;
  outer.SetElement(0, Wrap(Nesting::Cells, 0, empty_inside));
  EXPECT_FALSE(outer.ToBool());
  EXPECT_EQ(outer.ToDouble(), 0.0);
}

TEST_F(NestingTest, ASequenceThatHoldsItselfReadsAsEmpty) {
  // Through the interface a sequence can hold itself, directly or through a
  // cell; its readings end at the stated depth.
  for (bool through_cell : {false, true}) {
    SCOPED_TRACE(through_cell);
    VarData value(2.5);
    value.SetElement(1, VarData(1.0));
    IVarDataSequence* sequence = nullptr;
    ASSERT_EQ(value.Guts()->QueryInterface(IID_IVarDataSequence,
                                           reinterpret_cast<void**>(&sequence)),
              S_OK);
    sequence->SetAt(0, through_cell ? Wrap(Nesting::Cells, 0, value) : value);
    EXPECT_FALSE(value.ToBool());
    EXPECT_EQ(value.ToDouble(), 0.0);
    EXPECT_EQ(value.Compare(VarData(value)), 0);
    sequence->SetAt(0, VarData());  // breaks the cycle, so that it is freed
    sequence->Release();
  }
}

TEST_F(NestingTest, CompareFollowsContainersToTheStatedDepth) {
  for (Nesting nesting : {Nesting::Sequences, Nesting::Dictionaries, Nesting::Cells}) {
    SCOPED_TRACE(static_cast<int>(nesting));
    // Within the depth two values built apart compare by their contents.
    const VarData a = Nested(nesting, kMaxNestingDepth);
    const VarData b = Nested(nesting, kMaxNestingDepth);
    EXPECT_EQ(a.Compare(b), 0);
    // One level more, and the innermost containers order by address:
    // different, and the same order both ways round.
    const VarData c = Nested(nesting, kMaxNestingDepth + 1);
    const VarData d = Nested(nesting, kMaxNestingDepth + 1);
    const std::int32_t cd = c.Compare(d);
    EXPECT_NE(cd, 0);
    EXPECT_EQ(cd < 0, d.Compare(c) > 0);
    EXPECT_EQ(c.Compare(VarData(c)), 0) << "a copy shares the guts at every level";
    // Far deeper values compare in bounded stack.
    const VarData deep = Nested(nesting, kDeep);
    EXPECT_EQ(deep.Compare(VarData(deep)), 0);
    EXPECT_NE(deep.Compare(c), 0);
  }
}

TEST_F(NestingTest, DeepSequencesAreDictionaryKeys) {
  VarData dictionary = VarData::NewDictionary();
  IVarDataDictionary* entries = DictionaryOf(dictionary);
  const VarData a = Nested(Nesting::Sequences, kDeep);
  const VarData b = Nested(Nesting::Sequences, kDeep);
  entries->Set(a, VarData(1.0));
  entries->Set(b, VarData(2.0));
  entries->Set(a, VarData(3.0));
  EXPECT_EQ(entries->GetCount(), 2u);
  EXPECT_EQ(entries->Get(a).ToDouble(), 3.0);
  EXPECT_EQ(entries->Get(b).ToDouble(), 2.0);
}

// The text of `levels` dictionaries, each holding the next under "k".
std::string ExpectedText(std::uint32_t rendered, const std::string& innermost) {
  std::string text;
  for (std::uint32_t i = 0; i < rendered; ++i) text += "{\"k\":";
  text += innermost;
  for (std::uint32_t i = 0; i < rendered; ++i) text += "}";
  return text;
}

std::string TextOf(const VarData& dictionary) {
  qvd_wchar* text = DictionaryOf(dictionary)->ToText();
  std::string narrow;
  for (const qvd_wchar* c = text; *c != 0; ++c) narrow.push_back(static_cast<char>(*c));
  qvd_free(text);
  return narrow;
}

TEST_F(NestingTest, ToTextRendersDictionariesToTheStatedDepth) {
  // kMaxNestingDepth dictionaries, the innermost holding 1: all rendered.
  EXPECT_EQ(TextOf(Nested(Nesting::Dictionaries, kMaxNestingDepth)),
            ExpectedText(kMaxNestingDepth - 1, "{\"k\":1}"));
  // One more: the innermost is written as {...}.
  EXPECT_EQ(TextOf(Nested(Nesting::Dictionaries, kMaxNestingDepth + 1)),
            ExpectedText(kMaxNestingDepth, "{...}"));
  EXPECT_EQ(TextOf(Nested(Nesting::Dictionaries, kDeep)), ExpectedText(kMaxNestingDepth, "{...}"));
  // The conversion to a string takes the same text.
  VarData deep = Nested(Nesting::Dictionaries, kDeep);
  deep.ChangeType(VarDataType::Unicode);
  EXPECT_EQ(deep.Size(), ExpectedText(kMaxNestingDepth, "{...}").size());
}

}  // namespace
