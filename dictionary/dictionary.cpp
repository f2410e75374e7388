#include "dictionary/dictionary.h"

#include <atomic>
#include <new>
#include <tuple>
#include <utility>

#include "runtime/alloc.h"
#include "runtime/platform.h"
#include "dictionary/key_text.h"

const char* KeyErrorException::what() const noexcept { return "key error"; }

namespace qvd {

// ---- VarDataDictionary --------------------------------------------------------

VarDataDictionary* VarDataDictionary::Create() {
  void* memory = Allocate(sizeof(VarDataDictionary));
  return memory != nullptr ? new (memory) VarDataDictionary : nullptr;
}

void VarDataDictionary::Destroy(VarDataDictionary* guts) {
  guts->~VarDataDictionary();  // keys and values release their guts
  Deallocate(guts);
}

void* VarDataDictionary::FindInterface(const IID& iid) {
  return AnswersGutsIid(iid, IID_IVarDataDictionary) ? static_cast<IVarDataDictionary*>(this)
                                                     : nullptr;
}

bool VarDataDictionary::TrySet(const VarData& key, const VarData& value) noexcept {
  try {
    VarData& entry = Entry(key);
    entry = value;  // `value` may live in this very dictionary: copied first
    return true;
  } catch (const std::bad_alloc&) {
    return false;  // nothing changed
  }
}

VarData* VarDataDictionary::TryEntry(const VarData& key) noexcept {
  try {
    return &Entry(key);
  } catch (const std::bad_alloc&) {
    return nullptr;  // nothing changed
  }
}

VarData* VarDataDictionary::Value(const VarData& key) noexcept {
  const auto found = Lookup(key);
  return found != entries_.end() ? &found->second : nullptr;
}

VarDataDictionary::Entries::iterator VarDataDictionary::Lookup(const VarData& key) {
  if (!IsStringKey(key)) {
    // No folding: the index holds such a key by a hash that no folding
    // changes, and the tree orders it against strings by tag alone.
    if (index_ != nullptr && IndexableKey(key)) {
      IndexSlot* slot = Probe(key, HashKey(key, *index_folding_), *index_folding_);
      return slot->hash != 0 ? slot->entry : entries_.end();
    }
    if (IndexableKey(key)) return entries_.find(FoldedKey{key, nullptr});
    // A container key: the strings nested in it fold as they are compared,
    // with one reading of the locale for all of them.
    CaseFold fold;
    return entries_.find(FoldedKey{key, nullptr});
  }
  // With a table nothing below reads the locale again.
  const CaseFolding* folding = ProcessFolding();
  if (folding == nullptr) {
    CaseFold fold;
    return entries_.find(FoldedKey{key, nullptr});
  }
  if (index_ != nullptr && folding == index_folding_) {
    IndexSlot* slot = Probe(key, HashKey(key, *folding), *folding);
    return slot->hash != 0 ? slot->entry : entries_.end();
  }
  return entries_.find(FoldedKey{key, folding});
}

namespace {
// Names the search of the key being added for the tree's hint check, until
// the addition is done or has failed.
class Inserting {
 public:
  Inserting(const FoldedKey*& slot, const FoldedKey& search) noexcept : slot_(slot) {
    slot_ = &search;
  }
  Inserting(const Inserting&) = delete;
  Inserting& operator=(const Inserting&) = delete;
  ~Inserting() { slot_ = nullptr; }

 private:
  const FoldedKey*& slot_;
};
}  // namespace

VarData& VarDataDictionary::Entry(const VarData& key) {
  // A key other than a string reads the locale only to build the index.
  const bool string = IsStringKey(key);
  const bool prepare = string || (index_ == nullptr && entries_.size() + 1 >= kIndexFrom);
  const CaseFolding* folding = prepare ? ProcessFolding() : nullptr;
  if (folding == nullptr && (string || !IndexableKey(key))) {
    // Strings compared character by character: one scope reads the locale
    // once for all of them.
    CaseFold fold;
    return EntryWith(key, folding, prepare);
  }
  return EntryWith(key, folding, prepare);
}

VarData& VarDataDictionary::EntryWith(const VarData& key, const CaseFolding* folding,
                                      bool prepare) {
  if (prepare) {
    PrepareIndex(folding);
    if (IsStringKey(key)) PreparePrefixes(folding);
  }
  const FoldedKey search{key, folding};
  const bool indexed = index_ != nullptr && IndexableKey(key);
  std::uint32_t hash = 0;
  Entries::iterator place;
  if (indexed) {
    hash = HashKey(key, *index_folding_);
    IndexSlot* slot = Probe(key, hash, *index_folding_);
    if (slot->hash != 0) return slot->entry->second;
    place = entries_.lower_bound(search);
  } else {
    place = entries_.lower_bound(search);
    if (place != entries_.end() && !KeyLess(&order_)(search, place->first)) return place->second;
  }
  const Inserting inserting(order_.inserting, search);
  // Raises std::bad_alloc before anything changed.
  const Entries::iterator added =
      entries_.emplace_hint(place, std::piecewise_construct,
                            std::forward_as_tuple(key, search.prefix), std::forward_as_tuple());
  if (indexed) IndexInsert(hash, added);
  return added->second;
}

void VarDataDictionary::PreparePrefixes(const CaseFolding* folding) noexcept {
  if (order_.prefixes == folding) return;
  if (folding != nullptr) {
    for (auto& entry : entries_) entry.first.prefix = PrefixOfKey(entry.first.key, *folding);
  }
  order_.prefixes = folding;
}

// ---- The index -----------------------------------------------------------------

void VarDataDictionary::PrepareIndex(const CaseFolding* folding) noexcept {
  if (folding == nullptr) {
    DropIndex();
    return;
  }
  if (index_ != nullptr && index_folding_ == folding) return;
  if (entries_.size() + 1 < kIndexFrom) {
    DropIndex();  // built for another folding: of no use
    return;
  }
  if (!BuildIndex(*folding, entries_.size() + 1)) DropIndex();
}

bool VarDataDictionary::BuildIndex(const CaseFolding& folding, std::size_t entries) noexcept {
  std::size_t capacity = 16;
  while (capacity * 7 < entries * 10) {
    if (capacity > (static_cast<std::size_t>(kUsedBit) >> 1)) return false;
    capacity *= 2;
  }
  if (capacity > static_cast<std::size_t>(-1) / sizeof(IndexSlot)) return false;
  auto* slots = static_cast<IndexSlot*>(Allocate(capacity * sizeof(IndexSlot)));
  if (slots == nullptr) return false;
  for (std::size_t i = 0; i < capacity; ++i) new (&slots[i]) IndexSlot{0, Entries::iterator()};
  IndexSlot* old = index_;
  const std::uint32_t old_capacity = index_capacity_;
  const bool rehash = old != nullptr && index_folding_ == &folding;
  index_ = slots;
  index_capacity_ = static_cast<std::uint32_t>(capacity);
  index_used_ = 0;
  index_folding_ = &folding;
  const std::uint32_t mask = index_capacity_ - 1;
  auto place = [this, mask](std::uint32_t hash, Entries::iterator entry) {
    std::uint32_t i = hash & mask;
    while (index_[i].hash != 0) i = (i + 1) & mask;
    index_[i] = IndexSlot{hash, entry};
    ++index_used_;
  };
  if (rehash) {
    // Growing: the stored hashes stay good.
    for (std::uint32_t i = 0; i < old_capacity; ++i) {
      if (old[i].hash != 0) place(old[i].hash, old[i].entry);
    }
  } else {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (IndexableKey(entry->first.key)) {
        place(HashKey(entry->first.key, folding) | kUsedBit, entry);
      }
    }
  }
  Deallocate(old);
  return true;
}

std::size_t VarDataDictionary::SampleEntries(Entries::const_iterator* samples,
                                             std::size_t count) const noexcept {
  if (index_ == nullptr || count == 0) return 0;
  // One sample from each of `count` equal stretches of the slots: the first
  // used slot of the stretch, if any.
  const std::size_t stretch = index_capacity_ / count;
  if (stretch == 0) return 0;
  std::size_t taken = 0;
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t i = k * stretch; i < (k + 1) * stretch; ++i) {
      if (index_[i].hash != 0) {
        samples[taken++] = index_[i].entry;
        break;
      }
    }
  }
  return taken;
}

void VarDataDictionary::DropIndex() noexcept {
  Deallocate(index_);
  index_ = nullptr;
  index_capacity_ = 0;
  index_used_ = 0;
  index_folding_ = nullptr;
}

VarDataDictionary::IndexSlot* VarDataDictionary::Probe(const VarData& key, std::uint32_t hash,
                                                       const CaseFolding& folding) {
  const std::uint32_t stored = hash | kUsedBit;
  const std::uint32_t mask = index_capacity_ - 1;
  for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
    IndexSlot& slot = index_[i];
    if (slot.hash == 0) return &slot;
    if (slot.hash == stored && SameKey(key, slot.entry->first.key, folding)) return &slot;
  }
}

void VarDataDictionary::IndexInsert(std::uint32_t hash, Entries::iterator entry) noexcept {
  const std::size_t used = static_cast<std::size_t>(index_used_) + 1;
  if (used * 10 > static_cast<std::size_t>(index_capacity_) * 7 &&
      !BuildIndex(*index_folding_, used)) {
    DropIndex();
    return;
  }
  const std::uint32_t mask = index_capacity_ - 1;
  std::uint32_t i = hash & mask;
  while (index_[i].hash != 0) i = (i + 1) & mask;
  index_[i] = IndexSlot{hash | kUsedBit, entry};
  ++index_used_;
}

// Backward-shift deletion: the places after the freed one that probed past
// it move back, so that no probe stops early and no tombstone is needed.
void VarDataDictionary::IndexErase(IndexSlot* slot) noexcept {
  const std::uint32_t mask = index_capacity_ - 1;
  auto hole = static_cast<std::uint32_t>(slot - index_);
  for (std::uint32_t i = (hole + 1) & mask; index_[i].hash != 0; i = (i + 1) & mask) {
    const std::uint32_t home = index_[i].hash & mask;
    // The entry at i may fill the hole when its home is not in (hole, i].
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    index_[hole] = index_[i];
    hole = i;
  }
  index_[hole] = IndexSlot{0, Entries::iterator()};
  --index_used_;
}

IVarDataIterator* VarDataDictionary::MakeIterator(Entries::iterator position) {
  return new (std::nothrow) VarDataDictionaryIterator(&entries_, position);
}

IVarDataIterator* VarDataDictionary::Begin() { return MakeIterator(entries_.begin()); }

IVarDataIterator* VarDataDictionary::End() { return MakeIterator(entries_.end()); }

IVarDataIterator* VarDataDictionary::Find(const VarData& key) {
  return MakeIterator(Lookup(key));
}

void VarDataDictionary::Remove(const VarData& key) {
  CaseFold fold;  // strings nested in a container key, or folded one by one
  const CaseFolding* folding = nullptr;
  if (IsStringKey(key)) {
    folding = fold.Table();
    PrepareIndex(folding);
  }
  if (index_ != nullptr && IndexableKey(key)) {
    IndexSlot* slot = Probe(key, HashKey(key, *index_folding_), *index_folding_);
    if (slot->hash == 0) return;
    const Entries::iterator entry = slot->entry;
    IndexErase(slot);
    entries_.erase(entry);
  } else {
    const auto found = entries_.find(FoldedKey{key, folding});
    if (found == entries_.end()) return;
    entries_.erase(found);
  }
  if (entries_.empty()) pool_.ReleaseIfUnused();
}

bool VarDataDictionary::HasKey(const VarData& key) { return Lookup(key) != entries_.end(); }

IVarDataDictionary* VarDataDictionary::Clone() {
  VarDataDictionary* copy = Create();
  if (copy == nullptr) return nullptr;
  // Keys and values are copied as values: their guts are shared.
  try {
    copy->entries_ = entries_;
    copy->order_.prefixes = order_.prefixes;  // the prefixes came with the keys
  } catch (const std::bad_alloc&) {
    copy->Release();  // the nodes copied so far go with it
    return nullptr;
  }
  // The copy's index, when memory allows; the copy works without it too.
  CaseFold fold;
  const CaseFolding* folding =
      copy->entries_.size() >= kIndexFrom ? fold.Table() : nullptr;
  if (folding != nullptr && copy->entries_.size() >= kIndexFrom &&
      !copy->BuildIndex(*folding, copy->entries_.size())) {
    copy->DropIndex();
  }
  return copy;
}

std::int32_t VarDataDictionary::Compare(IVarDataGuts* other) {
  const LookThrough<IVarDataDictionary> that(other, IID_IVarDataDictionary);
  if (that.get() == this) return 0;
  // Each key and each value is compared once, one way round: Compare is
  // antisymmetric (a NaN is before everything both ways round, and a pair
  // with a negative result returns at once), so the other way round would
  // give nothing new, and comparing twice would cost two comparisons per
  // level of nested dictionaries: time exponential in the depth. Another
  // module's dictionary is read through its iterators.
  CaseFold fold;  // one reading of the locale for every key compared
  EntryWalk q(that);
  auto p = entries_.begin();
  for (; p != entries_.end() && !q.AtEnd(); ++p, q.Next()) {
    const std::int32_t keys = CompareKeys(p->first.key, q.Key());
    if (keys != 0) return keys < 0 ? -1 : 1;
    const std::int32_t values = p->second.Compare(q.Value());
    if (values != 0) return values < 0 ? -1 : 1;
  }
  if (p == entries_.end() && !q.AtEnd()) return -1;
  // Same count and every pair equal, or the other ran out first.
  return p == entries_.end() ? 0 : 1;
}

std::int32_t CompareDictionaryKeys(IVarDataDictionary* a, IVarDataDictionary* b,
                                   const CaseFolding* folding) {
  // Entry by entry, keys and values both in the key order; the one that
  // runs out first is before. Another module's dictionary is read through
  // its iterators.
  EntryWalk p(a);
  EntryWalk q(b);
  for (; !p.AtEnd() && !q.AtEnd(); p.Next(), q.Next()) {
    const std::int32_t keys = CompareKeys(p.Key(), q.Key(), folding);
    if (keys != 0) return keys < 0 ? -1 : 1;
    const std::int32_t values = CompareKeys(p.Value(), q.Value(), folding);
    if (values != 0) return values < 0 ? -1 : 1;
  }
  if (p.AtEnd()) return q.AtEnd() ? 0 : -1;
  return 1;
}

// ---- EntryWalk -------------------------------------------------------------------

EntryWalk::EntryWalk(IVarDataDictionary* dictionary) noexcept {
  Start(dictionary, OwnDictionary(dictionary));
}

EntryWalk::EntryWalk(const LookThrough<IVarDataDictionary>& dictionary) noexcept {
  Start(dictionary.get(), dictionary.Borrowed()
                              ? static_cast<const VarDataDictionary*>(dictionary.get())
                              : nullptr);
}

void EntryWalk::Start(IVarDataDictionary* dictionary, const VarDataDictionary* own) noexcept {
  if (dictionary == nullptr) return;
  own_ = own;
  if (own_ != nullptr) {
    position_ = own_->entries().begin();
    return;
  }
  at_ = dictionary->Begin();
  end_ = at_ != nullptr ? dictionary->End() : nullptr;
  if (end_ == nullptr && at_ != nullptr) {
    at_->Destroy();
    at_ = nullptr;
  }
}

EntryWalk::~EntryWalk() {
  if (at_ != nullptr) at_->Destroy();
  if (end_ != nullptr) end_->Destroy();
}

// ---- VarDataDictionaryIterator -----------------------------------------------

namespace {
// The block of a destroyed iterator, ready for the next one, or null. Every
// iterator block has one size.
std::atomic<void*> g_spare_iterator{nullptr};
}  // namespace

void* VarDataDictionaryIterator::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* block = g_spare_iterator.exchange(nullptr, std::memory_order_acquire);
  if (block == nullptr) return Allocate(size);
  if (!AllocationShouldFail()) return block;
  operator delete(block);
  return nullptr;
}

void VarDataDictionaryIterator::operator delete(void* block) noexcept {
  if (block == nullptr) return;
  void* none = nullptr;
  if (!g_spare_iterator.compare_exchange_strong(none, block, std::memory_order_release,
                                                std::memory_order_relaxed)) {
    Deallocate(block);
  }
}

VarData& VarDataDictionaryIterator::Value() {
  if (position_ != entries_->end()) return position_->second;
  none_.Clear();  // a caller may have written into it
  return none_;
}

const VarData& VarDataDictionaryIterator::Key() {
  if (position_ != entries_->end()) return position_->first.key;
  none_.Clear();
  return none_;
}

bool VarDataDictionaryIterator::Equals(IVarDataIterator* other) {
  auto* that = static_cast<VarDataDictionaryIterator*>(other);
  return entries_ == that->entries_ && position_ == that->position_;
}

IVarDataIterator* VarDataDictionaryIterator::Clone() {
  return new (std::nothrow) VarDataDictionaryIterator(entries_, position_);
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

IVarDataDictionary* NewVarDataDictionary(void) { return qvd::VarDataDictionary::Create(); }

// Another module's dictionary through its slots; a module's own exception
// of the library's compiler is reported like the library's.
VarData* QvdAbiDictionaryGet(IVarDataDictionary* dictionary, const VarData* key) {
  if (dictionary == nullptr || key == nullptr) return nullptr;
  if (qvd::VarDataDictionary* own = qvd::OwnDictionary(dictionary)) return own->Value(*key);
  try {
    if (!dictionary->HasKey(*key)) return nullptr;
#if QVD_MSVC_SLOT_FORMS
    return &dictionary->GetEntry(*key);
#else
    return &dictionary->Get(*key);
#endif
  } catch (const KeyErrorException&) {
    return nullptr;
  }
}

bool QvdAbiDictionarySet(IVarDataDictionary* dictionary, const VarData* key, const VarData* value) {
  if (dictionary == nullptr || key == nullptr || value == nullptr) return false;
  if (qvd::VarDataDictionary* own = qvd::OwnDictionary(dictionary)) {
    return own->TrySet(*key, *value);
  }
  try {
#if QVD_MSVC_SLOT_FORMS
    dictionary->SetSlot(*key, *value);
#else
    dictionary->Set(*key, *value);
#endif
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

VarData* QvdAbiDictionaryGetOrAdd(IVarDataDictionary* dictionary, const VarData* key) {
  if (dictionary == nullptr || key == nullptr) return nullptr;
  if (qvd::VarDataDictionary* own = qvd::OwnDictionary(dictionary)) return own->TryEntry(*key);
  try {
#if QVD_MSVC_SLOT_FORMS
    return &dictionary->GetOrAddSlot(*key);
#else
    return &dictionary->GetOrAdd(*key);
#endif
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

QVD_EXTERN_C_END
