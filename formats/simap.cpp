// The string-to-integer map: a handle cell pointing at contents that copies
// share until one of them inserts.
#include "qvdynamic/simap.h"

#include <map>
#include <new>

#include "formats/counted_text.h"
#include "qvdynamic/astring.h"

struct SIMapCell;

namespace {

struct Contents {
  std::uint32_t shares = 1;  // handle cells pointing here
  std::map<AString, std::int32_t, qvd::NameOrder> map;
};

}  // namespace

struct SIMapCell {
  Contents* contents = nullptr;  // null until first used
};

namespace {

// The cell's contents, made on first use; null when they cannot be made.
Contents* Reach(SIMapCell* cell) {
  if (cell->contents == nullptr) cell->contents = new (std::nothrow) Contents;
  return cell->contents;
}

// Drops one handle's share of the contents, freeing them with the last.
void DropShare(Contents* contents) {
  if (--contents->shares == 0) delete contents;
}

}  // namespace

QVD_EXTERN_C_BEGIN

SIMapHandle SIMapCreate(void) { return new (std::nothrow) SIMapCell; }

void SIMapInsert(SIMapHandle map, const SIMapKey* key, int32_t value) {
  if (map == nullptr || key == nullptr) return;
  try {
    std::pair<AString, std::int32_t> pair(*key, value);
    Contents* contents = Reach(map);
    if (contents == nullptr) return;
    if (contents->shares > 1) {
      // Detach: this handle gets contents of its own.
      auto* own = new Contents;
      own->map = contents->map;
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
  auto* copy = new (std::nothrow) SIMapCell;
  if (copy == nullptr) return nullptr;
  if (map->contents != nullptr) ++map->contents->shares;
  copy->contents = map->contents;
  return copy;
}

void SIMapDestroy(SIMapHandle map) {
  if (map == nullptr) return;
  if (map->contents != nullptr) DropShare(map->contents);
  delete map;
}

QVD_EXTERN_C_END

std::int32_t qvd::SIMapFindText(SIMapHandle map, CountedText key) {
  if (map == nullptr) return -1;
  Contents* contents = Reach(map);
  if (contents == nullptr) return -1;
  auto found = contents->map.find(key);
  return found != contents->map.end() ? found->second : -1;
}
