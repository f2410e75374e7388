// Copy-and-drop of a short string value, a sequence and a dictionary,
// beside what a C++ engineer would use instead, on 1, 2, 4, 7 and 8 threads:
// all threads copying one shared value ("Shared", 2 threads and up), and
// each thread copying a value of its own ("Own"; on one thread the two are
// the same thing). The peers: std::shared_ptr, Qt's QVariant, nlohmann::json
// and Poco's Dynamic::Var, where they were found.
//
// Every benchmark thread pins itself to a CPU of its own for the run: thread
// i takes the i-th CPU of the affinity set the process started with (the
// context field "pinning" of the output says which), and the thread's former
// affinity comes back when the run ends. Times are real time per operation
// summed over the threads, so 1e9 / time is the total throughput.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#if QVD_PEER_QT
#include <QtCore/QString>
#include <QtCore/QVariant>
#endif
#if QVD_PEER_POCO
#include <Poco/Dynamic/Struct.h>
#include <Poco/Dynamic/Var.h>
#endif
#if QVD_PEER_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#include "qvdynamic.h"

namespace {

// The process is made multi-threaded before any benchmark runs. The C
// library notes the first thread it ever starts, and libstdc++'s
// shared_ptr counts without atomic operations until then: a peer timed
// before the first threaded benchmark would count as no host of the library
// (a multi-threaded process) ever does, and one timed after would not, so
// that its figure would hang on the order the benchmarks ran in.
[[maybe_unused]] const bool kMultiThreaded = [] {
  std::thread([] {}).join();
  return true;
}();

// ---------------------------------------------------------------------------
// Pinning

#if defined(__linux__)
// The CPUs the process may run on, in ascending order, as it started.
const std::vector<int>& StartCpus() {
  static const std::vector<int> cpus = [] {
    std::vector<int> found;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) found.push_back(cpu);
      }
    }
    return found;
  }();
  return cpus;
}

// Pins the calling thread to the `index`-th start CPU (wrapping round when
// there are more threads than CPUs) and restores its affinity when dropped.
class Pin {
 public:
  explicit Pin(int index) {
    const std::vector<int>& cpus = StartCpus();
    if (cpus.empty() || pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) != 0) {
      return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[static_cast<std::size_t>(index) % cpus.size()], &one);
    pinned_ = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
  }
  ~Pin() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
  }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

std::string PinningText() {
  const std::vector<int>& cpus = StartCpus();
  std::string text = "pthread_setaffinity_np: benchmark thread i on CPU cpus[i mod " +
                     std::to_string(cpus.size()) + "], cpus = {";
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(cpus[i]);
  }
  return text + "}";
}
#else
class Pin {
 public:
  explicit Pin(int) {}
  bool pinned() const { return false; }
};
std::string PinningText() { return "none (no thread affinity on this platform)"; }
#endif

// ---------------------------------------------------------------------------
// The subjects

const char kText[] = "Plant1.Temp";  // a typical short tag name
constexpr int kElements = 100;       // elements of the sequence and the dictionary

std::string Key(int i) { return "Tag" + std::to_string(i); }

VarData MakeAnsi() { return VarData(kText); }
VarData MakeSequence() {
  VarData sequence;
  for (std::uint32_t i = 0; i < kElements; ++i) sequence.SetElement(i, VarData(1.0 * i));
  return sequence;
}
VarData MakeDictionary() {
  VarData dictionary = VarData::NewDictionary();
  auto* d = static_cast<IVarDataDictionary*>(dictionary.Guts());
  for (int i = 0; i < kElements; ++i) d->Set(VarData(Key(i).c_str()), VarData(1.0 * i));
  return dictionary;
}

auto MakeSharedString() { return std::make_shared<std::string>(kText); }
auto MakeSharedVector() { return std::make_shared<std::vector<double>>(kElements, 1.0); }
auto MakeSharedMap() {
  auto map = std::make_shared<std::map<std::string, double>>();
  for (int i = 0; i < kElements; ++i) (*map)[Key(i)] = 1.0 * i;
  return map;
}

#if QVD_PEER_QT
QVariant MakeQVariantString() { return QVariant(QString::fromLatin1(kText)); }
QVariant MakeQVariantList() {
  QVariantList list;
  for (int i = 0; i < kElements; ++i) list.append(1.0 * i);
  return QVariant(list);
}
QVariant MakeQVariantMap() {
  QVariantMap map;
  for (int i = 0; i < kElements; ++i) map.insert(QString::fromStdString(Key(i)), 1.0 * i);
  return QVariant(map);
}
#endif
#if QVD_PEER_NLOHMANN
nlohmann::json MakeJsonString() { return nlohmann::json(kText); }
nlohmann::json MakeJsonArray() {
  nlohmann::json array = nlohmann::json::array();
  for (int i = 0; i < kElements; ++i) array.push_back(1.0 * i);
  return array;
}
nlohmann::json MakeJsonObject() {
  nlohmann::json object = nlohmann::json::object();
  for (int i = 0; i < kElements; ++i) object[Key(i)] = 1.0 * i;
  return object;
}
#endif
#if QVD_PEER_POCO
Poco::Dynamic::Var MakePocoString() { return Poco::Dynamic::Var(std::string(kText)); }
Poco::Dynamic::Var MakePocoArray() {
  Poco::Dynamic::Array array;
  for (int i = 0; i < kElements; ++i) array.emplace_back(1.0 * i);
  return Poco::Dynamic::Var(array);
}
Poco::Dynamic::Var MakePocoStruct() {
  Poco::Dynamic::Struct<std::string> object;
  for (int i = 0; i < kElements; ++i) object.insert(Key(i), 1.0 * i);
  return Poco::Dynamic::Var(object);
}
#endif

// ---------------------------------------------------------------------------
// The benchmarks

template <class T>
void CopyShared(benchmark::State& state, const T* shared) {
  Pin pin(state.thread_index());
  for (auto _ : state) {
    T copy(*shared);
    benchmark::DoNotOptimize(copy);
  }
  if (!pin.pinned()) state.SetLabel("not pinned");
}

template <class Make>
void CopyOwn(benchmark::State& state, Make make) {
  Pin pin(state.thread_index());
  auto own = make();  // made by this thread after pinning, as a host's thread would
  for (auto _ : state) {
    decltype(own) copy(own);
    benchmark::DoNotOptimize(copy);
  }
  if (!pin.pinned()) state.SetLabel("not pinned");
}

// Registers the Shared (2 to 8 threads) and Own (1 to 8 threads) benchmarks
// of one subject.
template <class Make>
void Register(const std::string& name, Make make) {
  using T = decltype(make());
  static std::vector<std::unique_ptr<T>> keep;  // the shared values live for the run
  keep.push_back(std::make_unique<T>(make()));
  const T* shared = keep.back().get();
  benchmark::RegisterBenchmark(("BM_CopyShared/" + name).c_str(), CopyShared<T>, shared)
      ->Threads(2)
      ->Threads(4)
      ->Threads(7)
      ->Threads(8)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("BM_CopyOwn/" + name).c_str(), CopyOwn<Make>, make)
      ->Threads(1)
      ->Threads(2)
      ->Threads(4)
      ->Threads(7)
      ->Threads(8)
      ->UseRealTime();
}

const bool g_registered = [] {
  benchmark::AddCustomContext("pinning", PinningText());
  Register("VarDataAnsi", MakeAnsi);
  Register("SharedPtrString", MakeSharedString);
#if QVD_PEER_QT
  Register("QVariantQString", MakeQVariantString);
#endif
#if QVD_PEER_NLOHMANN
  Register("JsonString", MakeJsonString);
#endif
#if QVD_PEER_POCO
  Register("PocoVarString", MakePocoString);
#endif
  Register("VarDataSequence", MakeSequence);
  Register("SharedPtrVector", MakeSharedVector);
#if QVD_PEER_QT
  Register("QVariantList", MakeQVariantList);
#endif
#if QVD_PEER_NLOHMANN
  Register("JsonArray", MakeJsonArray);
#endif
#if QVD_PEER_POCO
  Register("PocoVarArray", MakePocoArray);
#endif
  Register("VarDataDictionary", MakeDictionary);
  Register("SharedPtrMap", MakeSharedMap);
#if QVD_PEER_QT
  Register("QVariantMap", MakeQVariantMap);
#endif
#if QVD_PEER_NLOHMANN
  Register("JsonObject", MakeJsonObject);
#endif
#if QVD_PEER_POCO
  Register("PocoVarStruct", MakePocoStruct);
#endif
  return true;
}();

}  // namespace
