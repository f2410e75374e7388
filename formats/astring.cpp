#include "qvdynamic/astring.h"

#include <cstring>

#include "formats/counted_text.h"
#include "qvdynamic/memory.h"

namespace qvd {

// The library's side of AString's members: storage from qvd_malloc.
struct AStringCore {
  static std::int32_t Assign(AString& self, const char* text, std::uint32_t count) {
    if (count == AString::npos) return QVD_ABI_LENGTH_ERROR;
    char* copy = nullptr;
    if (count != 0) {
      // The new storage is filled before the old goes: `text` may point into
      // this string.
      copy = static_cast<char*>(qvd_malloc(count + 1));
      if (copy == nullptr) return QVD_ABI_NO_MEMORY;
      std::memcpy(copy, text, count);
      copy[count] = '\0';
    }
    qvd_free(self.text_);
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
    qvd_free(self.text_);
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

QVD_EXTERN_C_BEGIN

std::int32_t QvdAbiAStringAssign(AString* self, const char* text, std::uint32_t count) {
  if (self == nullptr || (text == nullptr && count != 0)) return QVD_ABI_OUT_OF_RANGE;
  return qvd::AStringCore::Assign(*self, text, count);
}

std::int32_t QvdAbiAStringAssignPart(AString* self, const AString* other, std::uint32_t position,
                                     std::uint32_t count) {
  if (self == nullptr || other == nullptr) return QVD_ABI_OUT_OF_RANGE;
  return qvd::AStringCore::AssignPart(*self, *other, position, count);
}

void QvdAbiAStringFree(AString* self) {
  if (self == nullptr) return;
  qvd::AStringCore::Free(*self);
}

std::int32_t QvdAbiAStringCompare(const AString* self, std::uint32_t position, std::uint32_t count,
                                  const char* other, std::uint32_t other_length,
                                  std::int32_t* result) {
  if (self == nullptr || result == nullptr) return QVD_ABI_OUT_OF_RANGE;
  if (other == nullptr && other_length != 0) return QVD_ABI_OUT_OF_RANGE;
  return qvd::AStringCore::Compare(*self, position, count, other, other_length, result);
}

QVD_EXTERN_C_END
