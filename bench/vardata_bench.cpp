// Copy-and-destroy of a short string value, a sequence and a dictionary,
// beside what a C++ engineer would use instead, on 1, 2, 4 and 8 threads:
// all threads copying one shared value ("Shared"), and each thread copying a
// value of its own ("Own"). The peers: std::shared_ptr, a count changed under
// one process-wide std::mutex (what the guts lock would cost as a
// std::mutex), Qt's QVariant and Poco's Dynamic::Var where they were found.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if QVD_PEER_QT
#include <QtCore/QString>
#include <QtCore/QVariant>
#endif
#if QVD_PEER_POCO
#include <Poco/Dynamic/Var.h>
#endif

#include "qvdynamic.h"

namespace {

const char kText[] = "Plant1.Temp";  // a typical short tag name
constexpr int kElements = 100;       // elements of the sequence and the dictionary

VarData MakeAnsi() { return VarData(kText); }
VarData MakeSequence() {
  VarData sequence;
  for (std::uint32_t i = 0; i < kElements; ++i) sequence.SetElement(i, VarData(1.0 * i));
  return sequence;
}
VarData MakeDictionary() {
  VarData dictionary = VarData::NewDictionary();
  auto* d = static_cast<IVarDataDictionary*>(dictionary.Guts());
  for (int i = 0; i < kElements; ++i) {
    d->Set(VarData(("Tag" + std::to_string(i)).c_str()), VarData(1.0 * i));
  }
  return dictionary;
}

auto MakeSharedString() { return std::make_shared<std::string>(kText); }
auto MakeSharedVector() { return std::make_shared<std::vector<double>>(kElements, 1.0); }
auto MakeSharedMap() {
  auto map = std::make_shared<std::map<std::string, double>>();
  for (int i = 0; i < kElements; ++i) (*map)["Tag" + std::to_string(i)] = 1.0 * i;
  return map;
}

// A value whose count changes under one process-wide std::mutex: the guts
// lock's design with the standard mutex in its place.
std::mutex g_countLock;
struct MutexCounted {
  int* count;
  explicit MutexCounted(int* c) : count(c) {}
  MutexCounted(const MutexCounted& other) : count(other.count) {
    std::lock_guard<std::mutex> hold(g_countLock);
    ++*count;
  }
  ~MutexCounted() {
    std::lock_guard<std::mutex> hold(g_countLock);
    --*count;
  }
};
int g_sharedCount = 1;
MutexCounted MakeMutexCounted() { return MutexCounted(&g_sharedCount); }

#if QVD_PEER_QT
QVariant MakeQVariantString() { return QVariant(QString::fromLatin1(kText)); }
QVariant MakeQVariantList() {
  QVariantList list;
  for (int i = 0; i < kElements; ++i) list.append(1.0 * i);
  return QVariant(list);
}
QVariant MakeQVariantMap() {
  QVariantMap map;
  for (int i = 0; i < kElements; ++i) map.insert(QString("Tag%1").arg(i), 1.0 * i);
  return QVariant(map);
}
#endif
#if QVD_PEER_POCO
Poco::Dynamic::Var MakePocoString() { return Poco::Dynamic::Var(std::string(kText)); }
#endif

template <class T>
void CopyShared(benchmark::State& state, const T* shared) {
  for (auto _ : state) {
    T copy(*shared);
    benchmark::DoNotOptimize(copy);
  }
}

template <class Make>
void CopyOwn(benchmark::State& state, Make make) {
  auto own = make();
  for (auto _ : state) {
    decltype(own) copy(own);
    benchmark::DoNotOptimize(copy);
  }
}

// Registers the Shared and Own pair of one subject on 1, 2, 4 and 8 threads.
template <class Make>
void Register(const std::string& name, Make make) {
  using T = decltype(make());
  static std::vector<std::unique_ptr<T>> keep;  // the shared values live for the run
  keep.push_back(std::make_unique<T>(make()));
  const T* shared = keep.back().get();
  benchmark::RegisterBenchmark(("BM_CopyShared/" + name).c_str(), CopyShared<T>, shared)
      ->ThreadRange(1, 8)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("BM_CopyOwn/" + name).c_str(), CopyOwn<Make>, make)
      ->ThreadRange(1, 8)
      ->UseRealTime();
}

const bool g_registered = [] {
  Register("VarDataAnsi", MakeAnsi);
  Register("SharedPtrString", MakeSharedString);
  Register("StdMutexCount", MakeMutexCounted);
#if QVD_PEER_QT
  Register("QVariantQString", MakeQVariantString);
#endif
#if QVD_PEER_POCO
  Register("PocoVarString", MakePocoString);
#endif
  Register("VarDataSequence", MakeSequence);
  Register("SharedPtrVector", MakeSharedVector);
#if QVD_PEER_QT
  Register("QVariantList", MakeQVariantList);
#endif
  Register("VarDataDictionary", MakeDictionary);
  Register("SharedPtrMap", MakeSharedMap);
#if QVD_PEER_QT
  Register("QVariantMap", MakeQVariantMap);
#endif
  return true;
}();

}  // namespace
