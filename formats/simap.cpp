// The string-to-integer map: a handle cell pointing at contents that copies
// share until one of them inserts.
#include "qvdynamic/simap.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "formats/counted_text.h"
#include "qvdynamic/astring.h"
#include "runtime/alloc.h"

struct SIMapCell;

namespace {

using Entry = std::pair<const AString, std::int32_t>;

struct Contents {
  std::uint32_t shares = 1;  // handle cells pointing here
  std::map<AString, std::int32_t, qvd::NameOrder, qvd::LibraryAllocator<Entry>> map;
  // The keys as they were written, hashed over their bytes: a name looked up
  // in the spelling it was inserted with is found without folding a byte.
  // The map's order decides everything else: bytes equal to a key's compare
  // equal to it, so that key is the one the map finds. Open addressing over
  // a power of two of slots, at most half of them used; null is empty.
  std::vector<const Entry*, qvd::LibraryAllocator<const Entry*>> index;
};

// The bytes eight at a time, each word mixed in by a multiplication, the
// last few bytes gathered into a word of their own; the arithmetic wraps
// modulo 2^64. Words are read in the machine's byte order: the hash lives
// only in this process.
std::uint32_t HashBytes(const char* text, std::uint32_t length) {
  constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDu;
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ length;
  std::uint32_t i = 0;
  for (; length - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (i < length) {
    std::uint64_t word = 0;
    for (unsigned shift = 0; i < length; ++i, shift += 8) {
      word |= std::uint64_t{static_cast<unsigned char>(text[i])} << shift;
    }
    hash = (hash ^ word) * kMultiplier;
  }
  hash ^= hash >> 32;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 29;
  return static_cast<std::uint32_t>(hash);
}

// Enters a key of the map into slots with room for it.
void Place(std::vector<const Entry*, qvd::LibraryAllocator<const Entry*>>& slots,
           const Entry* entry) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = HashBytes(entry->first.c_str(), entry->first.length()) & mask;
  while (slots[i] != nullptr) i = (i + 1) & mask;
  slots[i] = entry;
}

// Makes room in the index for `keys` keys, entering the map's keys again
// when it grows. Raises std::bad_alloc, the index as it was, when memory
// runs out.
void ReserveIndex(Contents& contents, std::size_t keys) {
  if (keys <= contents.index.size() / 2) return;
  std::size_t slots = contents.index.empty() ? 16 : contents.index.size() * 2;
  while (slots / 2 < keys) slots *= 2;
  std::vector<const Entry*, qvd::LibraryAllocator<const Entry*>> grown(slots, nullptr);
  for (const Entry& entry : contents.map) Place(grown, &entry);
  contents.index.swap(grown);
}

// The key whose bytes are exactly these, or null.
const Entry* FindExact(const Contents& contents, const char* text, std::uint32_t length) {
  if (contents.index.empty()) return nullptr;
  const std::size_t mask = contents.index.size() - 1;
  for (std::size_t i = HashBytes(text, length) & mask; contents.index[i] != nullptr;
       i = (i + 1) & mask) {
    const Entry* entry = contents.index[i];
    if (entry->first.length() == length && std::memcmp(entry->first.c_str(), text, length) == 0) {
      return entry;
    }
  }
  return nullptr;
}

}  // namespace

struct SIMapCell {
  Contents* contents = nullptr;  // null until first used
};

namespace {

// The cell's contents, made on first use; null when they cannot be made.
Contents* Reach(SIMapCell* cell) {
  if (cell->contents == nullptr) cell->contents = qvd::New<Contents>();
  return cell->contents;
}

// Drops one handle's share of the contents, freeing them with the last.
void DropShare(Contents* contents) {
  if (--contents->shares == 0) qvd::Delete(contents);
}

}  // namespace

QVD_EXTERN_C_BEGIN

SIMapHandle SIMapCreate(void) { return qvd::New<SIMapCell>(); }

void SIMapInsert(SIMapHandle map, const SIMapKey* key, int32_t value) {
  if (map == nullptr || key == nullptr) return;
  qvd::CaseFold fold;  // one reading of the locale for the whole insertion
  try {
    std::pair<AString, std::int32_t> pair(*key, value);
    Contents* contents = Reach(map);
    if (contents == nullptr) return;
    if (contents->shares > 1) {
      // Detach: this handle gets contents of its own.
      Contents* own = qvd::New<Contents>();
      if (own == nullptr) return;
      try {
        own->map = contents->map;
        ReserveIndex(*own, own->map.size() + 1);
      } catch (...) {
        qvd::Delete(own);
        throw;
      }
      DropShare(contents);
      map->contents = contents = own;
    }
    ReserveIndex(*contents, contents->map.size() + 1);
    const auto inserted = contents->map.insert(std::move(pair));
    if (inserted.second) Place(contents->index, &*inserted.first);
  } catch (...) {
    // Out of memory: the map is left as it was.
  }
}

int32_t SIMapFind(SIMapHandle map, const SIMapKey* key) {
  if (map == nullptr || key == nullptr) return -1;
  Contents* contents = Reach(map);
  if (contents == nullptr) return -1;
  if (const Entry* exact = FindExact(*contents, key->c_str(), key->length())) return exact->second;
  qvd::CaseFold fold;
  auto found = contents->map.find(*key);
  return found != contents->map.end() ? found->second : -1;
}

int32_t SIMapSize(SIMapHandle map) {
  if (map == nullptr) return 0;
  Contents* contents = Reach(map);
  return contents != nullptr ? static_cast<int32_t>(contents->map.size()) : 0;
}

SIMapHandle SIMapCopy(SIMapHandle map) {
  if (map == nullptr) return nullptr;
  SIMapCell* copy = qvd::New<SIMapCell>();
  if (copy == nullptr) return nullptr;
  if (map->contents != nullptr) ++map->contents->shares;
  copy->contents = map->contents;
  return copy;
}

void SIMapDestroy(SIMapHandle map) {
  if (map == nullptr) return;
  if (map->contents != nullptr) DropShare(map->contents);
  qvd::Delete(map);
}

QVD_EXTERN_C_END

std::int32_t qvd::SIMapFindText(SIMapHandle map, CountedText key) {
  if (map == nullptr) return -1;
  Contents* contents = Reach(map);
  if (contents == nullptr) return -1;
  if (const Entry* exact = FindExact(*contents, key.text, key.length)) return exact->second;
  CaseFold fold;
  auto found = contents->map.find(key);
  return found != contents->map.end() ? found->second : -1;
}

std::int32_t qvd::SIMapFindFolded(SIMapHandle map, const FoldedText& key) {
  if (map == nullptr) return -1;
  Contents* contents = Reach(map);
  if (contents == nullptr) return -1;
  if (const Entry* exact = FindExact(*contents, key.text.text, key.text.length)) {
    return exact->second;
  }
  CaseFold fold;
  auto found = contents->map.find(key);
  if (found != contents->map.end() && CompareNames(found->first, key.text) == 0) {
    return found->second;
  }
  return SIMapFindText(map, key.text);
}
