// Eight threads copying, reading and dropping values that share string,
// sequence and dictionary guts, and cloning the dictionary: afterwards every
// reference count is back where it started and every guts object made is
// gone. Threads copying one shared value and values of their own, with
// exact counts and IsShared on their own values, and last references dropped
// by many threads at once destroying each object exactly once. Run under
// ThreadSanitizer in CI, in the lock and the atomic-count build.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "qvdynamic.h"
#include "runtime/alloc.h"
#include "test_support.h"
#include "value/vardata_core.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

IVarDataDictionary* DictionaryOf(const VarData& value) {
  IVarDataDictionary* dictionary = nullptr;
  EXPECT_EQ(value.Guts()->QueryInterface(IID_IVarDataDictionary,
                                         reinterpret_cast<void**>(&dictionary)),
            S_OK);
  dictionary->Release();  // the value keeps its reference
  return dictionary;
}

// The shared values, made before the threads start and only read by them.
struct Shared {
  VarData text{"Plant1.Temp"};
  VarData row;
  VarData table;
  VarData dictionary = VarData::NewDictionary();

  Shared() {
    row.SetElement(0, text);
    row.SetElement(1, VarData(2.5));
    table.SetElement(0, row);
    table.SetElement(1, text);
    IVarDataDictionary* entries = DictionaryOf(dictionary);
    entries->Set(text, table);
    entries->Set(VarData(1.0), row);
    entries->Set(VarData("nested"), VarData::NewDictionary());
  }
};

// One thread's work: copies of the shared values made, compared, changed
// (which copies shared sequences first) and dropped.
void Work(const Shared& shared, std::atomic<int>& failures) {
  for (int round = 0; round < kRounds; ++round) {
    VarData text(shared.text);
    VarData row = shared.row;
    VarData table(shared.table);
    VarData dictionary(shared.dictionary);
    const char* borrowed = nullptr;
    if (!text.GetText(&borrowed) || std::string(borrowed) != "Plant1.Temp") ++failures;
    if (table.GetElement(0, 1).ToDouble() != 2.5) ++failures;
    if (table.GetElement(0).Compare(row) != 0) ++failures;
    // A store through a copy clones the shared sequence and row.
    table.SetElement(0, 1, VarData(static_cast<double>(round)));
    row.SetElement(2, text);
    if (shared.table.GetElement(0, 1).ToDouble() != 2.5) ++failures;
    // The dictionary is shared, not copied on write: change only a clone.
    IVarDataDictionary* clone = DictionaryOf(dictionary)->Clone();
    VarData owned = VarData::Adopt(VarDataType::Dictionary, clone);
    clone->Set(VarData(static_cast<double>(round)), table);
    clone->Remove(shared.text);
    if (DictionaryOf(shared.dictionary)->GetCount() != 3) ++failures;
    if (!DictionaryOf(dictionary)->HasKey(text)) ++failures;
    if (round % 64 == 0) {
      qvd_wchar* rendered = DictionaryOf(dictionary)->ToText();
      if (rendered == nullptr) ++failures;
      qvd_free(rendered);
    }
    text = table;  // assignment over a value drops its reference
  }
}

TEST(StressTest, SharedGutsSurviveEightThreads) {
  const long live_before = qvd::LiveGutsCount();
  {
    Shared shared;
    const long live_shared = qvd::LiveGutsCount();
    const long text_refs = RefCount(shared.text.Guts());
    const long row_refs = RefCount(shared.row.Guts());
    const long table_refs = RefCount(shared.table.Guts());
    const long dictionary_refs = RefCount(shared.dictionary.Guts());

    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        // Start together, so that the counts change at the same time.
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        Work(shared, failures);
      });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(RefCount(shared.text.Guts()), text_refs);
    EXPECT_EQ(RefCount(shared.row.Guts()), row_refs);
    EXPECT_EQ(RefCount(shared.table.Guts()), table_refs);
    EXPECT_EQ(RefCount(shared.dictionary.Guts()), dictionary_refs);
    EXPECT_EQ(qvd::LiveGutsCount(), live_shared);
  }
  EXPECT_EQ(qvd::LiveGutsCount(), live_before);
}

// A reusable barrier for `parties` threads whose last arriver runs
// `completion` before any of them goes on (std::barrier's atomic waits hang
// under Wine with the mingw-w64 runtime).
class Barrier {
 public:
  Barrier(int parties, std::function<void()> completion)
      : parties_(parties), completion_(std::move(completion)) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> hold(lock_);
    const long phase = phase_;
    if (++arrived_ == parties_) {
      completion_();
      arrived_ = 0;
      ++phase_;
      changed_.notify_all();
      return;
    }
    changed_.wait(hold, [&] { return phase_ != phase; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const int parties_;
  int arrived_ = 0;
  long phase_ = 0;
  std::function<void()> completion_;
};

// Starts `threads` threads that each run `work(index)` once they have all
// started, and joins them.
template <class Work>
void RunTogether(int threads, Work work) {
  std::atomic<int> ready{0};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      work(t);
    });
  }
  for (std::thread& thread : running) thread.join();
}

// Each thread copies and drops one shared value and values of its own at
// the same time. A thread's own values are held by it alone, so their counts
// are exact while the other threads change the shared one's: every AddRef
// and Release gives the count right after its own change, and IsShared says
// whether the thread holds a second copy.
TEST(StressTest, CountsStayExactWhileThreadsCopySharedAndOwnValues) {
  const long live_before = qvd::LiveGutsCount();
  {
    const VarData shared("shared text");
    const long shared_refs = RefCount(shared.Guts());
    std::atomic<int> failures{0};
    RunTogether(kThreads, [&](int t) {
      VarData own(static_cast<double>(t));
      own.SetElement(1, VarData("own text"));  // a sequence of this thread's
      VarData own_text("own");
      IVarDataGuts* guts = own.Guts();
      for (int round = 0; round < kRounds; ++round) {
        VarData copies[3] = {shared, shared, shared};
        if (qvd::VarDataCore::IsShared(own)) ++failures;
        {
          VarData own_copy(own);
          VarData text_copy(own_text);
          if (!qvd::VarDataCore::IsShared(own)) ++failures;
          if (guts->AddRef() != 3 || guts->Release() != 2) ++failures;
          if (RefCount(own_text.Guts()) != 2) ++failures;
          if (!qvd::VarDataCore::IsShared(copies[0])) ++failures;
        }
        if (RefCount(guts) != 1 || RefCount(own_text.Guts()) != 1) ++failures;
        copies[round % 3] = own_text;
      }
      if (own.Guts() != guts) ++failures;
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(RefCount(shared.Guts()), shared_refs);
  }
  EXPECT_EQ(qvd::LiveGutsCount(), live_before);
}

// Many threads hold the last references of the same objects and drop them at
// once: whichever drop brings a count to 0 destroys the object, exactly once
// (a second destruction would be a double free under the sanitizers, a
// missing one a live object left over).
TEST(StressTest, LastReferencesDroppedTogetherDestroyEachObjectOnce) {
  constexpr int kBatches = 200;
  constexpr int kValues = 16;
  const long live_before = qvd::LiveGutsCount();
  std::vector<VarData> made(kValues);
  std::vector<std::vector<VarData>> held(kThreads);
  std::atomic<int> failures{0};
  auto next_batch = [&] {
    // Runs on one thread while the others wait: the next batch of values,
    // strings, sequences holding them, dictionaries, cells.
    for (int i = 0; i < kValues; ++i) {
      switch (i % 4) {
        case 0: made[i] = VarData("dropped together"); break;
        case 1: made[i] = SequenceOf({made[i - 1], VarData(1.0)}); break;
        case 2: made[i] = NewDict({{made[i - 1], made[i - 2]}}); break;
        default: made[i] = CellOf(made[i - 1]); break;
      }
    }
  };
  // Once every thread holds its copies, the originals go: the threads' copies
  // are then the last references. Once every thread has dropped them, no
  // object of the batch may be left, and the next batch is made.
  Barrier copied(kThreads, [&] {
    for (VarData& value : made) value.Clear();
  });
  Barrier dropped(kThreads, [&] {
    if (qvd::LiveGutsCount() != live_before) ++failures;
    next_batch();
  });
  next_batch();
  RunTogether(kThreads, [&](int t) {
    for (int batch = 0; batch < kBatches; ++batch) {
      held[t].assign(made.begin(), made.end());
      copied.ArriveAndWait();
      held[t].clear();  // all threads drop last references at once
      dropped.ArriveAndWait();
    }
  });
  for (VarData& value : made) value.Clear();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(qvd::LiveGutsCount(), live_before);
}

}  // namespace
