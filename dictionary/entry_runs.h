// A large dictionary's entries cut into runs of consecutive entries that are
// walked in step with each other. The tree's nodes lie scattered over the
// heap, and each step of one walk waits for the node before; several walks
// at once overlap their waits. Each run's entries are noted in a list, in
// order, for the caller to visit run after run with the nodes and objects
// ahead asked for (the text of a dictionary).
#ifndef QVDYNAMIC_DICTIONARY_ENTRY_RUNS_H
#define QVDYNAMIC_DICTIONARY_ENTRY_RUNS_H

#include <array>
#include <cstddef>

#include "dictionary/dictionary.h"

namespace qvd {

using DictionaryEntry = VarDataDictionary::Entries::value_type;

class EntryRuns {
 public:
  // Dictionaries from this many entries are walked in runs.
  static constexpr std::size_t kFrom = 8192;
  static constexpr std::size_t kRuns = 4;
  // How far ahead of the entry being visited its node, and then its key's
  // and value's objects, are asked for.
  static constexpr std::size_t kNodeAhead = 16;
  static constexpr std::size_t kItemsAhead = 8;

  EntryRuns() = default;
  EntryRuns(const EntryRuns&) = delete;
  EntryRuns& operator=(const EntryRuns&) = delete;

  // Notes the dictionary's entries in kRuns runs and returns true, or
  // returns false when the dictionary is too small, its hashed index holds
  // too few keys to choose the bounds from, memory for the lists runs out,
  // or the bounds, sorted by the current key order, are not in the tree's
  // order (the locale's case folding changed since the tree was built).
  bool Collect(const VarDataDictionary& dictionary) noexcept;

  const DictionaryEntry* const* Run(std::size_t r) const noexcept { return lists_[r].entries(); }
  std::size_t Count(std::size_t r) const noexcept { return lists_[r].count(); }

 private:
  // The entries of one run, in order, in a list from the library's heap.
  class List {
   public:
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { Deallocate(entries_); }

    bool Add(const DictionaryEntry* entry) noexcept {
      if (count_ == capacity_ && !Grow()) return false;
      entries_[count_++] = entry;
      return true;
    }
    void Reserve(std::size_t capacity) noexcept;
    const DictionaryEntry* const* entries() const noexcept { return entries_; }
    std::size_t count() const noexcept { return count_; }

   private:
    bool Grow() noexcept;

    const DictionaryEntry** entries_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
  };

  std::array<List, kRuns> lists_;
};

// Asks for the tree node that holds `entry`, ahead of its use.
inline void PrefetchEntry(const DictionaryEntry* entry) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(entry);
  __builtin_prefetch(reinterpret_cast<const char*>(entry) + sizeof(DictionaryEntry) - 1);
#else
  (void)entry;
#endif
}

// Asks for the start of the object of a key or value, ahead of its use.
inline void PrefetchGuts(const VarData& item) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  if (const IVarDataGuts* guts = item.Guts()) {
    __builtin_prefetch(guts);
    __builtin_prefetch(reinterpret_cast<const char*>(guts) + 64);
  }
#else
  (void)item;
#endif
}

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_ENTRY_RUNS_H
