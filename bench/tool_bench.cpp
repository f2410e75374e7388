// The vardata tool's JSON form of message tables: a table of one row with N
// columns written back as JSON (what `vardata check --json` does) and read
// from its text. Both should grow linearly with N.
#include <benchmark/benchmark.h>

#include <string>

#include "json_input.h"
#include "qvdynamic.h"
#include "table_json.h"

namespace {

std::string WideRowText(std::int64_t columns) {
  std::string text = R"({"name": "Wide", "rows": [{)";
  for (std::int64_t c = 0; c < columns; ++c) {
    if (c != 0) text += ", ";
    text += "\"c" + std::to_string(c) + "\": " + std::to_string(c);
  }
  return text + "}]}";
}

void BM_TableJsonWideRow(benchmark::State& state) {
  const auto tables = vardata::ReadTables(vardata::ParseJson("wide.json", WideRowText(state.range(0))));
  for (auto _ : state) {
    vardata::Json json = vardata::TableJson(tables.front().table);
    benchmark::DoNotOptimize(json);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TableJsonWideRow)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void BM_ReadTablesWideRow(benchmark::State& state) {
  const std::string text = WideRowText(state.range(0));
  for (auto _ : state) {
    auto tables = vardata::ReadTables(vardata::ParseJson("wide.json", text));
    benchmark::DoNotOptimize(tables);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadTablesWideRow)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace
