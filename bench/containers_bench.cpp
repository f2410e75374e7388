// Dictionaries against std::map with a strcasecmp comparator, a
// std::unordered_map keyed by case-folded strings, Qt's
// QMap<QString, QVariant> and a nlohmann::json object (the last two where
// they were found), on the same keys; the dictionary's text against
// nlohmann's dump of the same content; building a table cell by cell, and
// copying containers.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#if QVD_PEER_QT
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>
#endif
#if QVD_PEER_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#include "qvdynamic.h"

namespace {

// The C library's own case-insensitive comparison (the current C locale's
// folding, byte by byte).
struct StrcasecmpLess {
  // Only a negative result counts as less, so keys that differ just in case are equivalent and
  // share one map entry. strcasecmp stops at the first NUL byte; the keys made by Keys contain
  // none.
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};
using PeerMap = std::map<std::string, double, StrcasecmpLess>;

// Keys folded once to small letters through a table of the C locale's
// tolower, into a buffer that is reused, so that a lookup allocates nothing;
// the map hashes the folded key with std::hash.
class Folder {
 public:
  // The loop covers 0 to 255, the range of unsigned char that tolower accepts. The folding is
  // fixed here, so a later change of locale does not reach an existing Folder.
  Folder() {
    for (int c = 0; c < 256; ++c) table_[c] = static_cast<char>(std::tolower(c));
  }
  // The result refers to folded_ and is overwritten by the next call on the same Folder, so a
  // caller has to use or copy it before folding another key.
  const std::string& operator()(const std::string& key) {
    folded_.resize(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
      // Where char is signed, a byte above 127 would be a negative index without the cast to
      // unsigned char.
      folded_[i] = table_[static_cast<unsigned char>(key[i])];
    }
    return folded_;
  }

 private:
  char table_[256];
  std::string folded_;
};
using FoldedMap = std::unordered_map<std::string, double>;

// The Folder is local, so its 256-entry table is filled again on every call. In BM_FoldedMapSet
// that is timed: about a quarter of a tolower call per key at 1000 keys, next to nothing at
// 100000.
FoldedMap FilledFoldedMap(const std::vector<std::string>& keys) {
  Folder fold;
  FoldedMap map;
  // When operator[] inserts, it copies the folded text into the map, so reusing the Folder's
  // buffer for the next key does not disturb the stored ones.
  for (std::size_t i = 0; i < keys.size(); ++i) map[fold(keys[i])] = static_cast<double>(i);
  return map;
}

// Keys are a pure function of the index, so the containers get the same keys in the same order.
// For i = 1 the result is "Plant919.Tag0104729". 104729 and 10000019 share no factor, so the Tag
// numbers do not repeat for counts up to 10000019, and a filled container has exactly count
// entries.
std::vector<std::string> Keys(std::size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  // The longest text is 20 characters (three digits after Plant, at most eight after Tag), which
  // leaves room for the terminator.
  char buffer[32];
  for (std::size_t i = 0; i < count; ++i) {
    // Scattered, tag-like names of about 16 characters.
    std::snprintf(buffer, sizeof buffer, "Plant%03zu.Tag%07zu", (i * 7919) % 1000, (i * 104729) % 10000019);
    keys.emplace_back(buffer);
  }
  return keys;
}

// Converts the keys before the timed loops start, so the dictionary benchmarks do not pay for
// making a VarData from a C string on every operation.
std::vector<VarData> KeyValues(const std::vector<std::string>& keys) {
  std::vector<VarData> values;
  values.reserve(keys.size());
  for (const std::string& key : keys) values.emplace_back(key.c_str());
  return values;
}

// The cast is unchecked: the value has to hold a dictionary, as those from VarData::NewDictionary
// do here.
IVarDataDictionary* Dict(const VarData& value) {
  return static_cast<IVarDataDictionary*>(value.Guts());
}

// Stores each key's index as a double, as the peers' fill loops do. The interface pointer is
// fetched again for every Set, so that small cost is part of the measured insertion.
VarData FilledDictionary(const std::vector<VarData>& keys) {
  VarData value = VarData::NewDictionary();
  for (std::size_t i = 0; i < keys.size(); ++i) Dict(value)->Set(keys[i], VarData(static_cast<double>(i)));
  return value;
}

// One iteration builds a whole dictionary from empty and destroys it at the end of the loop body,
// both inside the timing. Multiplying the iterations by the argument turns the rate into entries
// per second.
void BM_DictionarySet(benchmark::State& state) {
  const auto keys = KeyValues(Keys(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    VarData value = FilledDictionary(keys);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictionarySet)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_StdMapSet(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    PeerMap map;
    // An insertion copies the key string into the map's node, so the peer pays for its own key
    // text too.
    for (std::size_t i = 0; i < keys.size(); ++i) map[keys[i]] = static_cast<double>(i);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapSet)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The dictionary is filled once outside the timing, and each iteration looks up one key that is
// present. Misses are not measured.
void BM_DictionaryGet(benchmark::State& state) {
  const auto keys = KeyValues(Keys(static_cast<std::size_t>(state.range(0))));
  VarData value = FilledDictionary(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Dict(value)->Get(keys[i]));
    // Wraps by comparison, which spares the timed loop a division: with 1000 keys the index runs
    // from 0 to 999 and then starts again. It relies on the key list not being empty.
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictionaryGet)->Arg(1000)->Arg(100000);

void BM_StdMapGet(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  PeerMap map;
  for (std::size_t i = 0; i < keys.size(); ++i) map[keys[i]] = static_cast<double>(i);
  std::size_t i = 0;
  for (auto _ : state) {
    // Unlike operator[], at() does not insert. It would throw for a missing key, but the map was
    // filled from this same list.
    benchmark::DoNotOptimize(map.at(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMapGet)->Arg(1000)->Arg(100000);

void BM_DictionaryFind(benchmark::State& state) {
  const auto keys = KeyValues(Keys(static_cast<std::size_t>(state.range(0))));
  VarData value = FilledDictionary(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    // The iterator is used without a check, which relies on the key being present.
    IVarDataIterator* it = Dict(value)->Find(keys[i]);
    benchmark::DoNotOptimize(it->ConstValue());
    // Find hands over an iterator that the caller must give back with Destroy. The release is
    // inside the loop, so the figure covers the iterator's whole life and not only the search.
    it->Destroy();
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictionaryFind)->Arg(1000)->Arg(100000);

void BM_StdMapFind(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  PeerMap map;
  for (std::size_t i = 0; i < keys.size(); ++i) map[keys[i]] = static_cast<double>(i);
  std::size_t i = 0;
  for (auto _ : state) {
    // The result is dereferenced without comparing it to end(), which is valid only because the
    // lookups use the keys the map was filled from.
    auto it = map.find(keys[i]);
    benchmark::DoNotOptimize(it->second);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMapFind)->Arg(1000)->Arg(100000);

void BM_FoldedMapSet(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    FoldedMap map = FilledFoldedMap(keys);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FoldedMapSet)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FoldedMapGet(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  const FoldedMap map = FilledFoldedMap(keys);
  Folder fold;
  std::size_t i = 0;
  for (auto _ : state) {
    // Folding is timed along with hashing and the lookup, because a caller with keys in mixed case
    // would have to do it each time. The reused buffer keeps allocation out of the loop.
    benchmark::DoNotOptimize(map.at(fold(keys[i])));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FoldedMapGet)->Arg(1000)->Arg(100000);

void BM_FoldedMapFind(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  const FoldedMap map = FilledFoldedMap(keys);
  Folder fold;
  std::size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(fold(keys[i]));
    benchmark::DoNotOptimize(it->second);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FoldedMapFind)->Arg(1000)->Arg(100000);

#if QVD_PEER_QT
using QtMap = QMap<QString, QVariant>;

// The conversion to QString happens before the timing. The generated keys are plain ASCII, so
// fromLatin1 keeps them unchanged.
std::vector<QString> QtKeys(std::size_t count) {
  std::vector<QString> keys;
  for (const std::string& key : Keys(count)) keys.push_back(QString::fromLatin1(key.c_str()));
  return keys;
}

// QMap orders QString keys with regard to case, so this peer does no folding, unlike the
// dictionary and the strcasecmp map.
QtMap FilledQtMap(const std::vector<QString>& keys) {
  QtMap map;
  for (std::size_t i = 0; i < keys.size(); ++i) map.insert(keys[i], QVariant(static_cast<double>(i)));
  return map;
}

void BM_QMapSet(benchmark::State& state) {
  const auto keys = QtKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    QtMap map = FilledQtMap(keys);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QMapSet)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_QMapGet(benchmark::State& state) {
  const auto keys = QtKeys(static_cast<std::size_t>(state.range(0)));
  const QtMap map = FilledQtMap(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    // On a const QMap, operator[] returns the value by copy and does not insert, so the time
    // includes copying a QVariant.
    benchmark::DoNotOptimize(map[keys[i]]);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QMapGet)->Arg(1000)->Arg(100000);

void BM_QMapFind(benchmark::State& state) {
  const auto keys = QtKeys(static_cast<std::size_t>(state.range(0)));
  const QtMap map = FilledQtMap(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    // The map is const, so this is the const find, which does not have to check whether shared
    // data must be detached.
    auto it = map.find(keys[i]);
    benchmark::DoNotOptimize(it.value());
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QMapFind)->Arg(1000)->Arg(100000);
#endif

#if QVD_PEER_NLOHMANN
nlohmann::json FilledJson(const std::vector<std::string>& keys) {
  // Starting from an explicit object keeps the type right even for an empty key list, which would
  // otherwise stay null and dump as "null" and not "{}".
  nlohmann::json object = nlohmann::json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) object[keys[i]] = static_cast<double>(i);
  return object;
}

void BM_JsonSet(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    nlohmann::json object = FilledJson(keys);
    benchmark::DoNotOptimize(object);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonSet)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_JsonGet(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  const nlohmann::json object = FilledJson(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    // The const object offers at() as the checked lookup; it would throw for a missing key. The
    // comparison of keys is case-sensitive here, as with QMap.
    benchmark::DoNotOptimize(object.at(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonGet)->Arg(1000)->Arg(100000);

void BM_JsonFind(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  const nlohmann::json object = FilledJson(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    auto it = object.find(keys[i]);
    benchmark::DoNotOptimize(*it);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonFind)->Arg(1000)->Arg(100000);

// The same content as the dictionary's text: string keys, number values.
void BM_JsonDump(benchmark::State& state) {
  // Both the keys and the object are made before the loop, so only the dump and the release of its
  // string are timed.
  const nlohmann::json object = FilledJson(Keys(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    std::string text = object.dump();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonDump)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

void BM_DictionaryToText(benchmark::State& state) {
  const auto keys = KeyValues(Keys(static_cast<std::size_t>(state.range(0))));
  VarData value = FilledDictionary(keys);
  for (auto _ : state) {
    // The text comes back in a buffer the caller has to release with qvd_free. Allocation and
    // release are both timed, matching the string that BM_JsonDump creates and destroys per
    // iteration.
    qvd_wchar* text = Dict(value)->ToText();
    benchmark::DoNotOptimize(text);
    qvd_free(text);
  }
  // Items per second is entries per second: flat when the cost per entry is.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictionaryToText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The limit of ToText: the same UTF-16 text written by hand from a vector in
// the dictionary's order (strcasecmp's order for these ASCII keys), numbers
// with std::to_chars (for these values, whole numbers below 10^6, the same
// digits as display format 0), into a block allocated for each text as
// ToText allocates its own. Checked against ToText before the timing.
struct TextEntry {
  std::string key;
  double value;
};

std::size_t WriteText(const std::vector<TextEntry>& entries, qvd_wchar* out) {
  qvd_wchar* p = out;
  *p++ = '{';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 0) *p++ = ',';
    *p++ = '"';
    for (char c : entries[i].key) *p++ = static_cast<qvd_wchar>(static_cast<unsigned char>(c));
    *p++ = '"';
    *p++ = ':';
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, entries[i].value);
    for (const char* q = number; q < written.ptr; ++q) *p++ = static_cast<qvd_wchar>(*q);
  }
  *p++ = '}';
  *p = 0;
  return static_cast<std::size_t>(p - out);
}

void BM_HandWrittenToText(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  std::vector<TextEntry> entries;
  entries.reserve(keys.size());
  std::size_t longest = 2;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    entries.push_back({keys[i], static_cast<double>(i)});
    longest += keys[i].size() + 4 + 24;
  }
  std::sort(entries.begin(), entries.end(), [](const TextEntry& a, const TextEntry& b) {
    return strcasecmp(a.key.c_str(), b.key.c_str()) < 0;
  });
  {
    VarData value = FilledDictionary(KeyValues(keys));
    qvd_wchar* text = Dict(value)->ToText();
    std::vector<qvd_wchar> mine(longest + 1);
    const std::size_t length = WriteText(entries, mine.data());
    const bool same = text != nullptr && std::equal(mine.data(), mine.data() + length + 1, text);
    qvd_free(text);
    if (!same) {
      state.SkipWithError("the hand-written text differs from ToText's");
      return;
    }
  }
  for (auto _ : state) {
    auto* text = static_cast<qvd_wchar*>(std::malloc((longest + 1) * sizeof(qvd_wchar)));
    benchmark::DoNotOptimize(WriteText(entries, text));
    std::free(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HandWrittenToText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Destroying a dictionary of N entries (string keys, Double values) beside
// destroying the std::map of the same entries; the filling is not timed.
void BM_DictionaryDestroy(benchmark::State& state) {
  const auto keys = KeyValues(Keys(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    VarData value = FilledDictionary(keys);
    state.ResumeTiming();
    value.Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictionaryDestroy)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StdMapDestroy(benchmark::State& state) {
  const auto keys = Keys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto* map = new PeerMap;
    for (std::size_t i = 0; i < keys.size(); ++i) (*map)[keys[i]] = static_cast<double>(i);
    state.ResumeTiming();
    delete map;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapDestroy)->Arg(100000)->Unit(benchmark::kMillisecond);

// The table starts as a default VarData and is not sized beforehand, so whatever growing it needs
// as rows and columns are added is part of the time, as is its destruction.
void BM_BuildTable1000x20(benchmark::State& state) {
  for (auto _ : state) {
    VarData table;
    for (std::uint32_t row = 0; row < 1000; ++row) {
      for (std::uint32_t column = 0; column < 20; ++column) {
        table.SetElement(row, column, VarData(static_cast<double>(column + 1)));
      }
    }
    benchmark::DoNotOptimize(table);
  }
  // 20000 is 1000 rows by 20 columns, giving cells per second; it has to change together with the
  // loop bounds.
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_BuildTable1000x20)->Unit(benchmark::kMillisecond);

void BM_CopySequence(benchmark::State& state) {
  VarData sequence;
  for (std::uint32_t i = 0; i < 1000; ++i) sequence.SetElement(i, VarData(1.0));
  for (auto _ : state) {
    // The copy is only constructed and destroyed, not written to, so work that a container puts
    // off until the first write would not show here. The time is per copy of the 1000 elements,
    // not per element.
    VarData copy(sequence);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopySequence);

// The dictionary counterpart of BM_CopySequence, with 1000 string-keyed entries, so the two times
// can be set side by side for equal counts.
void BM_CopyDictionary(benchmark::State& state) {
  VarData dictionary = FilledDictionary(KeyValues(Keys(1000)));
  for (auto _ : state) {
    VarData copy(dictionary);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyDictionary);

// Two strings compared without regard to case, differing near the end (the
// typical tag names of the product), beside strcasecmp of the same bytes.
constexpr const char* kTagA = "Plant.Line3.Temperature.Sensor.01";
constexpr const char* kTagB = "plant.line3.temperature.SENSOR.02";

void BM_StringCompare(benchmark::State& state) {
  const VarData a(kTagA);
  const VarData b(kTagB);
  for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b));
}
BENCHMARK(BM_StringCompare);

void BM_Strcasecmp(benchmark::State& state) {
  const std::string a(kTagA);
  const std::string b(kTagB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(strcasecmp(a.c_str(), b.c_str()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Strcasecmp);

}  // namespace
