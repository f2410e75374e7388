/*
 * Checks that a block from qvd_malloc can be written in full and handed back to qvd_free, and that
 * the DoLogObject calls leave their arguments alone.
 */
#include "qvdynamic/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MemoryTest, MallocAndFreeShareTheLibraryHeap) {
  auto* block = static_cast<unsigned char*>(qvd_malloc(64));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 64);  // the whole block is usable
  qvd_free(block);
  qvd_free(nullptr);  // accepted, does nothing
}

TEST(MemoryTest, LogObjectEntriesAcceptAnyArgumentsAndDoNothing) {
  int object = 42;
  DoLogObjectCreate();
  // Mixed types and counts must all compile and link.
  DoLogObjectCreate(&object, "name", 3.5);
  DoLogObjectDestroy(&object);
  DoLogObjectDestroy(1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(object, 42);
}

}  // namespace
