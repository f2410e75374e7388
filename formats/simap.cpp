// The string-to-integer map: a handle cell pointing at contents that copies
// share until one of them inserts.
#include "qvdynamic/simap.h"

#include <map>
#include <new>
#include <utility>

#include "formats/counted_text.h"
#include "qvdynamic/astring.h"
#include "runtime/alloc.h"

struct SIMapCell;

namespace {

struct Contents {
  std::uint32_t shares = 1;  // handle cells pointing here
  std::map<AString, std::int32_t, qvd::NameOrder,
           qvd::LibraryAllocator<std::pair<const AString, std::int32_t>>>
      map;
};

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
      } catch (...) {
        qvd::Delete(own);
        throw;
      }
      DropShare(contents);
      map->contents = contents = own;
    }
    contents->map.insert(std::move(pair));
  } catch (...) {
    // Out of memory: the map is left as it was.
  }
}

int32_t SIMapFind(SIMapHandle map, const SIMapKey* key) {
  if (map == nullptr || key == nullptr) return -1;
  Contents* contents = Reach(map);
  if (contents == nullptr) return -1;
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
  auto found = contents->map.find(key);
  return found != contents->map.end() ? found->second : -1;
}

std::int32_t qvd::SIMapFindFolded(SIMapHandle map, const FoldedText& key) {
  if (map == nullptr) return -1;
  Contents* contents = Reach(map);
  if (contents == nullptr) return -1;
  auto found = contents->map.find(key);
  if (found != contents->map.end() && CompareNames(found->first, key.text) == 0) {
    return found->second;
  }
  return SIMapFindText(map, key.text);
}
