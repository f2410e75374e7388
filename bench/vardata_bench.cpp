// Copy-and-destroy of a string value, beside the standard shared string, on
// 1, 2, 4 and 8 threads: all threads copying one shared value, and each
// thread copying a value of its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "qvdynamic.h"

namespace {

const char kText[] = "Plant1.Temp";  // a typical short tag name

VarData g_sharedValue(kText);
std::shared_ptr<std::string> g_sharedString = std::make_shared<std::string>(kText);

void BM_VarDataAnsiCopyShared(benchmark::State& state) {
  for (auto _ : state) {
    VarData copy(g_sharedValue);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_VarDataAnsiCopyShared)->ThreadRange(1, 8)->UseRealTime();

void BM_SharedPtrStringCopyShared(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_ptr<std::string> copy(g_sharedString);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SharedPtrStringCopyShared)->ThreadRange(1, 8)->UseRealTime();

void BM_VarDataAnsiCopyOwn(benchmark::State& state) {
  VarData own(kText);
  for (auto _ : state) {
    VarData copy(own);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_VarDataAnsiCopyOwn)->ThreadRange(1, 8)->UseRealTime();

void BM_SharedPtrStringCopyOwn(benchmark::State& state) {
  auto own = std::make_shared<std::string>(kText);
  for (auto _ : state) {
    std::shared_ptr<std::string> copy(own);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SharedPtrStringCopyOwn)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
