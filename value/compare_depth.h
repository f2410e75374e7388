// The nesting depth of the container comparisons running on this thread, so
// that Compare and the dictionary's key order stop descending at
// kMaxNestingDepth.
#ifndef QVDYNAMIC_VALUE_COMPARE_DEPTH_H
#define QVDYNAMIC_VALUE_COMPARE_DEPTH_H

#include <cstdint>

#include "qvdynamic/types.h"

namespace qvd {

// One level of container comparison, for the life of the object.
class CompareLevel {
 public:
  CompareLevel() noexcept { ++Depth(); }
  ~CompareLevel() { --Depth(); }
  CompareLevel(const CompareLevel&) = delete;
  CompareLevel& operator=(const CompareLevel&) = delete;

  // Whether comparisons on this thread are kMaxNestingDepth containers deep.
  static bool AtLimit() noexcept { return Depth() >= kMaxNestingDepth; }

 private:
  static std::uint32_t& Depth() noexcept;
};

}  // namespace qvd

#endif  // QVDYNAMIC_VALUE_COMPARE_DEPTH_H
