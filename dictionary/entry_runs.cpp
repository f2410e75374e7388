#include "dictionary/entry_runs.h"

#include <cstring>

#include "dictionary/key_order.h"
#include "runtime/alloc.h"

namespace qvd {

namespace {
constexpr std::size_t kMaxListCapacity =
    static_cast<std::size_t>(-1) / 2 / sizeof(const DictionaryEntry*);
// The runs' bounds are chosen among this many entries per run, sampled from
// the hashed index, so that the runs come out of similar length.
constexpr std::size_t kSamplesPerRun = 8;
}  // namespace

void EntryRuns::List::Reserve(std::size_t capacity) noexcept {
  if (capacity_ != 0 || capacity == 0 || capacity > kMaxListCapacity) return;
  entries_ = static_cast<const DictionaryEntry**>(Allocate(capacity * sizeof(const DictionaryEntry*)));
  if (entries_ != nullptr) capacity_ = capacity;
}

bool EntryRuns::List::Grow() noexcept {
  const std::size_t capacity = capacity_ < 64 ? 64 : capacity_ * 2;
  if (capacity > kMaxListCapacity) return false;
  auto* grown =
      static_cast<const DictionaryEntry**>(Allocate(capacity * sizeof(const DictionaryEntry*)));
  if (grown == nullptr) return false;
  if (count_ != 0) std::memcpy(grown, entries_, count_ * sizeof(const DictionaryEntry*));
  Deallocate(entries_);
  entries_ = grown;
  capacity_ = capacity;
  return true;
}

bool EntryRuns::Collect(const VarDataDictionary& dictionary) noexcept {
  using Position = VarDataDictionary::Entries::const_iterator;
  const VarDataDictionary::Entries& entries = dictionary.entries();
  if (entries.size() < kFrom) return false;
  std::array<Position, kRuns * kSamplesPerRun> samples;
  if (dictionary.SampleEntries(samples.data(), samples.size()) != samples.size()) return false;
  // Insertion sort: it ends whatever the comparison gives, and the walk
  // below finds an order the tree does not share. The keys are indexable
  // ones, whose comparison raises nothing.
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const Position sample = samples[i];
    std::size_t j = i;
    for (; j > 0 && CompareKeys(sample->first.key, samples[j - 1]->first.key) < 0; --j) {
      samples[j] = samples[j - 1];
    }
    samples[j] = sample;
  }
  // Run r goes from its start to the next run's start; the first starts at
  // the first entry, the last ends at the end.
  std::array<Position, kRuns> at;
  std::array<Position, kRuns> stop;
  at[0] = entries.begin();
  for (std::size_t r = 1; r < kRuns; ++r) {
    at[r] = samples[r * kSamplesPerRun];
    stop[r - 1] = at[r];
  }
  stop[kRuns - 1] = entries.end();

  for (List& list : lists_) list.Reserve(entries.size() / kRuns + entries.size() / (kRuns * 4));
  for (std::size_t running = kRuns; running != 0;) {
    running = 0;
    for (std::size_t r = 0; r < kRuns; ++r) {
      if (at[r] == stop[r]) continue;
      // A run that meets the end before its stop: the bounds are out of the
      // tree's order.
      if (at[r] == entries.end()) return false;
      if (!lists_[r].Add(&*at[r])) return false;
      ++at[r];
      ++running;
    }
  }
  return true;
}

}  // namespace qvd
