#include "qvdynamic/astring.h"

#include "formats/astring_core.h"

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
