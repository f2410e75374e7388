// Comparisons seen from inside: the dictionary's key order is a strict weak
// order for keys of every shape, and values whose sub-values are shared
// compare without walking every path to them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "internal/live_guts_test.h"
#include "qvdynamic.h"
#include "test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using CompareInternalTest = LiveGutsTest;

VarData Of(VarDataType type) {
  VarData value;
  value.ChangeType(type);
  return value;
}

int Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

TEST_F(CompareInternalTest, KeyOrderIsAStrictWeakOrder) {
  // Keys of every shape, NaNs and infinities at every depth, and pairs that
  // Compare alone orders inconsistently (a trailing Void element).
  const std::vector<VarData> keys = {
      VarData(), Of(VarDataType::Void), VarData(false), VarData(kNaN), VarData(-kNaN),
      VarData(-kInf), VarData(0.0), VarData(-0.0), VarData(kInf), VarData(std::uint64_t{7}),
      VarData("a"), VarData("A"), VarData(""), CellOf(VarData(kNaN)), CellOf(VarData(kNaN)),
      CellOf(VarData(1.0)), CellOf(CellOf(VarData(kNaN))),
      SequenceOf({VarData(1.0)}), SequenceOf({VarData(1.0), VarData()}),
      SequenceOf({VarData(1.0), Of(VarDataType::Void)}), SequenceOf({VarData(kNaN)}),
      SequenceOf({VarData(kNaN), VarData(2.0)}), SequenceOf({CellOf(VarData(kNaN))}),
      NewDict({{VarData("x"), VarData(kNaN)}}), NewDict({{VarData("x"), VarData(kNaN)}}),
      NewDict({{VarData(kNaN), VarData(1.0)}}), NewDict({{VarData("x"), VarData(1.0)}}),
      NewDict({{VarData("x"), SequenceOf({VarData(kNaN)})}}), VarData::NewDictionary(),
      Of(VarDataType::Sequence), Of(VarDataType::Cell)};
  const std::size_t n = keys.size();
  std::vector<std::vector<int>> order(n, std::vector<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) order[i][j] = Sign(qvd::CompareKeys(keys[i], keys[j]));
  }
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(order[i][i], 0) << "irreflexive: key " << i;
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_EQ(order[i][j], -order[j][i]) << "antisymmetric: keys " << i << ", " << j;
      for (std::size_t k = 0; k < n; ++k) {
        if (order[i][j] <= 0 && order[j][k] <= 0) {
          // Both "before" and "the same key" are transitive, and so is
          // their mixture.
          EXPECT_LE(order[i][k], 0) << "transitive: keys " << i << ", " << j << ", " << k;
          if (order[i][j] < 0 || order[j][k] < 0) {
            EXPECT_LT(order[i][k], 0);
          }
        }
      }
    }
  }
}

// `levels` containers, the elements (or values) 0 and 1 of each being one
// and the same container of the level below: `levels` guts objects, and
// 2^levels paths from the top to the bottom.
enum class Shape { Sequences, Dictionaries, CellsAndSequences };

VarData SharedLevels(Shape shape, std::uint32_t levels, double bottom) {
  VarData value(bottom);
  for (std::uint32_t level = 0; level < levels; ++level) {
    switch (shape) {
      case Shape::Sequences:
        value = SequenceOf({value, value});
        break;
      case Shape::Dictionaries:
        value = NewDict({{VarData("a"), value}, {VarData("b"), value}});
        break;
      case Shape::CellsAndSequences:
        value = level % 2 == 0 ? SequenceOf({value, value}) : CellOf(value);
        break;
    }
  }
  return value;
}

TEST_F(CompareInternalTest, SharedSubValuesAreComparedOncePerPair) {
  // At 60 levels a walk of every path would not end in this universe's
  // lifetime; each pair is compared once.
  constexpr std::uint32_t kLevels = 60;
  for (Shape shape : {Shape::Sequences, Shape::Dictionaries, Shape::CellsAndSequences}) {
    SCOPED_TRACE(static_cast<int>(shape));
    const VarData a = SharedLevels(shape, kLevels, 1.0);
    const VarData b = SharedLevels(shape, kLevels, 1.0);  // equal, built apart
    const VarData c = SharedLevels(shape, kLevels, 2.0);
    EXPECT_EQ(a.Compare(VarData(a)), 0);
    EXPECT_EQ(a.Compare(b), 0);
    EXPECT_EQ(Sign(a.Compare(c)), -1);
    EXPECT_EQ(Sign(c.Compare(a)), 1);
    // The same in the dictionary's key order, as keys.
    EXPECT_EQ(qvd::CompareKeys(a, b), 0);
    EXPECT_EQ(Sign(qvd::CompareKeys(a, c)), -1);
    VarData holder = VarData::NewDictionary();
    auto* d = static_cast<IVarDataDictionary*>(holder.Guts());
    d->Set(a, VarData(1.0));
    d->Set(b, VarData(2.0));
    d->Set(c, VarData(3.0));
    EXPECT_EQ(d->GetCount(), 2u);
    EXPECT_EQ(d->Get(a).ToDouble(), 2.0);
  }
}

TEST_F(CompareInternalTest, ContainersHoldingNanEqualThemselves) {
  const VarData values[] = {SequenceOf({VarData(kNaN)}), CellOf(VarData(kNaN)),
                            NewDict({{VarData("x"), VarData(kNaN)}})};
  for (const VarData& value : values) {
    SCOPED_TRACE(TagNumber(value.Type()));
    EXPECT_EQ(value.Compare(VarData(value)), 0);
    EXPECT_EQ(value.Guts()->Compare(value.Guts()), 0);
    // One level down, too: the outer walk meets the same object twice.
    const VarData outer = SequenceOf({value});
    const VarData other = SequenceOf({value});
    EXPECT_EQ(outer.Compare(other), 0);
  }
}

TEST_F(CompareInternalTest, StoringACellThatAlreadyHoldsTheValueEndsAtOnce) {
  // The two-level store compares the present cell with the value first.
  const VarData shared = SharedLevels(Shape::Sequences, 60, 1.0);
  VarData table;
  table.SetElement(0, 0, shared);
  IVarDataGuts* const row = table.GetElement(0).Guts();
  table.SetElement(0, 0, shared);
  table.SetElement(0, 0, SharedLevels(Shape::Sequences, 60, 1.0));
  EXPECT_EQ(table.GetElement(0).Guts(), row) << "an equal cell stores nothing";
  EXPECT_EQ(table.GetElement(0, 0).Guts(), shared.Guts());
}

}  // namespace
