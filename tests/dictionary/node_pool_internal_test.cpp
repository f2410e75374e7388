// A dictionary's nodes come from its own pool: a removed entry's node is
// reused by the next entry, an emptied dictionary gives its blocks back, and
// nodes of another size than the first are not the pool's.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "dictionary/node_pool.h"
#include "internal/live_guts_test.h"
#include "qvdynamic.h"
#include "runtime/alloc.h"

namespace {

using NodePoolTest = LiveGutsTest;

// Whether Set of `key` ran without any allocation: the first allocation from
// now fails, and a Set that needs one adds nothing (it raises, or with the
// MSVC slot forms changes nothing).
bool SetWithoutAllocating(IVarDataDictionary* dictionary, const VarData& key) {
  qvd::FailAllocationAfter(1);
  try {
    dictionary->Set(key, VarData(1.0));
  } catch (const std::bad_alloc&) {
  }
  qvd::FailAllocationAfter(0);
  return dictionary->HasKey(key);
}

TEST_F(NodePoolTest, RemovedNodesAreReusedAndAnEmptiedDictionaryGivesItsBlocksBack) {
  VarData value = VarData::NewDictionary();
  auto* dictionary = static_cast<IVarDataDictionary*>(value.Guts());
  for (int i = 0; i < 3; ++i) dictionary->Set(VarData(static_cast<double>(i)), VarData(1.0));
  // Blocks of 1 and 2 nodes are full: the 4th entry needs a block.
  EXPECT_FALSE(SetWithoutAllocating(dictionary, VarData(3.0)));
  dictionary->Remove(VarData(1.0));
  EXPECT_TRUE(SetWithoutAllocating(dictionary, VarData(3.0))) << "the removed entry's node";
  for (double key : {0.0, 2.0, 3.0}) dictionary->Remove(VarData(key));
  EXPECT_EQ(dictionary->GetCount(), 0u);
  EXPECT_FALSE(SetWithoutAllocating(dictionary, VarData(4.0))) << "the blocks went back";
  dictionary->Set(VarData(4.0), VarData(1.0));
  EXPECT_EQ(dictionary->GetCount(), 1u);
}

TEST_F(NodePoolTest, ServesOneNodeSizeAndReleasesOnlyWhenUnused) {
  struct alignas(8) Node {
    unsigned char bytes[40];
  };
  qvd::NodePool pool;
  EXPECT_TRUE(pool.Serves(sizeof(Node), alignof(Node)));
  EXPECT_FALSE(pool.Serves(sizeof(Node) + 8, alignof(Node))) << "another size";
  EXPECT_FALSE(pool.Serves(sizeof(Node) - 8, alignof(Node))) << "another size";
  void* a = pool.Take();
  void* b = pool.Take();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(Node), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(Node), 0u);
  pool.Give(a);
  pool.ReleaseIfUnused();  // b is still in use: nothing goes
  EXPECT_EQ(pool.Take(), a) << "the freed node first";
  pool.Give(a);
  pool.Give(b);
  pool.ReleaseIfUnused();
  qvd::FailAllocationAfter(1);
  EXPECT_EQ(pool.Take(), nullptr) << "released: a new block is needed, and fails";
  qvd::FailAllocationAfter(0);
}

}  // namespace
