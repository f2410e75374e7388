// Format checks beside a hand-written check of the same tags on the same
// table, and SIMapFind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvdynamic.h"

namespace {

#if defined(_WIN32)
const qvd_wchar kText[] = L"Plant1.Temp";
#else
const qvd_wchar kText[] = u"Plant1.Temp";
#endif

struct Field {
  const char* name;
  VarData sample;
};

const std::vector<Field>& ArchiveFields() {
  static const std::vector<Field> fields = {
      {"Traces", VarData(kText)},      {"Destination", VarData(kText)},
      {"StartTime", std::uint64_t{1}}, {"EndTime", std::uint64_t{2}},
      {"Destructive", VarData(true)},  {"MaxPages", VarData(3.0)}};
  return fields;
}

const std::vector<Field>& AlarmFields() {
  static const std::vector<Field> fields = {
      {"StartTime", std::uint64_t{1}}, {"EndTime", std::uint64_t{2}},
      {"Destructive", VarData(false)}, {"DestinationMachine", VarData(kText)},
      {"DestinationPath", VarData(kText)}, {"Flags", std::uint64_t{3}},
      {"MinPri", VarData(1.0)},        {"MaxPri", VarData(9.0)},
      {"User", VarData(kText)},        {"AckUser", VarData(kText)},
      {"AckComment", VarData(kText)},  {"Process", VarData(kText)},
      {"TagName", VarData(kText)},     {"Area", VarData(kText)},
      {"Description", VarData(kText)}};
  return fields;
}

VarDataTable Build(const char* name, const std::vector<Field>& fields) {
  VarDataTable table;
  table.SetName(name);
  for (const Field& field : fields) table.SetCell(0, field.name, field.sample);
  return table;
}

void CheckFormat(benchmark::State& state, const char* name, const std::vector<Field>& fields) {
  VDTRegisterTessaryFormats();
  const VarDataTable table = Build(name, fields);
  for (auto _ : state) benchmark::DoNotOptimize(VDTCheckFormat(name, &table));
  state.SetItemsProcessed(state.iterations());
  VDTUnregisterTessaryFormats();
}

// What a module would write by hand: look each field up and compare the tag
// of its cell in data row 0.
void HandCheck(benchmark::State& state, const char* name, const std::vector<Field>& fields) {
  const VarDataTable table = Build(name, fields);
  std::vector<std::pair<AString, VarDataType>> wanted;
  for (const Field& field : fields) wanted.emplace_back(AString(field.name), field.sample.Type());
  for (auto _ : state) {
    bool ok = table.GetName() == AString(name);
    for (const auto& [field, type] : wanted) {
      const std::int32_t column = table.ColumnIndex(field);
      ok = ok && column >= 0 && table.GetCell(0, column).Type() == type;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_VDTCheckFormatArchive(benchmark::State& state) { CheckFormat(state, "Archive", ArchiveFields()); }
void BM_HandCheckArchive(benchmark::State& state) { HandCheck(state, "Archive", ArchiveFields()); }
void BM_VDTCheckFormatArchiveAlarms(benchmark::State& state) {
  CheckFormat(state, "ArchiveAlarms", AlarmFields());
}
void BM_HandCheckArchiveAlarms(benchmark::State& state) {
  HandCheck(state, "ArchiveAlarms", AlarmFields());
}
BENCHMARK(BM_VDTCheckFormatArchive);
BENCHMARK(BM_HandCheckArchive);
BENCHMARK(BM_VDTCheckFormatArchiveAlarms);
BENCHMARK(BM_HandCheckArchiveAlarms);

void BM_SIMapFind(benchmark::State& state) {
  SIMapHandle map = SIMapCreate();
  std::vector<AString> keys;
  char name[32];
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    std::snprintf(name, sizeof name, "Column%05lld", static_cast<long long>(i * 7919 % 100000));
    keys.emplace_back(name);
    SIMapInsert(map, &keys.back(), static_cast<std::int32_t>(i));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SIMapFind(map, &keys[i]));
    if (++i == keys.size()) i = 0;
  }
  SIMapDestroy(map);
}
BENCHMARK(BM_SIMapFind)->Arg(10)->Arg(1000);

}  // namespace
