// Format checks beside a hand-written check of the same tags on the same
// table (the strongest of the hand-written forms measured: one walk over the
// header row beats looking each field up with ColumnIndex); a 1000 x 20 table built by SetCell and then checked, beside the
// same cells in a std::vector of rows with a std::map of column names; and
// SIMapFind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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
  if (!VDTCheckFormat(name, &table)) {
    state.SkipWithError("VDTCheckFormat rejects the table");
    VDTUnregisterTessaryFormats();
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(VDTCheckFormat(name, &table));
  state.SetItemsProcessed(state.iterations());
  VDTUnregisterTessaryFormats();
}

// ASCII letters without regard to case, as the format registry compares
// names.
bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// What a module would write by hand for exactly one format: its field names
// made once, and per check the table's name compared in place, each field's
// column found once and the type tag of its cell in data row 0 compared with
// the one the format wants.
struct HandFormat {
  const char* name;
  std::vector<std::pair<AString, VarDataType>> fields;
};

HandFormat MakeHandFormat(const char* name, const std::vector<Field>& fields) {
  HandFormat format{name, {}};
  for (const Field& field : fields) format.fields.emplace_back(AString(field.name), field.sample.Type());
  return format;
}

// Walks the header row once, matching each column name against the
// format's fields, then compares the tags of data row 0's cells.
bool HandCheckTable(const HandFormat& format, const VarDataTable& table) {
  const VarData header = table.rows.GetElement(0);
  const VarData name = header.GetElement(0);
  const char* text = nullptr;
  if (name.Type() != VarDataType::Ansi || !name.GetText(&text) ||
      !SameNameIgnoringCase(text, format.name)) {
    return false;
  }
  std::uint32_t cells[32];  // each field's cell in a row, 0 while not found
  const std::size_t fields = format.fields.size();
  for (std::size_t f = 0; f < fields; ++f) cells[f] = 0;
  std::size_t found = 0;
  const std::uint32_t columns = header.Size();
  for (std::uint32_t cell = 1; cell < columns && found < fields; ++cell) {
    const VarData column = header.GetElement(cell);
    const char* column_name = nullptr;
    if (!column.GetText(&column_name)) continue;
    for (std::size_t f = 0; f < fields; ++f) {
      if (cells[f] == 0 && SameNameIgnoringCase(column_name, format.fields[f].first.c_str())) {
        cells[f] = cell;
        ++found;
        break;
      }
    }
  }
  if (found < fields) return false;
  const VarData row = table.rows.GetElement(1);
  for (std::size_t f = 0; f < fields; ++f) {
    if (row.GetElement(cells[f]).Type() != format.fields[f].second) return false;
  }
  return true;
}

void HandCheck(benchmark::State& state, const char* name, const std::vector<Field>& fields) {
  const VarDataTable table = Build(name, fields);
  const HandFormat format = MakeHandFormat(name, fields);
  if (format.fields.size() > 32 || !HandCheckTable(format, table)) {
    state.SkipWithError("the hand-written check rejects the table");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(HandCheckTable(format, table));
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

std::vector<std::string> ColumnNames20() {
  std::vector<std::string> names;
  for (int c = 0; c < 20; ++c) names.push_back("Column" + std::to_string(c));
  return names;
}

// 1000 data rows of 20 named columns, cell by cell; the check looks at the
// registered template's sample row, as a module checks what it built.
void BM_VarDataTableSetCell1000x20(benchmark::State& state) {
  const std::vector<std::string> names = ColumnNames20();
  std::vector<AString> columns;
  for (const std::string& name : names) columns.emplace_back(name.c_str());
  for (auto _ : state) {
    VarDataTable table;
    table.SetName("Grid");
    for (std::int32_t row = 0; row < 1000; ++row) {
      for (std::int32_t c = 0; c < 20; ++c) table.SetCell(row, columns[c], VarData(1.0 * c));
    }
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_VarDataTableSetCell1000x20)->Unit(benchmark::kMillisecond);

void BM_StdTableSetCell1000x20(benchmark::State& state) {
  const std::vector<std::string> names = ColumnNames20();
  for (auto _ : state) {
    std::map<std::string, int> index;
    std::vector<std::vector<double>> rows;
    for (int row = 0; row < 1000; ++row) {
      for (int c = 0; c < 20; ++c) {
        auto found = index.try_emplace(names[c], static_cast<int>(index.size())).first;
        if (rows.size() <= static_cast<std::size_t>(row)) rows.resize(row + 1);
        auto& cells = rows[row];
        if (cells.size() <= static_cast<std::size_t>(found->second)) cells.resize(found->second + 1);
        cells[found->second] = 1.0 * c;
      }
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_StdTableSetCell1000x20)->Unit(benchmark::kMillisecond);

void BM_VDTCheckFormat1000x20(benchmark::State& state) {
  const std::vector<std::string> names = ColumnNames20();
  VarDataTable format;
  format.SetName("Grid");
  for (std::int32_t c = 0; c < 20; ++c) format.SetCell(0, names[c].c_str(), VarData(1.0));
  VDTAddFormat(&format, 0);
  VarDataTable table;
  table.SetName("Grid");
  for (std::int32_t row = 0; row < 1000; ++row) {
    for (std::int32_t c = 0; c < 20; ++c) table.SetCell(row, names[c].c_str(), VarData(1.0 * c));
  }
  for (auto _ : state) benchmark::DoNotOptimize(VDTCheckFormat("Grid", &table));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VDTCheckFormat1000x20);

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
