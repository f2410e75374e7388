// Containers seen from inside: how often sequences are cloned, what a
// failed allocation leaves behind, and that nothing outlives its holders.
#include <gtest/gtest.h>

#include <string>

#include "guts/vector_guts.h"
#include "qvdynamic.h"
#include "internal/live_guts_test.h"
#include "runtime/alloc.h"
#include "test_support.h"

namespace {

using ContainersInternalTest = LiveGutsTest;

// Once the rows exist, storing a cell of a table held alone (a new row, a
// row growing, a cell written over) clones nothing and changes no reference
// count; a copy of the table or of a row is left as it was.
TEST_F(ContainersInternalTest, BuildingATableClonesNoRow) {
  const long clones_before = qvd::SequenceCloneCount();
  VarData table;
  table.SetElement(0, 0, VarData(1.0));
  const long changes_before = qvd::t_countChanges;
  for (std::uint32_t row = 0; row < 1000; ++row) {
    for (std::uint32_t column = 0; column < 20; ++column) {
      table.SetElement(row, column, VarData(static_cast<double>(row * 20 + column + 1)));
    }
  }
  table.SetElement(999, 19, VarData(-20000.0));
  table.SetElement(999, 19, VarData(20000.0));
  EXPECT_EQ(qvd::t_countChanges, changes_before);
  EXPECT_EQ(qvd::SequenceCloneCount(), clones_before);
  EXPECT_EQ(table.Size(), 1000u);
  EXPECT_EQ(table.GetElement(999, 19).ToDouble(), 20000.0);

  // A copy of the table makes the next store clone the table and the row.
  VarData copy(table);
  table.SetElement(3, 4, VarData(-1.0));
  EXPECT_EQ(qvd::SequenceCloneCount(), clones_before + 2);
  EXPECT_EQ(copy.GetElement(3, 4).ToDouble(), 65.0);
  // And a new row of a shared table is added to a clone of the rows.
  VarData second(table);
  table.SetElement(1002, 1, VarData(7.0));
  EXPECT_EQ(second.Size(), 1000u);
  EXPECT_EQ(table.Size(), 1003u);
  EXPECT_EQ(table.GetElement(1001).Type(), VarDataType::Empty);
  EXPECT_EQ(table.GetElement(1002).Size(), 2u);
  EXPECT_EQ(table.GetElement(1002, 1).ToDouble(), 7.0);
  // A row held by another value is cloned before its cell changes.
  VarData row = table.GetElement(5);
  table.SetElement(5, 0, VarData(-5.0));
  EXPECT_EQ(row.GetElement(0).ToDouble(), 101.0);
  EXPECT_EQ(table.GetElement(5, 0).ToDouble(), -5.0);
}

TEST_F(ContainersInternalTest, FailedAllocationsLeaveValuesAsTheyWere) {
  // No sequence can be made: the scalar stays a scalar.
  VarData number(2.5);
  qvd::FailAllocationAfter(1);
  number.SetElement(3, VarData(1.0));
  EXPECT_EQ(number.Type(), VarDataType::Double);
  EXPECT_EQ(number.ToDouble(), 2.5);

  // The element array cannot grow: the sequence keeps its elements.
  VarData sequence;
  sequence.SetElement(0, VarData(1.0));
  qvd::FailAllocationAfter(1);
  sequence.SetElement(100, VarData(2.0));
  EXPECT_EQ(sequence.Size(), 1u);
  EXPECT_EQ(sequence.GetElement(0).ToDouble(), 1.0);

  // A shared sequence cannot be cloned: neither holder changes.
  VarData shared(sequence);
  qvd::FailAllocationAfter(1);
  sequence.SetElement(0, VarData(9.0));
  EXPECT_EQ(sequence.Guts(), shared.Guts());
  EXPECT_EQ(shared.GetElement(0).ToDouble(), 1.0);

  // Clone answers null when its element array cannot be had.
  auto* guts = static_cast<IVarDataSequence*>(sequence.Guts());
  qvd::FailAllocationAfter(2);
  EXPECT_EQ(guts->Clone(), nullptr);

  qvd::FailAllocationAfter(1);
  EXPECT_EQ(NewVectorGuts(), nullptr);
  qvd::FailAllocationAfter(1);
  EXPECT_EQ(NewVarDataDictionary(), nullptr);
  qvd::FailAllocationAfter(1);
  VarData dictionary = VarData::NewDictionary();
  EXPECT_EQ(dictionary.Type(), VarDataType::Dictionary);
  EXPECT_EQ(dictionary.Guts(), nullptr);
  EXPECT_EQ(dictionary.Size(), 0u);
  qvd::FailAllocationAfter(1);
  EXPECT_EQ(NewRawGuts("ab", 2), nullptr);
  VarData held("x");
  qvd::FailAllocationAfter(1);
  EXPECT_EQ(NewCellGuts(1, 2, held), nullptr);
}

// The whole contents of a value, nested sequences included, as text.
std::string Describe(const VarData& value) {
  std::string text = std::to_string(TagNumber(value.Type()));
  if (value.Type() != VarDataType::Sequence || value.Guts() == nullptr) {
    const char* ansi = nullptr;
    if (value.GetText(&ansi)) return text + "'" + ansi + "'";
    return text + ":" + std::to_string(value.ToDouble());
  }
  text += "[";
  for (std::uint32_t i = 0; i < value.Size(); ++i) text += Describe(value.GetElement(i)) + ",";
  return text + "]";
}

TEST_F(ContainersInternalTest, EachStoreIsAllOrNothingWhicheverAllocationFails) {
  const VarData x("x");
  const struct {
    const char* name;
    VarData (*make)();
    bool keep_a_copy;  // another value shares the target's guts
    void (*store)(VarData& target, const VarData& x);
  } cases[] = {
      {"scalar, one level past the end", [] { return VarData(2.5); }, false,
       [](VarData& t, const VarData& v) { t.SetElement(3, v); }},
      {"Empty, one level", [] { return VarData(); }, false,
       [](VarData& t, const VarData& v) { t.SetElement(2, v); }},
      {"sequence growing in place", [] { VarData s; s.SetElement(0, VarData(1.0)); return s; },
       false, [](VarData& t, const VarData& v) { t.SetElement(100, v); }},
      {"shared sequence", [] { VarData s; s.SetElement(1, VarData(2.0)); return s; }, true,
       [](VarData& t, const VarData& v) { t.SetElement(5, v); }},
      {"two levels, new row past the end",
       [] { VarData t; t.SetElement(0, 0, VarData(1.0)); return t; }, false,
       [](VarData& t, const VarData& v) { t.SetElement(1000, 5, v); }},
      {"two levels, row growing in place",
       [] { VarData t; t.SetElement(0, 0, VarData(1.0)); return t; }, false,
       [](VarData& t, const VarData& v) { t.SetElement(0, 50, v); }},
      {"two levels, shared table",
       [] { VarData t; t.SetElement(1, 1, VarData(1.0)); return t; }, true,
       [](VarData& t, const VarData& v) { t.SetElement(1, 3, v); }},
      {"two levels on a scalar", [] { return VarData(2.5); }, false,
       [](VarData& t, const VarData& v) { t.SetElement(1, 0, v); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What the store gives when nothing fails.
    VarData expected = c.make();
    c.store(expected, x);
    bool failed_once = false;
    for (unsigned n = 1; n <= 8; ++n) {
      SCOPED_TRACE(n);
      const long live = qvd::LiveGutsCount();
      {
        VarData target = c.make();
        const VarData copy = c.keep_a_copy ? target : VarData();
        const std::string before = Describe(target);
        IVarDataGuts* const guts_before = target.Guts();
        qvd::FailAllocationAfter(n);
        c.store(target, x);
        qvd::FailAllocationAfter(0);
        const std::string after = Describe(target);
        if (after != Describe(expected)) {
          failed_once = true;
          EXPECT_EQ(after, before) << "a failed store left the value as it was";
          EXPECT_EQ(target.Guts(), guts_before);
        }
        if (c.keep_a_copy) {
          EXPECT_EQ(Describe(copy), before);
        }
      }
      EXPECT_EQ(qvd::LiveGutsCount(), live) << "nothing made by a failed store outlives it";
    }
    EXPECT_TRUE(failed_once) << "the store allocates";
  }
}

TEST_F(ContainersInternalTest, CopyingAContainerAddsOneReferenceAndCopiesNothing) {
  VarData sequence;
  sequence.SetElement(9, VarData("last"));
  VarData dictionary = VarData::NewDictionary();
  static_cast<IVarDataDictionary*>(dictionary.Guts())->Set(VarData("k"), VarData("v"));
  for (const VarData* value : {&sequence, &dictionary}) {
    const long made = qvd::MadeGutsCount();
    const long refs = RefCount(value->Guts());
    VarData copy(*value);
    EXPECT_EQ(RefCount(value->Guts()), refs + 1);
    EXPECT_EQ(copy.Guts(), value->Guts());
    EXPECT_EQ(qvd::MadeGutsCount(), made) << "the contents were not copied";
  }
}

TEST_F(ContainersInternalTest, NestedContainersAreAllReleased) {
  VarData outer;
  {
    VarData dictionary = VarData::NewDictionary();
    auto* entries = static_cast<IVarDataDictionary*>(dictionary.Guts());
    entries->Set(VarData("row"), VarData("text"));
    VarData cell = VarData::Adopt(VarDataType::Cell, NewCellGuts(1, 2, dictionary));
    outer.SetElement(0, 1, cell);
    outer.SetElement(1, VarData::Adopt(VarDataType::Raw, NewRawGuts("xyz", 3)));
  }
  EXPECT_GT(qvd::LiveGutsCount(), live_before_);
  outer.Clear();  // the fixture checks that everything went
}

}  // namespace
