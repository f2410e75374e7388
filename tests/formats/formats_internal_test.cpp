// A format check shares the template and copies no cell contents; it
// allocates nothing, changes no reference count (the table's name included), and its
// walk row by row reports the failure that a walk field by field meets first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "guts/guts_object.h"
#include "guts/vector_guts.h"
#include "qvdynamic.h"
#include "runtime/alloc.h"
#include "runtime/module.h"
#include "test_support.h"
#include "text/case_fold.h"

namespace {

TEST(FormatsInternalTest, CheckCopiesNoCellsAndLeavesCountsAsTheyWere) {
  VDTRegisterTessaryFormats();
  VarDataTable table;
  table.SetName("Archive");
  const VarData traces(QW("Plant1.Temp"));
  table.SetCell(0, "Traces", traces);
  table.SetCell(0, "Destination", VarData(QW("backup")));
  table.SetCell(0, "StartTime", VarData(std::uint64_t{1}));
  table.SetCell(0, "EndTime", VarData(std::uint64_t{2}));
  table.SetCell(0, "Destructive", VarData(true));
  table.SetCell(0, "MaxPages", VarData(3.0));

  const long rows_refs = RefCount(table.rows.Guts());
  const long cell_refs = RefCount(traces.Guts());
  const long made = qvd::MadeGutsCount();
  const long changes = qvd::t_countChanges;
  EXPECT_EQ(VDTCheckFormat("Archive", &table), 1);
  EXPECT_EQ(qvd::t_countChanges, changes) << "a passing check changes no reference count";
  EXPECT_EQ(qvd::MadeGutsCount(), made) << "no guts object, so no cell, was made";
  EXPECT_EQ(RefCount(table.rows.Guts()), rows_refs);
  EXPECT_EQ(RefCount(traces.Guts()), cell_refs);
  VDTUnregisterTessaryFormats();
}

// Adding columns to a wide table copies no sequence that only the table
// holds: the rows, the header row and the data row keep their guts. What is
// shared is copied once, as copy-on-write copies it, and the other holder
// keeps its own.
TEST(FormatsInternalTest, AddingAColumnCopiesOnlyWhatIsShared) {
  VarDataTable table;
  table.SetName("Wide");
  std::vector<AString> names;
  for (int c = 0; c < 300; ++c) names.push_back(AString(("Column" + std::to_string(c)).c_str()));
  table.SetCell(0, names[0], VarData(0.0));
  const IVarDataGuts* rows = table.rows.Guts();
  const IVarDataGuts* header = table.rows.GetElement(0).Guts();
  const IVarDataGuts* line = table.rows.GetElement(1).Guts();
  const long clones = qvd::SequenceCloneCount();
  // Odd columns by SetCell with a cell, even ones by AddColumn alone.
  for (int c = 1; c < 300; ++c) {
    if (c % 2 == 0) {
      ASSERT_EQ(table.AddColumn(names[c]), c);
    } else {
      table.SetCell(0, names[c], VarData(1.0 * c));
      ASSERT_EQ(table.ColumnIndex(names[c]), c);
    }
  }
  EXPECT_EQ(qvd::SequenceCloneCount(), clones) << "a sequence only the table holds was copied";
  EXPECT_EQ(table.rows.Guts(), rows);
  EXPECT_EQ(table.rows.GetElement(0).Guts(), header);
  EXPECT_EQ(table.rows.GetElement(1).Guts(), line);
  EXPECT_EQ(table.rows.GetElement(0).Size(), 301u);
  EXPECT_EQ(table.GetCell(0, 299).ToDouble(), 299.0);
  EXPECT_EQ(table.GetCell(0, 298).Type(), VarDataType::Empty);

  // A copy of the table shares everything: a new column with a cell copies
  // the rows, the header row and that data row, once each.
  const VarDataTable copy(table);
  table.SetCell(0, "Shared", VarData(5.0));
  EXPECT_EQ(qvd::SequenceCloneCount(), clones + 3);
  EXPECT_EQ(copy.rows.Guts(), rows);
  EXPECT_EQ(copy.rows.GetElement(0).Size(), 301u);
  EXPECT_EQ(copy.ColumnIndex("Shared"), -1);
  EXPECT_EQ(table.ColumnIndex("Shared"), 300);

  // A header row held elsewhere is copied alone.
  const VarData held = table.rows.GetElement(0);
  const IVarDataGuts* own_rows = table.rows.Guts();
  EXPECT_EQ(table.AddColumn("Held"), 301);
  EXPECT_EQ(qvd::SequenceCloneCount(), clones + 4);
  EXPECT_EQ(table.rows.Guts(), own_rows);
  EXPECT_EQ(held.Size(), 302u);
  EXPECT_EQ(table.rows.GetElement(0).Size(), 303u);
}

TEST(FormatsInternalTest, UnloadReleasesRegisteredFormats) {
  VDTRegisterTessaryFormats();
  VarDataTable custom;
  custom.SetName("Custom");
  custom.SetCell(0, "Text", VarData(QW("held by the registry")));
  VDTAddFormat(&custom, 0);
  const long live_with_formats = qvd::LiveGutsCount();
  // Unloading with formats registered releases them; the module comes back
  // empty.
  qvd::ModuleUnload();
  EXPECT_LT(qvd::LiveGutsCount(), live_with_formats);
  qvd::ModuleLoad();
  EXPECT_TRUE(RegisteredFormats().empty());
}

// A 16-bit string of the test's own that counts the references taken on it.
class CountingText final : public IVarDataUnicode {
 public:
  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (std::memcmp(&iid, &IID_IUnknown, sizeof iid) == 0 ||
        std::memcmp(&iid, &IID_IVarDataGuts, sizeof iid) == 0 ||
        std::memcmp(&iid, &IID_IVarDataUnicode, sizeof iid) == 0) {
      *object = static_cast<IVarDataUnicode*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  qvd_ulong QVD_COMCALL AddRef() override {
    ++addRefs;
    return static_cast<qvd_ulong>(++refs);
  }
  qvd_ulong QVD_COMCALL Release() override { return static_cast<qvd_ulong>(--refs); }
  bool ToBool() override { return false; }
  double ToDouble() override { return 0.0; }
  std::int32_t Compare(IVarDataGuts* other) override { return other == this ? 0 : 1; }
  const qvd_wchar* GetText() override { return text; }
  std::uint32_t GetLength() override { return 4; }

  long refs = 1;     // the test's own reference
  long addRefs = 0;  // references taken since it was made
  const qvd_wchar text[5] = {'t', 'e', 'x', 't', 0};
};

TEST(FormatsInternalTest, PassingCheckAllocatesNothingAndTakesNoReferenceOnCells) {
  VDTRegisterTessaryFormats();
  CountingText traces, destination;
  {
    VarDataTable table;
    table.SetName("Archive");
    traces.AddRef();
    table.SetCell(0, "Traces", VarData::Adopt(VarDataType::Unicode, &traces));
    destination.AddRef();
    table.SetCell(0, "Destination", VarData::Adopt(VarDataType::Unicode, &destination));
    table.SetCell(0, "StartTime", VarData(std::uint64_t{1}));
    table.SetCell(0, "EndTime", VarData(std::uint64_t{2}));
    table.SetCell(0, "Destructive", VarData(true));
    table.SetCell(0, "MaxPages", VarData(3.0));
    const long rows_refs = RefCount(table.rows.Guts());
    const long row_refs = RefCount(table.rows.GetElement(1).Guts());
    const long live = qvd::LiveGutsCount();
    const long taken = traces.addRefs + destination.addRefs;

    // The next allocation fails: after a check that made none it is still
    // pending.
    qvd::FailAllocationAfter(1);
    const std::uint8_t result = VDTCheckFormat("Archive", &table);
    void* block = qvd_malloc(1);
    qvd::FailAllocationAfter(0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(block, nullptr) << "the check allocated";
    qvd_free(block);
    EXPECT_EQ(traces.addRefs + destination.addRefs, taken) << "a cell was copied";
    EXPECT_EQ(traces.refs, 2);
    EXPECT_EQ(RefCount(table.rows.Guts()), rows_refs);
    EXPECT_EQ(RefCount(table.rows.GetElement(1).Guts()), row_refs);
    EXPECT_EQ(qvd::LiveGutsCount(), live);
  }
  EXPECT_EQ(traces.refs, 1);
  EXPECT_EQ(destination.refs, 1);
  VDTUnregisterTessaryFormats();
}

// Templates of several sample rows and tables with failures in several
// places: the verdict names the lowest failing field and, for it, the lowest
// failing row, also when a later field fails in an earlier row, and a field
// missing from the table counts only when no earlier field fails.
TEST(FormatsInternalTest, RowByRowWalkReportsTheFirstFailureInFieldOrder) {
  VDTRegisterTessaryFormats();
  VarDataTable format;
  format.SetName("Grid");
  for (std::int32_t row = 0; row < 4; ++row) {
    format.SetCell(row, "A", VarData(1.0));
    format.SetCell(row, "B", VarData(true));
    format.SetCell(row, "C", row == 1 ? VarData() : VarData(std::uint64_t{1}));  // row 1: any
  }
  VDTAddFormat(&format, 0);
  // A table of `rows` rows with the fields of `fields` (a subset of "ABC"),
  // each of the type the format wants, then `spoil`.
  const auto build = [](const char* fields, std::int32_t rows,
                        const std::function<void(VarDataTable&)>& spoil) {
    VarDataTable table;
    table.SetName("Grid");
    for (std::int32_t row = 0; row < rows; ++row) {
      if (std::strchr(fields, 'A') != nullptr) table.SetCell(row, "A", VarData(2.0));
      if (std::strchr(fields, 'B') != nullptr) table.SetCell(row, "B", VarData(false));
      if (std::strchr(fields, 'C') != nullptr) table.SetCell(row, "C", VarData(std::uint64_t{7}));
    }
    spoil(table);
    return table;
  };
  const auto none = [](VarDataTable&) {};
  struct Case {
    const char* what;
    VarDataTable table;
    std::uint32_t failure;
    const char* field;
    std::int32_t row;
  } cases[] = {
      {"passes", build("ABC", 4, none), VDT_PASSED, "", -1},
      {"a later field in an earlier row",
       build("ABC", 4, [](VarDataTable& t) {
         t.SetCell(0, "C", VarData(1.0));
         t.SetCell(2, "B", VarData(1.0));
       }),
       VDT_TYPE_DIFFERS, "B", 2},
      {"one field in two rows",
       build("ABC", 4, [](VarDataTable& t) {
         t.SetCell(3, "A", VarData(true));
         t.SetCell(1, "A", VarData(true));
       }),
       VDT_TYPE_DIFFERS, "A", 1},
      {"an Empty sample accepts any cell",
       build("ABC", 4, [](VarDataTable& t) { t.SetCell(1, "C", VarData("x")); }), VDT_PASSED,
       "", -1},
      {"a failing field before a missing one",
       build("AC", 4, [](VarDataTable& t) { t.SetCell(3, "A", VarData("x")); }),
       VDT_TYPE_DIFFERS, "A", 3},
      {"a missing field before a failing one",
       build("BC", 4, [](VarDataTable& t) { t.SetCell(0, "C", VarData("x")); }),
       VDT_COLUMN_MISSING, "A", -1},
      {"missing rows fail the first field",
       build("ABC", 2, [](VarDataTable& t) { t.SetCell(1, "B", VarData(2.0)); }),
       VDT_TYPE_DIFFERS, "A", 2},
  };
  for (const Case& c : cases) {
    VDTVerdict verdict;
    EXPECT_EQ(VDTDiagnoseFormat("Grid", &c.table, &verdict, nullptr, 0),
              c.failure == VDT_PASSED ? 1 : 0)
        << c.what;
    EXPECT_EQ(verdict.failure, c.failure) << c.what;
    EXPECT_STREQ(verdict.field, c.field) << c.what;
    EXPECT_EQ(verdict.row, c.row) << c.what;
  }

  // More fields than a check takes at a time.
  VarDataTable wide;
  wide.SetName("Wide");
  // Appended, not added: GCC 12 warns falsely about operator+ on strings.
  const auto field_name = [](int f) {
    std::string name("F");
    name.append(std::to_string(f));
    return name;
  };
  for (int f = 0; f < 70; ++f) wide.SetCell(0, field_name(f).c_str(), VarData(1.0));
  VDTAddFormat(&wide, 0);
  const auto wide_table = [&](int missing, int wrong) {
    VarDataTable table;
    table.SetName("Wide");
    for (int f = 0; f < 70; ++f) {
      if (f != missing) table.SetCell(0, field_name(f).c_str(), f == wrong ? VarData(true) : VarData(2.0));
    }
    return table;
  };
  const struct {
    int missing, wrong;
    std::uint32_t failure;
    int field;
  } wide_cases[] = {{-1, -1, VDT_PASSED, -1},
                    {66, 40, VDT_TYPE_DIFFERS, 40},
                    {40, 66, VDT_COLUMN_MISSING, 40},
                    {50, 10, VDT_TYPE_DIFFERS, 10},
                    {10, 50, VDT_COLUMN_MISSING, 10}};
  for (const auto& c : wide_cases) {
    const VarDataTable table = wide_table(c.missing, c.wrong);
    VDTVerdict verdict;
    VDTDiagnoseFormat("Wide", &table, &verdict, nullptr, 0);
    EXPECT_EQ(verdict.failure, c.failure) << c.missing << " " << c.wrong;
    EXPECT_EQ(std::string(verdict.field), c.field < 0 ? "" : field_name(c.field));
  }
  VDTUnregisterTessaryFormats();
}

TEST(FormatsInternalTest, RegistrationOutOfMemoryAddsNoneAndIsRetried) {
  {
    qvd::CaseFold fold;  // the locale's table, made before failures start
    ASSERT_NE(fold.Table(), nullptr);
  }
  qvd::FailAllocationAfter(20);
  VDTRegisterTessaryFormats();
  qvd::FailAllocationAfter(0);
  EXPECT_TRUE(RegisteredFormats().empty()) << "all of them or none";
  VDTRegisterTessaryFormats();  // counted above 0, but the formats are missing
  EXPECT_EQ(RegisteredFormats().size(), 21u);
  VDTUnregisterTessaryFormats();
  EXPECT_EQ(RegisteredFormats().size(), 21u) << "still counted once";
  VDTUnregisterTessaryFormats();
  EXPECT_TRUE(RegisteredFormats().empty());
}

}  // namespace
