// The thread-handle registry: a register-and-withdraw pair on 1 and 8
// threads, beside the table a host would keep itself (a std::unordered_map
// under a std::mutex), and a sweep over 10,000 marked entries.
//
// The pair is the one a host makes for a worker that another thread
// withdraws: RegisterThreadHandle, then UnregisterThreadHandle from a thread
// other than the worker, after its end, which finds the handle, closes it and
// removes its entry. The handles come in batches made by a short-lived
// thread; making them is not timed.
//
// The sweep: 10,000 handles of one running thread, each registered and
// withdrawn by that thread itself, are marked entries that outnumber the
// registered threads, so the withdrawal of every pair sweeps them all; none
// has ended, so the sweep asks each whether its thread still runs and the
// table stays as it is. The time per pair less that of the plain pair is the
// sweep's.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qvdynamic.h"

namespace {

constexpr int kBatch = 256;

// kBatch handles of a thread that has ended, and its identifier.
struct EndedHandles {
  std::vector<QvdThreadHandle> handles;
  std::uint32_t id = 0;
};

EndedHandles MakeEndedHandles() {
  EndedHandles made;
  std::thread([&] {
    made.id = CurrentThreadId();
    for (int i = 0; i < kBatch; ++i) made.handles.push_back(OpenCurrentThreadHandle());
  }).join();
  return made;
}

void BM_RegisterAndWithdrawFromAnotherThread(benchmark::State& state) {
  if (state.thread_index() == 0) ThreadStartup();
  EndedHandles batch = MakeEndedHandles();
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == batch.handles.size()) {
      state.PauseTiming();
      batch = MakeEndedHandles();
      next = 0;
      state.ResumeTiming();
    }
    QvdThreadHandle handle = batch.handles[next++];
    RegisterThreadHandle(handle);
    UnregisterThreadHandle(handle, batch.id);
  }
  for (; next < batch.handles.size(); ++next) CloseThreadHandle(batch.handles[next]);
  if (state.thread_index() == 0) ThreadCleanup();
}
BENCHMARK(BM_RegisterAndWithdrawFromAnotherThread)->Threads(1)->Threads(8)->UseRealTime();

// The peer: the same handles entered into and removed from a table of
// handle to thread identifier under one lock, and closed.
std::mutex g_peerLock;
std::unordered_map<QvdThreadHandle, std::uint32_t> g_peerTable;

void BM_StdMapRegisterAndWithdraw(benchmark::State& state) {
  EndedHandles batch = MakeEndedHandles();
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == batch.handles.size()) {
      state.PauseTiming();
      batch = MakeEndedHandles();
      next = 0;
      state.ResumeTiming();
    }
    QvdThreadHandle handle = batch.handles[next++];
    {
      std::lock_guard<std::mutex> hold(g_peerLock);
      g_peerTable.emplace(handle, batch.id);
    }
    {
      std::lock_guard<std::mutex> hold(g_peerLock);
      g_peerTable.erase(handle);
    }
    CloseThreadHandle(handle);
  }
  for (; next < batch.handles.size(); ++next) CloseThreadHandle(batch.handles[next]);
}
BENCHMARK(BM_StdMapRegisterAndWithdraw)->Threads(1)->Threads(8)->UseRealTime();

// A thread that holds `count` handles of itself, registered and withdrawn by
// itself, and runs until it is told to end.
class MarkedEntries {
 public:
  explicit MarkedEntries(int count)
      : thread_([this, count] {
          std::vector<QvdThreadHandle> handles;
          for (int i = 0; i < count; ++i) handles.push_back(OpenCurrentThreadHandle());
          for (QvdThreadHandle handle : handles) RegisterThreadHandle(handle);
          for (QvdThreadHandle handle : handles) UnregisterThreadHandle(handle, CurrentThreadId());
          std::unique_lock<std::mutex> hold(lock_);
          ready_ = true;
          wake_.notify_all();
          wake_.wait(hold, [this] { return end_; });
        }) {
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [this] { return ready_; });
  }
  ~MarkedEntries() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      end_ = true;
      wake_.notify_all();
    }
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool ready_ = false;
  bool end_ = false;
  std::thread thread_;
};

void BM_PairSweepingMarkedEntries(benchmark::State& state) {
  ThreadStartup();
  {
    MarkedEntries marked(static_cast<int>(state.range(0)));
    EndedHandles batch = MakeEndedHandles();
    std::size_t next = 0;
    for (auto _ : state) {
      if (next == batch.handles.size()) {
        state.PauseTiming();
        batch = MakeEndedHandles();
        next = 0;
        state.ResumeTiming();
      }
      QvdThreadHandle handle = batch.handles[next++];
      RegisterThreadHandle(handle);
      UnregisterThreadHandle(handle, batch.id);  // sweeps every marked entry
    }
    for (; next < batch.handles.size(); ++next) CloseThreadHandle(batch.handles[next]);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  ThreadCleanup();  // closes the marked entries, whose thread has ended
}
BENCHMARK(BM_PairSweepingMarkedEntries)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
