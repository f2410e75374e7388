// The vardata tool's JSON form of message tables: a table of one row with N
// columns written back as JSON (what `vardata check --json` does) and read
// from its text. Both should grow linearly with N.
//
// And the peak memory of `vardata check` (without --json) on a file of
// 100,000 "Archive" tables (about 24 MB): the tool's reading, each table
// checked as it is read and then dropped, against reading the whole file
// into one tree first. Each measurement runs in a child process, whose peak
// resident size the parent takes from wait4, less that of a child that does
// nothing (the image inherited from the benchmark process).
//
// And the peak memory of the tool itself, `vardata check` and `vardata
// check --json` run as programs, on that file and on a file of one table of
// 60,000 rows (about 14 MB): the whole peak of the program, against the
// size of its input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__unix__)
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#if defined(__unix__)

// A temporary file holding a text, written once; its path ("" when it
// could not be written) and size. Removed at the end.
struct TextFile {
  std::string path;
  std::size_t size = 0;

  explicit TextFile(const std::string& text) {
    char name[] = "/tmp/tool_bench_XXXXXX";
    const int descriptor = mkstemp(name);
    if (descriptor == -1) return;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
      close(descriptor);
      return;
    }
    if (std::fwrite(text.data(), 1, text.size(), file) == text.size()) {
      path = name;
      size = text.size();
    }
    std::fclose(file);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// The data row of an "Archive" request.
constexpr const char* kArchiveRow =
    R"({"Traces": "Plant1.Temp;Plant1.Flow", )"
    R"("Destination": {"Unicode": "D:/Archives/Plant1"}, )"
    R"("StartTime": {"UInt64": 3218918400000000000}, )"
    R"("EndTime": {"UInt64": 3218983200000000000}, "Destructive": false, "MaxPages": 250})";

// `count` copies of `item` as the elements of a JSON array, one a line.
std::string Lines(const std::string& item, int count) {
  std::string text = "[\n";
  for (int i = 0; i < count; ++i) {
    text += item;
    text += i + 1 == count ? "\n]" : ",\n";
  }
  return text;
}

constexpr int kArchiveTables = 100000;

// A file of `kArchiveTables` "Archive" requests as `vardata check` reads
// them.
const TextFile& Archives() {
  static const TextFile file(
      Lines(std::string(R"({"name": "Archive", "rows": [)") + kArchiveRow + "]}",
            kArchiveTables) +
      "\n");
  return file;
}

// A file of one "Archive" table of `kBigTableRows` rows.
constexpr int kBigTableRows = 60000;

const TextFile& BigTable() {
  static const TextFile file(R"({"name": "Archive", "rows": )" +
                             Lines(kArchiveRow, kBigTableRows) + "}\n");
  return file;
}

// Runs `work` in a child process; its peak resident size in bytes, or -1.
template <class Work>
long long ChildPeakBytes(const Work& work) {
  malloc_trim(0);  // so that the child does not reuse what the parent freed
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  if (child == -1) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return static_cast<long long>(usage.ru_maxrss) * 1024;  // ru_maxrss counts KiB
}

// Checks every table of the file; whole: reads the whole file into one tree
// and all its tables first.
bool CheckArchives(bool whole) {
  VDTRegisterTessaryFormats();
  std::size_t passed = 0;
  const auto check = [&passed](const vardata::NamedTable& named) {
    const AString name = named.table.GetName();
    passed += VDTCheckFormat(name.c_str(), &named.table);
  };
  try {
    if (whole) {
      const auto tables = vardata::ReadTables(
          vardata::ReadJsonFile(Archives().path, std::uint64_t{1} << 30));
      for (const vardata::NamedTable& named : tables) check(named);
    } else {
      vardata::ReadTableFile(Archives().path, std::uint64_t{1} << 30,
                             [&](vardata::NamedTable&& named) { check(named); });
    }
  } catch (const std::exception&) {
    return false;
  }
  return passed == kArchiveTables;
}

// state.range(0): 1 reads the whole file first (the former reading), 0 is
// the tool's reading.
void BM_CheckFileMemory(benchmark::State& state) {
  const bool whole = state.range(0) != 0;
  if (Archives().path.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  const long long baseline = ChildPeakBytes([] { return true; });
  long long peak = 0;
  for (auto _ : state) {
    const long long bytes = ChildPeakBytes([whole] { return CheckArchives(whole); });
    if (bytes < 0 || baseline < 0) {
      state.SkipWithError("the child process failed");
      return;
    }
    peak = bytes > peak ? bytes : peak;
  }
  const double input = static_cast<double>(Archives().size);
  const double used = static_cast<double>(peak - baseline);
  state.counters["input_MB"] = input / 1e6;
  state.counters["peak_MB"] = used / 1e6;
  state.counters["peak_per_input"] = used / input;
  state.SetLabel(whole ? "whole file first" : "table by table");
}
BENCHMARK(BM_CheckFileMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

// The peak resident size of `vardata check [--json] FILE`, its output sent
// to /dev/null; -1 when it cannot be run or does not give a verdict.
long long ToolPeakBytes(const std::string& path, bool json) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null != -1) dup2(null, 1);
    const char* tool = VARDATA_TOOL;
    if (json) {
      execl(tool, "vardata", "check", "--json", "--max-input-size", "1073741824", path.c_str(),
            static_cast<char*>(nullptr));
    } else {
      execl(tool, "vardata", "check", "--max-input-size", "1073741824", path.c_str(),
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  if (child == -1) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) > 1) {
    return -1;
  }
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// state.range(0): 0 the file of tables, 1 the file of one table;
// state.range(1): 1 with --json.
void BM_ToolCheckMemory(benchmark::State& state) {
  const bool one_table = state.range(0) != 0;
  const bool json = state.range(1) != 0;
  const std::string& path = one_table ? BigTable().path : Archives().path;
  const std::size_t size = one_table ? BigTable().size : Archives().size;
  if (path.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  long long peak = 0;
  for (auto _ : state) {
    const long long bytes = ToolPeakBytes(path, json);
    if (bytes < 0) {
      state.SkipWithError("the tool failed");
      return;
    }
    peak = bytes > peak ? bytes : peak;
  }
  state.counters["input_MB"] = static_cast<double>(size) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_per_input"] = static_cast<double>(peak) / static_cast<double>(size);
  state.SetLabel(std::string(one_table ? "one table" : "100000 tables") +
                 (json ? ", --json" : ""));
}
BENCHMARK(BM_ToolCheckMemory)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

#endif

}  // namespace
