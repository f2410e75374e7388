// A format check shares the template and copies no cell contents.
#include <gtest/gtest.h>

#include "qvdynamic.h"
#include "runtime/alloc.h"
#include "runtime/module.h"
#include "test_support.h"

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
  EXPECT_EQ(VDTCheckFormat("Archive", &table), 1);
  EXPECT_EQ(qvd::MadeGutsCount(), made) << "no guts object, so no cell, was made";
  EXPECT_EQ(RefCount(table.rows.Guts()), rows_refs);
  EXPECT_EQ(RefCount(traces.Guts()), cell_refs);
  VDTUnregisterTessaryFormats();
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

}  // namespace
