// Heap memory per dictionary entry, beside std::map with a strcasecmp
// comparator and a std::unordered_map keyed by case-folded strings, on the
// same string keys with number values.
//
// Two measures, each the growth over building one container of N entries
// from nothing (its keys made inside the measure, so that each container
// pays for its own copy of the key text):
// - heap_per_entry: the bytes in use by malloc (glibc's mallinfo2, blocks
//   and mapped chunks, so with malloc's own headers and rounding), for the
//   library and the peers alike; the library allocates through malloc.
// - new_per_entry: the bytes asked of the global operator new, counted by
//   the replacement below; only the standard containers go through it.
// Each benchmark builds once (one iteration): the figures are counts, not
// times.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "qvdynamic.h"

// ---------------------------------------------------------------------------
// A counting operator new that leaves the blocks as malloc makes them (no
// header of its own, so that the heap measure stays that of the plain
// containers): it counts the bytes asked for, and the standard containers
// give the same count back through sized delete. An unsized delete is only
// counted; a measure during which one happened is reported as an error.

namespace {
std::atomic<long long> g_newLive{0};
std::atomic<long long> g_unsizedDeletes{0};

void* CountedNew(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  g_newLive.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
  return block;
}

void SizedDelete(void* pointer, std::size_t size) noexcept {
  if (pointer == nullptr) return;
  g_newLive.fetch_sub(static_cast<long long>(size), std::memory_order_relaxed);
  std::free(pointer);
}

void UnsizedDelete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  g_unsizedDeletes.fetch_add(1, std::memory_order_relaxed);
  std::free(pointer);
}
}  // namespace

void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
void operator delete(void* pointer) noexcept { UnsizedDelete(pointer); }
void operator delete[](void* pointer) noexcept { UnsizedDelete(pointer); }
void operator delete(void* pointer, std::size_t size) noexcept { SizedDelete(pointer, size); }
void operator delete[](void* pointer, std::size_t size) noexcept { SizedDelete(pointer, size); }

namespace {

// The bytes malloc has handed out and not had back, over all arenas.
long long HeapInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
#else
  return 0;
#endif
}

// The same keys as the dictionary benchmarks: scattered, tag-like names of
// about 19 characters (past the short-string buffer of std::string).
std::vector<std::string> Keys(std::size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  char buffer[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "Plant%03zu.Tag%07zu", (i * 7919) % 1000,
                  (i * 104729) % 10000019);
    keys.emplace_back(buffer);
  }
  return keys;
}

struct StrcasecmpLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

std::string Folded(const std::string& key) {
  std::string folded(key);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Runs `build` (which returns the container) once and reports the growth of
// both measures per entry while the container lives.
template <class Build>
void Measure(benchmark::State& state, Build build, bool through_new) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> keys = Keys(count);
  for (auto _ : state) {
    const long long heap_before = HeapInUse();
    const long long new_before = g_newLive.load(std::memory_order_relaxed);
    const long long unsized_before = g_unsizedDeletes.load(std::memory_order_relaxed);
    auto container = build(keys);
    const long long heap_after = HeapInUse();
    const long long new_after = g_newLive.load(std::memory_order_relaxed);
    const long long unsized_after = g_unsizedDeletes.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(container);
    if (through_new && unsized_after != unsized_before) {
      state.SkipWithError("an unsized delete during the measure: the operator new count is off");
      break;
    }
    state.counters["entries"] = static_cast<double>(count);
    state.counters["heap_per_entry"] =
        static_cast<double>(heap_after - heap_before) / static_cast<double>(count);
    if (through_new) {
      state.counters["new_per_entry"] =
          static_cast<double>(new_after - new_before) / static_cast<double>(count);
    }
  }
}

void BM_EntryMemoryDictionary(benchmark::State& state) {
  // The key folding of the current locale (a table of 128 KiB) is made once
  // per process, for the first string key of any dictionary, and shared by
  // all of them: made here first, so that the figures are the entries' own.
  {
    VarData first = VarData::NewDictionary();
    static_cast<IVarDataDictionary*>(first.Guts())->Set(VarData("first"), VarData(1.0));
  }
  Measure(
      state,
      [](const std::vector<std::string>& keys) {
        VarData value = VarData::NewDictionary();
        auto* dictionary = static_cast<IVarDataDictionary*>(value.Guts());
        for (std::size_t i = 0; i < keys.size(); ++i) {
          dictionary->Set(VarData(keys[i].c_str()), VarData(static_cast<double>(i)));
        }
        return value;
      },
      false);
}

void BM_EntryMemoryStdMap(benchmark::State& state) {
  Measure(
      state,
      [](const std::vector<std::string>& keys) {
        std::map<std::string, double, StrcasecmpLess> map;
        for (std::size_t i = 0; i < keys.size(); ++i) map[keys[i]] = static_cast<double>(i);
        return map;
      },
      true);
}

void BM_EntryMemoryFoldedMap(benchmark::State& state) {
  Measure(
      state,
      [](const std::vector<std::string>& keys) {
        std::unordered_map<std::string, double> map;
        for (std::size_t i = 0; i < keys.size(); ++i) map[Folded(keys[i])] = static_cast<double>(i);
        return map;
      },
      true);
}

BENCHMARK(BM_EntryMemoryDictionary)->Arg(1000)->Arg(100000)->Iterations(1);
BENCHMARK(BM_EntryMemoryStdMap)->Arg(1000)->Arg(100000)->Iterations(1);
BENCHMARK(BM_EntryMemoryFoldedMap)->Arg(1000)->Arg(100000)->Iterations(1);

}  // namespace
