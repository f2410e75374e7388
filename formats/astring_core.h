// The library's side of AString's members, for the exported functions of
// formats/astring.cpp and the library's own code.
#ifndef QVDYNAMIC_FORMATS_ASTRING_CORE_H
#define QVDYNAMIC_FORMATS_ASTRING_CORE_H

#include <cstdint>
#include <cstring>

#include "formats/counted_text.h"
#include "qvdynamic/astring.h"
#include "runtime/alloc.h"

namespace qvd {

// The library's side of AString's members: storage from the library's
// allocator (what qvd_malloc and qvd_free hand out and take back).
struct AStringCore {
  static std::int32_t Assign(AString& self, const char* text, std::uint32_t count) {
    if (count == AString::npos) return QVD_ABI_LENGTH_ERROR;
    char* copy = nullptr;
    if (count != 0) {
      // The new storage is filled before the old goes: `text` may point into
      // this string.
      copy = static_cast<char*>(Allocate(count + 1));
      if (copy == nullptr) return QVD_ABI_NO_MEMORY;
      std::memcpy(copy, text, count);
      copy[count] = '\0';
    }
    Deallocate(self.text_);
    self.text_ = copy;
    self.length_ = count;
    return QVD_ABI_OK;
  }

  static std::int32_t AssignPart(AString& self, const AString& other, std::uint32_t position,
                                 std::uint32_t count) {
    if (position > other.length_) return QVD_ABI_OUT_OF_RANGE;
    const std::uint32_t available = other.length_ - position;
    return Assign(self, other.c_str() + position, count < available ? count : available);
  }

  static void Free(AString& self) {
    Deallocate(self.text_);
    self.text_ = nullptr;
    self.length_ = 0;
  }

  static std::int32_t Compare(const AString& self, std::uint32_t position, std::uint32_t count,
                              const char* other, std::uint32_t other_length,
                              std::int32_t* result) {
    if (position > self.length_) return QVD_ABI_OUT_OF_RANGE;
    const std::uint32_t available = self.length_ - position;
    const std::uint32_t n = count < available ? count : available;
    *result = CompareNames(self.c_str() + position, n, other, other_length);
    return QVD_ABI_OK;
  }
};

}  // namespace qvd

#endif  // QVDYNAMIC_FORMATS_ASTRING_CORE_H
