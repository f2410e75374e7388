// VarDataDictionary: the guts of a Dictionary value, entries from VarData
// keys to VarData values in ascending key order, with its iterator and its
// text rendering.
#ifndef QVDYNAMIC_DICTIONARY_DICTIONARY_H
#define QVDYNAMIC_DICTIONARY_DICTIONARY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>

#include "dictionary/key_hash.h"
#include "dictionary/key_order.h"
#include "dictionary/node_pool.h"
#include "guts/guts_object.h"
#include "guts/slot_forms.h"
#include "runtime/alloc.h"
#include "qvdynamic/vardata.h"

namespace qvd {

// A key as the tree holds it: the key, and the start of its folded text
// (PrefixOfKey) under the folding the dictionary keeps its prefixes for, so
// that most comparisons on the way down the tree read no text at all. The
// prefix is recomputed, without changing the order, when the dictionary
// changes under another folding.
struct StoredKey {
  StoredKey(const VarData& stored, const KeyPrefix& start) : key(stored), prefix(start) {}
  VarData key;
  mutable KeyPrefix prefix;
};

// What the tree's comparisons read from their dictionary: the search of the
// key being added, for the tree's hint check (null outside it: lookups,
// which may run on several threads at once, never set it), and the folding
// the stored prefixes were made with (null: no prefixes).
struct KeyOrderState {
  const FoldedKey* inserting = nullptr;
  const CaseFolding* prefixes = nullptr;
};

// The tree's order (key_order.h). A search by FoldedKey folds strings with
// its table. Two stored keys compare while a key is being inserted: they
// take the inserting operation's folding, and the new key's text already
// read, from the dictionary's search; without one they take the current
// folding. Two string keys of one tag whose prefixes, made with the folding
// in use, differ, order by their prefixes.
struct KeyLess {
  using is_transparent = void;
  explicit KeyLess(const KeyOrderState* state = nullptr) noexcept : state_(state) {}
  // A copy reads the same dictionary's state: entries are never
  // copy-constructed, only assigned.
  KeyLess(const KeyLess&) noexcept = default;
  // A comparator stays with its dictionary: assigning the entries of
  // another (Clone) keeps this one's state.
  KeyLess& operator=(const KeyLess&) noexcept { return *this; }

  bool operator()(const StoredKey& a, const StoredKey& b) const {
    const FoldedKey* search = state_ != nullptr ? state_->inserting : nullptr;
    if (search == nullptr) return CompareKeys(a.key, b.key) < 0;
    if (PrefixesDecide(search->folding, a.key, b.key) && a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    return CompareKeys(a.key, b.key, *search) < 0;
  }
  bool operator()(const FoldedKey& a, const StoredKey& b) const {
    if (a.text != nullptr && PrefixesDecide(a.folding, a.key, b.key) && a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    return CompareKeys(a, b.key) < 0;
  }
  bool operator()(const StoredKey& a, const FoldedKey& b) const {
    if (b.text != nullptr && PrefixesDecide(b.folding, a.key, b.key) && a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    return CompareKeys(b, a.key) > 0;
  }

 private:
  // Whether differing prefixes of the two keys order them under `folding`:
  // both strings of one tag, the prefixes made with that folding.
  bool PrefixesDecide(const CaseFolding* folding, const VarData& a, const VarData& b) const {
    return state_ != nullptr && folding != nullptr && folding == state_->prefixes &&
           a.Type() == b.Type() &&
           (a.Type() == VarDataType::Ansi || a.Type() == VarDataType::Unicode);
  }

  const KeyOrderState* state_;
};

class VarDataDictionary final : public DictionaryObject<VarDataDictionary> {
 public:
  static constexpr bool kHoldsValues = true;
  using Entries =
      std::map<StoredKey, VarData, KeyLess, PoolAllocator<std::pair<const StoredKey, VarData>>>;

  static VarDataDictionary* Create();
  static void Destroy(VarDataDictionary* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override { return !entries_.empty(); }
  double ToDouble() override { return static_cast<double>(entries_.size()); }
  std::int32_t Compare(IVarDataGuts* other) override;

  // Set, Get and GetOrAdd without raising (the QvdAbi functions, and both
  // forms of the slots, guts/slot_forms.h): false or null out of memory,
  // the dictionary as it was; null for a missing key.
  bool TrySet(const VarData& key, const VarData& value) noexcept;
  VarData* TryEntry(const VarData& key) noexcept;
  VarData* Value(const VarData& key) noexcept;
  IVarDataIterator* Begin() override;
  IVarDataIterator* End() override;
  IVarDataIterator* Find(const VarData& key) override;
  void Remove(const VarData& key) override;
  bool HasKey(const VarData& key) override;
  IVarDataDictionary* Clone() override;
  qvd_wchar* ToText() override;
  std::uint32_t GetCount() override { return static_cast<std::uint32_t>(entries_.size()); }

  const Entries& entries() const { return entries_; }
  // Whether the hashed index is in use (built, for the folding in force).
  bool Indexed() const {
    CaseFold fold;
    return index_ != nullptr && index_folding_ == fold.Table();
  }

  // The number of entries from which the index is kept: below it the tree's
  // few comparisons cost less than hashing the key.
  static constexpr std::size_t kIndexFrom = 8;

  // Up to `count` distinct entries spread over the index (so in no
  // particular order), written to `samples`; returns how many. None
  // without the index.
  std::size_t SampleEntries(Entries::const_iterator* samples, std::size_t count) const noexcept;

 private:
  // One place of the index: the entry's key hash with the top bit set, or 0
  // for a free place.
  struct IndexSlot {
    std::uint32_t hash;
    Entries::iterator entry;
  };
  static constexpr std::uint32_t kUsedBit = 0x80000000u;

  VarDataDictionary() : entries_(KeyLess(&order_), Entries::allocator_type(&pool_)) {}
  ~VarDataDictionary() { Deallocate(index_); }

  IVarDataIterator* MakeIterator(Entries::iterator position);
  // The key's entry, added with an Empty value when absent. Raises
  // std::bad_alloc, the dictionary as it was, when the entry cannot be made.
  VarData& Entry(const VarData& key);
  // The key's entry or the end position; changes nothing, so that threads
  // may look up at the same time.
  Entries::iterator Lookup(const VarData& key);

  // The index: open addressing with linear probing, at most 7/10 full, from
  // every entry with an indexable key (key_hash.h) to its tree node. It is
  // kept only for the folding it was built with; the operations that change
  // the dictionary (Set, GetOrAdd, Remove) rebuild it when the locale's
  // folding has changed, and lookups meanwhile search the tree. Without
  // memory for it the dictionary goes without it: it only speeds lookups.
  // Entry with the folding read (null: none, or no table), the index and
  // prefixes first made for it when `prepare` is set.
  VarData& EntryWith(const VarData& key, const CaseFolding* folding, bool prepare);
  void PrepareIndex(const CaseFolding* folding) noexcept;
  bool BuildIndex(const CaseFolding& folding, std::size_t entries) noexcept;
  void DropIndex() noexcept;
  // The place of the key with `hash`, or the free place where it would go.
  IndexSlot* Probe(const VarData& key, std::uint32_t hash, const CaseFolding& folding);
  // Adds an entry that the index does not hold; drops the index when it
  // cannot grow.
  void IndexInsert(std::uint32_t hash, Entries::iterator entry) noexcept;
  void IndexErase(IndexSlot* slot) noexcept;

  // Makes the stored prefixes those of `folding` (none when null), before a
  // change of the dictionary.
  void PreparePrefixes(const CaseFolding* folding) noexcept;

  KeyOrderState order_;
  NodePool pool_;  // the tree's nodes: declared first, so that it outlives them
  Entries entries_;
  IndexSlot* index_ = nullptr;
  std::uint32_t index_capacity_ = 0;  // a power of two
  std::uint32_t index_used_ = 0;
  const CaseFolding* index_folding_ = nullptr;
};

// The library's own dictionary that `guts` is, or null (null guts, or
// another module's object, also one that forwards to a dictionary of the
// library's). No reference.
inline VarDataDictionary* OwnDictionary(IUnknown* guts) noexcept {
  void* own = BorrowInterface(guts, IID_IVarDataDictionary);
  return own != nullptr ? static_cast<VarDataDictionary*>(static_cast<IVarDataDictionary*>(own))
                        : nullptr;
}

// The entries of a dictionary in its order, one at a time: in place from the
// library's own dictionaries, through the iterators of another module's.
// Valid while the dictionary is unchanged. Without memory for the
// iterators of another module's dictionary the walk is at its end at once.
class EntryWalk {
 public:
  explicit EntryWalk(IVarDataDictionary* dictionary) noexcept;
  // A dictionary already looked at: borrowed, it is the library's own.
  explicit EntryWalk(const LookThrough<IVarDataDictionary>& dictionary) noexcept;
  ~EntryWalk();
  EntryWalk(const EntryWalk&) = delete;
  EntryWalk& operator=(const EntryWalk&) = delete;

  bool AtEnd() {
    if (own_ != nullptr) return position_ == own_->entries().end();
    return at_ == nullptr || at_->Equals(end_);
  }
  const VarData& Key() { return own_ != nullptr ? position_->first.key : at_->Key(); }
  const VarData& Value() { return own_ != nullptr ? position_->second : at_->ConstValue(); }
  void Next() {
    if (own_ != nullptr) {
      ++position_;
    } else {
      at_->Next();
    }
  }

 private:
  const VarDataDictionary* own_ = nullptr;
  VarDataDictionary::Entries::const_iterator position_;
  IVarDataIterator* at_ = nullptr;
  IVarDataIterator* end_ = nullptr;

  // Walks `dictionary`, which is `own` when that is not null.
  void Start(IVarDataDictionary* dictionary, const VarDataDictionary* own) noexcept;
};

class VarDataDictionaryIterator final : public IVarDataIterator {
 public:
  VarDataDictionaryIterator(VarDataDictionary::Entries* entries,
                            VarDataDictionary::Entries::iterator position)
      : position_(position), entries_(entries) {}

  // Iterators come from the library's allocator and go back to it, also
  // when a module deletes one through the virtual destructor. One freed
  // block is kept for the next iterator, as a lookup by Find makes and
  // drops one each time; the allocator's failure hook is asked all the same.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
  }

  void Destroy() override { delete this; }
#if QVD_MSVC_SLOT_FORMS
  // MSVC's scalar deleting destructor: bit 0 of `flags` frees the iterator.
  void* DestructorSlot(unsigned int flags) override {
    void* self = this;
    if ((flags & 1u) != 0) {
      delete this;
    } else {
      this->~VarDataDictionaryIterator();
    }
    return self;
  }
#endif
  VarData& Value() override;
  const VarData& Key() override;
  const VarData& ConstValue() override { return Value(); }
  // The end position stays where it is, and so does the first entry: the
  // tree's own iterator has no defined step past either.
  void Next() override {
    if (position_ != entries_->end()) ++position_;
  }
  void Prev() override {
    if (position_ != entries_->begin()) --position_;
  }
  bool Equals(IVarDataIterator* other) override;
  IVarDataIterator* Clone() override;

 private:
  VarDataDictionary::Entries::iterator position_;
  VarDataDictionary::Entries* entries_;  // whose end position this is
  VarData none_;                         // what Key and Value give at the end
};

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_DICTIONARY_H
