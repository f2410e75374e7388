/*
 * Drives the map through its handle functions, with string keys that ignore case and 32-bit
 * integer values. The two helpers build a key for each call, and the tests cover lookup,
 * duplicates, copies and null arguments. Copies share contents until an insert separates them, yet
 * each handle is destroyed on its own.
 */
#include "qvdynamic/simap.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "qvdynamic/astring.h"

namespace {

std::int32_t Find(SIMapHandle map, const char* key) {
  AString k(key);
  return SIMapFind(map, &k);
}

// The key is gone when this returns, so later lookups succeed only if the map does not depend on
// the caller's AString object.
void Insert(SIMapHandle map, const char* key, std::int32_t value) {
  AString k(key);
  SIMapInsert(map, &k, value);
}

TEST(SIMapTest, NewMapIsEmpty) {
  SIMapHandle map = SIMapCreate();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Find(map, "any"), -1);
  EXPECT_EQ(SIMapSize(map), 0);
  SIMapDestroy(map);
}

TEST(SIMapTest, KeysIgnoreCaseAndTheFirstInsertStays) {
  SIMapHandle map = SIMapCreate();
  Insert(map, "Column", 3);
  EXPECT_EQ(Find(map, "COLUMN"), 3);
  EXPECT_EQ(Find(map, "column"), 3);
  // A key that differs only in case is a duplicate: 3 is not replaced by 7 and the size stays 1.
  Insert(map, "COLUMN", 7);
  EXPECT_EQ(Find(map, "Column"), 3);
  EXPECT_EQ(SIMapSize(map), 1);
  Insert(map, "Col", 1);  // a key orders before a longer one that starts with it
  EXPECT_EQ(Find(map, "col"), 1);
  EXPECT_EQ(Find(map, "Colu"), -1);
  Insert(map, "minus", -1);  // a stored -1 reads as absence
  EXPECT_EQ(Find(map, "minus"), -1);
  // The size counts the entry stored as -1, which a lookup cannot tell from a missing key: Column,
  // Col and minus make three.
  EXPECT_EQ(SIMapSize(map), 3);
  SIMapDestroy(map);
}

TEST(SIMapTest, CopiesShareUntilOneInserts) {
  SIMapHandle a = SIMapCreate();
  Insert(a, "shared", 1);
  SIMapHandle b = SIMapCopy(a);
  EXPECT_EQ(Find(b, "shared"), 1);
  Insert(b, "only b", 2);
  EXPECT_EQ(Find(a, "only b"), -1);
  Insert(a, "only a", 3);
  EXPECT_EQ(Find(b, "only a"), -1);
  EXPECT_EQ(SIMapSize(a), 2);
  EXPECT_EQ(SIMapSize(b), 2);
  SIMapDestroy(a);  // the other handle keeps its keys
  EXPECT_EQ(Find(b, "shared"), 1);
  SIMapDestroy(b);

  // A copy of a handle that never held a key.
  SIMapHandle never = SIMapCreate();
  SIMapHandle copy = SIMapCopy(never);
  Insert(copy, "k", 5);
  EXPECT_EQ(Find(never, "k"), -1);
  EXPECT_EQ(Find(copy, "k"), 5);
  SIMapDestroy(never);
  SIMapDestroy(copy);
}

TEST(SIMapTest, NullHandlesAndKeysAreHarmless) {
  AString key("k");
  SIMapDestroy(nullptr);
  SIMapInsert(nullptr, &key, 1);
  EXPECT_EQ(SIMapFind(nullptr, &key), -1);
  EXPECT_EQ(SIMapSize(nullptr), 0);
  EXPECT_EQ(SIMapCopy(nullptr), nullptr);
  SIMapHandle map = SIMapCreate();
  SIMapInsert(map, nullptr, 1);
  EXPECT_EQ(SIMapFind(map, nullptr), -1);
  EXPECT_EQ(SIMapSize(map), 0);
  SIMapDestroy(map);
}

TEST(SIMapTest, ManyKeysAreFoundInEverySpellingAlsoAfterACopyDetaches) {
  SIMapHandle map = SIMapCreate();
  char name[32];
  // Numeric order is not key order: Column10 arrives after Column9 but sorts between Column1 and
  // Column2, so inserts also land in the middle.
  for (int i = 0; i < 300; ++i) {
    std::snprintf(name, sizeof name, "Column%d", i);
    const AString key(name);
    SIMapInsert(map, &key, i);
  }
  SIMapHandle copy = SIMapCopy(map);
  const AString extra("Extra");
  SIMapInsert(copy, &extra, 300);  // the copy gets contents of its own
  for (SIMapHandle handle : {map, copy}) {
    for (int i = 0; i < 300; ++i) {
      std::snprintf(name, sizeof name, "Column%d", i);
      EXPECT_EQ(Find(handle, name), i) << name;
      std::snprintf(name, sizeof name, "COLUMN%d", i);
      EXPECT_EQ(Find(handle, name), i) << name;
    }
    // The last index is 299; the value 300 is stored in the copy alone, under Extra.
    EXPECT_EQ(Find(handle, "Column300"), -1);
  }
  EXPECT_EQ(Find(copy, "extra"), 300);
  EXPECT_EQ(Find(map, "Extra"), -1);
  SIMapDestroy(copy);
  SIMapDestroy(map);
}

}  // namespace
