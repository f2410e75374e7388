// Eight threads copying, reading and dropping values that share string,
// sequence and dictionary guts, and cloning the dictionary: afterwards every
// reference count is back where it started and every guts object made is
// gone. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qvdynamic.h"
#include "runtime/alloc.h"
#include "test_support.h"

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

}  // namespace
