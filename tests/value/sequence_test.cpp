/*
 * Checks sequences on two levels: the reference-counted guts object through its own interface, and
 * the element reads and stores that VarData builds on it. Seq makes the values for most of the
 * tests, and SequenceOf reaches the guts beneath one. Sharing cannot be seen from contents alone,
 * so the tests compare guts addresses and reference counts to tell a clone from a change in place.
 * Where a test holds a raw guts pointer with a reference of its own, it has to release it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

// A sequence value of the given elements.
VarData Seq(std::initializer_list<VarData> elements) {
  // Adopt takes over the one reference that the new guts object starts with, so nothing is
  // released here. An empty list still gives a sequence with guts, unlike ChangeType on an Empty
  // value, which leaves the pointer null.
  VarData value = VarData::Adopt(VarDataType::Sequence, NewVectorGuts());
  std::uint32_t i = 0;
  for (const VarData& element : elements) value.SetElement(i++, element);
  return value;
}

// The pointer is borrowed: no reference is added, so it must not be released or outlive the value.
// The cast is unchecked, so the value has to be a sequence with guts.
IVarDataSequence* SequenceOf(const VarData& value) {
  return static_cast<IVarDataSequence*>(value.Guts());
}

// Reduces a comparison to -1, 0 or 1, for results where just the sign matters: 5 gives 1 - 0 = 1,
// and -5 gives 0 - 1 = -1.
int Sign(std::int32_t n) { return (n > 0) - (n < 0); }

TEST(SequenceTest, GetAtAndSetAtGrowWithEmpty) {
  IVarDataSequence* sequence = NewVectorGuts();
  EXPECT_EQ(sequence->GetCount(), 0u);
  EXPECT_EQ(sequence->GetAt(0).Type(), VarDataType::Empty);

  // A store at index 2 makes the count 3, with Empty filling indexes 0 and 1.
  sequence->SetAt(2, VarData(7.0));
  EXPECT_EQ(sequence->GetCount(), 3u);
  EXPECT_EQ(sequence->GetAt(0).Type(), VarDataType::Empty);
  EXPECT_EQ(sequence->GetAt(2).ToDouble(), 7.0);

  sequence->SetAt(5, VarData());  // Empty past the end changes nothing
  EXPECT_EQ(sequence->GetCount(), 3u);
  sequence->SetAt(1, VarData());  // inside, it replaces
  EXPECT_EQ(sequence->GetCount(), 3u);
  VarData void_value;
  void_value.ChangeType(VarDataType::Void);
  sequence->SetAt(5, void_value);  // Void is not Empty
  EXPECT_EQ(sequence->GetCount(), 6u);
  sequence->SetAt(0xFFFFFFFFu, VarData(1.0));  // the count would not fit
  EXPECT_EQ(sequence->GetCount(), 6u);
  sequence->Release();
}

TEST(SequenceTest, CompareIgnoresTrailingEmpty) {
  // A trailing 0.0 is a real element, so the sequence without it orders first, while a trailing
  // Empty counts as absent. In the tags case both elements read as 1, yet Bool orders before
  // Double.
  struct Case {
    const char* what;
    VarData a;
    VarData b;
    int sign;
  } cases[] = {
      {"trailing Empty", Seq({1.0, 2.0}), Seq({1.0, 2.0, VarData()}), 0},
      {"trailing 0.0", Seq({1.0, 2.0}), Seq({1.0, 2.0, 0.0}), -1},
      {"longer", Seq({1.0, 2.0, 3.0}), Seq({1.0, 2.0}), 1},
      {"element", Seq({1.0, 3.0}), Seq({1.0, 2.0}), 1},
      {"tags", Seq({true}), Seq({1.0}), -1},
      {"strings ignore case", Seq({VarData("A")}), Seq({VarData("a")}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Sign(c.a.Compare(c.b)), c.sign) << c.what;
  EXPECT_EQ(Seq({true}).Compare(Seq({1.0})), -1);
}

TEST(SequenceTest, ReadingsFollowTheFirstElement) {
  // Element 0 alone decides, so the 1.0 behind it does not make the sequence true.
  EXPECT_FALSE(Seq({0.0, 1.0}).ToBool());
  EXPECT_TRUE(Seq({1.0, 0.0}).ToBool());
  EXPECT_FALSE(Seq({}).ToBool());
  EXPECT_EQ(Seq({2.5}).ToDouble(), 2.5);
  EXPECT_EQ(Seq({}).ToDouble(), 0.0);
}

TEST(SequenceTest, CloneSharesElementGuts) {
  VarData text("element");
  VarData source = Seq({text, 1.0});
  // One reference is held by text and one by the element in source; the copy in the initializer
  // list is gone by now.
  EXPECT_EQ(RefCount(text.Guts()), 2);
  // The clone is shallow: it has its own list of elements but shares their guts, which adds the
  // third reference.
  IVarDataSequence* clone = SequenceOf(source)->Clone();
  EXPECT_EQ(RefCount(text.Guts()), 3);
  clone->SetAt(1, VarData(9.0));
  EXPECT_EQ(source.GetElement(1).ToDouble(), 1.0);
  clone->Release();
  EXPECT_EQ(RefCount(text.Guts()), 2);
}

TEST(ElementTest, ReadsOutOfSequencesOrRangeAreEmpty) {
  // A scalar has no elements to read, not even at index 0, although SetElement treats its old
  // value as element 0.
  EXPECT_EQ(VarData(2.5).GetElement(0).Type(), VarDataType::Empty);
  EXPECT_EQ(Seq({1.0, 2.0, 3.0}).GetElement(5).Type(), VarDataType::Empty);
  EXPECT_EQ(Seq({1.0}).GetElement(0, 0).Type(), VarDataType::Empty);
  EXPECT_EQ(Seq({Seq({1.0, 2.0})}).GetElement(0, 1).ToDouble(), 2.0);
}

TEST(ElementTest, SetElementTurnsAValueIntoASequence) {
  VarData number(2.5);
  // The old 2.5 moves to element 0 and the text goes to element 1, so the size is 2. With index 0,
  // as below, the new element replaces the old value instead.
  number.SetElement(1, VarData("x"));
  EXPECT_EQ(number.Type(), VarDataType::Sequence);
  EXPECT_EQ(number.Size(), 2u);
  EXPECT_EQ(number.GetElement(0).ToDouble(), 2.5);

  VarData other(2.5);
  other.SetElement(0, VarData("x"));
  EXPECT_EQ(other.Size(), 1u);
  EXPECT_EQ(other.GetElement(0).Compare(VarData("x")), 0);

  VarData empty;
  empty.SetElement(2, VarData(1.0));
  EXPECT_EQ(empty.Size(), 3u);
  EXPECT_EQ(empty.GetElement(0).Type(), VarDataType::Empty);

  VarData nothing;
  // The value becomes a sequence even though storing Empty past the end adds no element.
  nothing.SetElement(0, VarData());
  EXPECT_EQ(nothing.Type(), VarDataType::Sequence);
  EXPECT_EQ(nothing.Size(), 0u);

  // A pointer-less sequence becomes element 0 of the new one.
  VarData bare;
  bare.ChangeType(VarDataType::Sequence);
  EXPECT_EQ(bare.Size(), 0u);
  EXPECT_EQ(bare.GetElement(0).Type(), VarDataType::Empty);
  bare.SetElement(3, VarData(4.0));
  EXPECT_EQ(bare.Size(), 4u);
  EXPECT_EQ(bare.GetElement(0).Type(), VarDataType::Sequence);
  EXPECT_EQ(bare.GetElement(0).Guts(), nullptr);
  EXPECT_EQ(bare.GetElement(3).ToDouble(), 4.0);
}

TEST(ElementTest, AStoreThatCannotBeMadeChangesNothing) {
  // Nothing can be stored at the last index (the count would not fit in 32
  // bits): no level is created, grown or copied.
  constexpr std::uint32_t kLast = 0xFFFFFFFFu;
  VarData number(2.5);
  number.SetElement(kLast, VarData(1.0));
  EXPECT_EQ(number.Type(), VarDataType::Double);
  VarData table;
  table.SetElement(0, 0, VarData(1.0));
  IVarDataGuts* const rows = table.Guts();
  // Row 1000 does not exist, so the column has to be checked before the table grows to 1001 rows.
  // The next two stores fail in an existing row and at the row index itself.
  table.SetElement(1000, kLast, VarData("x"));
  table.SetElement(0, kLast, VarData("x"));
  table.SetElement(kLast, 0, VarData("x"));
  EXPECT_EQ(table.Guts(), rows);
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.GetElement(0).Size(), 1u);
}

TEST(ElementTest, StoresCopyOnWrite) {
  VarData a = Seq({1.0, 2.0});
  VarData b(a);
  // Both values share one guts object until this store, which has to clone it first so that a
  // keeps 1.0.
  b.SetElement(0, VarData(9.0));
  EXPECT_EQ(a.GetElement(0).ToDouble(), 1.0);
  EXPECT_EQ(b.GetElement(0).ToDouble(), 9.0);
  EXPECT_NE(a.Guts(), b.Guts());

  IVarDataGuts* alone = b.Guts();
  b.SetElement(1, VarData(8.0));  // held alone: changed in place
  EXPECT_EQ(b.Guts(), alone);
}

TEST(ElementTest, TwoLevelStores) {
  VarData table;
  table.SetElement(4, 2, VarData(1.0));
  EXPECT_EQ(table.Size(), 5u);
  for (std::uint32_t row = 0; row < 4; ++row) {
    EXPECT_EQ(table.GetElement(row).Type(), VarDataType::Empty) << row;
  }
  EXPECT_EQ(table.GetElement(4).Size(), 3u);
  EXPECT_EQ(table.GetElement(4, 2).ToDouble(), 1.0);

  // A copy of the table keeps its rows and cells.
  VarData copy(table);
  // Both levels are shared here. Cloning the table's sequence leaves row 4 shared with the copy,
  // so the row must be cloned too before its cell changes.
  table.SetElement(4, 0, VarData("changed"));
  EXPECT_EQ(copy.GetElement(4, 0).Type(), VarDataType::Empty);
  EXPECT_EQ(table.GetElement(4, 0).Compare(VarData("changed")), 0);

  // A row shared with another value is cloned; the other keeps the old row.
  VarData row = table.GetElement(4);
  table.SetElement(4, 1, VarData(5.0));
  EXPECT_EQ(row.GetElement(1).Type(), VarDataType::Empty);
  EXPECT_EQ(table.GetElement(4, 1).ToDouble(), 5.0);
}

TEST(ElementTest, TwoLevelStoreOfAnEqualCellChangesNothing) {
  VarData number(2.5);
  // The one-index store of Empty turns a value into a sequence; this form compares the cell first
  // and leaves the number alone.
  number.SetElement(0, 0, VarData());  // cell (0, 0) of a scalar reads Empty
  EXPECT_EQ(number.Type(), VarDataType::Double);

  VarData table;
  table.SetElement(0, 0, VarData("Name"));
  IVarDataGuts* guts = table.Guts();
  // The second holder means that a real write would have to clone, so an unchanged address and a
  // count of 2 prove that the store was skipped.
  VarData copy(table);
  table.SetElement(0, 0, VarData("NAME"));  // equal without regard to case
  EXPECT_EQ(table.Guts(), guts) << "no copy was made";
  EXPECT_EQ(RefCount(guts), 2);
}

TEST(ElementTest, SizeByKind) {
  // Size counts characters without the terminator for texts, elements for sequences and entries
  // for dictionaries; a scalar gives 0.
  EXPECT_EQ(VarData("").Size(), 0u);
  EXPECT_EQ(VarData("abc").Size(), 3u);
  EXPECT_EQ(VarData(QW("abcd")).Size(), 4u);
  EXPECT_EQ(VarData(true).Size(), 0u);
  EXPECT_EQ(Seq({1.0, 2.0}).Size(), 2u);
  VarData dictionary = VarData::NewDictionary();
  auto* entries = static_cast<IVarDataDictionary*>(dictionary.Guts());
  for (double key : {1.0, 2.0, 3.0}) entries->Set(VarData(key), VarData(key));
  EXPECT_EQ(dictionary.Size(), 3u);
}

TEST(ElementTest, ClearReleasesTheSequence) {
  VarData a = Seq({1.0});
  VarData b(a);
  IVarDataGuts* guts = a.Guts();
  a.Clear();
  EXPECT_EQ(a.Type(), VarDataType::Empty);
  // Reading the count is valid because b still keeps the guts alive after a let go.
  EXPECT_EQ(RefCount(guts), 1);
}

TEST(ElementTest, AssigningAnElementOfItsOwnSequence) {
  VarData inner("inner");
  VarData outer = Seq({inner});
  // Leaves the element inside outer as the last holder of the text.
  inner.Clear();
  // The element lives in outer's guts, which the assignment releases.
  VarData element = outer.GetElement(0);
  outer = element;
  EXPECT_EQ(outer.Compare(VarData("inner")), 0);

  // And the same through a cell that holds the only reference to a value.
  IVarDataCell* cell = NewCellGuts(1, 2, VarData("held"));
  VarData value = VarData::Adopt(VarDataType::Cell, cell);
  VarData held;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  cell->GetContents(&first, &second, &held);
  // The assignment drops the last reference to the cell, so the raw cell pointer must not be used
  // after it. The text survives through the reference in held.
  value = held;
  EXPECT_EQ(value.Compare(VarData("held")), 0);
}

TEST(ElementTest, NestedGutsAreReleasedLevelByLevel) {
  VarData dictionary = VarData::NewDictionary();
  IVarDataGuts* guts = dictionary.Guts();
  {
    // The inner scope destroys the sequence, which must give back its reference to the dictionary:
    // 2 falls to 1.
    VarData sequence = Seq({dictionary});
    EXPECT_EQ(RefCount(guts), 2);
  }
  EXPECT_EQ(RefCount(guts), 1) << "another value still holds the dictionary";
}

}  // namespace
