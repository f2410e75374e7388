// The renderer and the readers never allocate: every operator new of the
// process is counted while they run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "qvdynamic/text.h"
#include "test_support.h"
#include "text/read.h"

// ThreadSanitizer's runtime defines operator new itself: under it nothing is
// counted and the test is skipped.
#if defined(__SANITIZE_THREAD__)
#define QVD_COUNT_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QVD_COUNT_NEW 0
#endif
#endif
#if !defined(QVD_COUNT_NEW)
#define QVD_COUNT_NEW 1
#endif

namespace {
std::atomic<long> g_allocations{0};
}

#if QVD_COUNT_NEW

// The replacements pair malloc with free; GCC, seeing both inlined at a
// call site, would take them for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif

namespace {

TEST(TextAllocationTest, RenderingAndReadingAllocateNothing) {
#if !QVD_COUNT_NEW
  GTEST_SKIP() << "operator new belongs to the sanitizer here";
#endif
  const double values[] = {0.0, -1.5, 1234567.0, 1e-300, 1e300, 37256.75, 2147483647.0, HUGE_VAL};
  const char* texts[] = {"on", "  -17.5  ", "2.5E-3", "0x1F", "1e65536", "1:30.5", "2:03:00:00",
                         "12/31/2001  23:59:59", "2001-12-31 18:00", "12/31", "garbage", ""};
  qvd::CurrentYear();  // the once-only initialisation is not the readers' business
  const long before = g_allocations.load();
  char buffer[64];
  long sink = 0;
  for (double value : values) {
    for (std::int32_t code = -1; code <= kDisplayFormatCount; ++code) {
      for (std::uint32_t size : {0u, 1u, 6u, 64u}) sink += RenderDouble(value, code, buffer, size);
    }
  }
  EXPECT_EQ(g_allocations.load(), before);
  for (const char* text : texts) {
    WideString wide;
    wide.reserve(64);
    for (const char* p = text; *p != '\0'; ++p) wide.push_back(static_cast<qvd_wchar>(*p));
    const long start = g_allocations.load();
    bool word = false;
    double number = 0.0;
    sink += ReadBoolWord(text, &word) + ReadBoolWord(wide.c_str(), &word);
    sink += ReadNumber(text, &number) + ReadNumber(wide.c_str(), &number);
    sink += ReadDateTime(text, &number) + ReadDateTime(wide.c_str(), &number);
    EXPECT_EQ(g_allocations.load(), start) << text;
  }
  EXPECT_NE(sink, 0);
}

}  // namespace
