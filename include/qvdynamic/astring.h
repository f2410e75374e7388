/// \file
/// qvdynamic/astring.h - AString, the library's counted 8-bit string.
///
/// AString names formats and columns and keys the string-to-integer map
/// (qvdynamic/simap.h). Every comparison ignores letter case, folded as
/// tolower folds bytes in the process locale (setlocale's, whatever a
/// thread's own uselocale locale; in the default C locale the ASCII letters),
/// and all of its storage comes from qvd_malloc and
/// goes back through qvd_free, so that any module may release it. Copies are
/// independent values. AString takes no lock: one thread at a time.
///
/// Its members are inline: those that copy or compare call exported C
/// functions of the QvdAbi family, which report failures by a code, and the
/// member raises the standard exception in the caller's own code.
#ifndef QVDYNAMIC_ASTRING_H
#define QVDYNAMIC_ASTRING_H

#include "qvdynamic/cxx_only.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "qvdynamic/export.h"

class AString;

/// \name The QvdAbi functions of AString
/// The exported C functions behind AString's members. Each returns one of the
/// QVD_ABI_* codes below and changes nothing when it fails; none raises an
/// exception.
/// @{
#define QVD_ABI_OK 0           ///< done
#define QVD_ABI_OUT_OF_RANGE 1 ///< a position past the end, or a null pointer (std::out_of_range)
#define QVD_ABI_LENGTH_ERROR 2 ///< a length the string cannot hold (std::length_error)
#define QVD_ABI_NO_MEMORY 3    ///< qvd_malloc gave no memory (std::bad_alloc)
QVD_EXTERN_C_BEGIN
/// AString::assign from `count` characters at `text`. QVD_ABI_OUT_OF_RANGE for
/// a null `self`, or a null `text` with a `count` above 0.
QVD_API std::int32_t QvdAbiAStringAssign(AString* self, const char* text, std::uint32_t count);
/// AString::assign from at most `count` characters of `other` from `position`.
/// QVD_ABI_OUT_OF_RANGE when `self` or `other` is null.
QVD_API std::int32_t QvdAbiAStringAssignPart(AString* self, const AString* other,
                                             std::uint32_t position, std::uint32_t count);
/// Returns the string's storage to qvd_free; the string becomes empty. A null
/// `self` does nothing.
QVD_API void QvdAbiAStringFree(AString* self);
/// AString::compare with a position and counts; the result goes to *result.
/// QVD_ABI_OUT_OF_RANGE when `self` or `result` is null, or `other` is null
/// with an `other_length` above 0.
QVD_API std::int32_t QvdAbiAStringCompare(const AString* self, std::uint32_t position,
                                          std::uint32_t count, const char* other,
                                          std::uint32_t other_length, std::int32_t* result);
QVD_EXTERN_C_END
/// @}

namespace qvd {
struct AStringCore;
namespace detail {
/// Raises the standard exception of a QvdAbi code other than QVD_ABI_OK (or
/// ends the program where exceptions are off).
[[noreturn]] inline void RaiseAbiFailure(std::int32_t code) {
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
  if (code == QVD_ABI_OUT_OF_RANGE) throw std::out_of_range("AString: position past the end");
  if (code == QVD_ABI_LENGTH_ERROR) throw std::length_error("AString: length too large");
  throw std::bad_alloc();
#else
  (void)code;
  std::terminate();
#endif
}
/// Nothing for QVD_ABI_OK, else the failure raised.
inline void CheckAbi(std::int32_t code) {
  if (code != QVD_ABI_OK) RaiseAbiFailure(code);
}
}  // namespace detail
}  // namespace qvd

/// Anything that can give its text as a NUL-terminated 8-bit string.
class AString_Base {
 public:
  /// The text; never null.
  virtual const char* c_str() const = 0;

 protected:
  /// Made, copied and destroyed only as the base of a string.
  AString_Base() = default;
  /// Copies nothing: the base has no data.
  AString_Base(const AString_Base&) = default;
  /// Assigns nothing: the base has no data.
  AString_Base& operator=(const AString_Base&) = default;
  /// Not virtual: a string is never destroyed through its base.
  ~AString_Base() = default;
};

/// The counted 8-bit string: a length and that many characters followed by a
/// NUL, compared without regard to letter case.
class AString final : public AString_Base {
 public:
  /// The largest count: "to the end" for assign.
  static constexpr std::uint32_t npos = 0xFFFFFFFFu;

  /// The empty string.
  AString() noexcept = default;
  /// A copy of the characters before the NUL of `text` (not null).
  AString(const char* text) { assign(text, static_cast<std::uint32_t>(std::strlen(text))); }
  /// The same characters, in storage of its own.
  AString(const AString& other) : AString_Base() { assign(other, 0, npos); }
  /// Takes over the other's storage; the other becomes empty.
  AString(AString&& other) noexcept : length_(other.length_), text_(other.text_) {
    other.length_ = 0;
    other.text_ = nullptr;
  }
  /// Returns the storage to qvd_free.
  ~AString() { QvdAbiAStringFree(this); }
  /// Becomes a copy of `other` (which may be this string).
  AString& operator=(const AString& other) {
    if (this != &other) assign(other, 0, npos);
    return *this;
  }
  /// Takes over the other's storage; the other becomes empty.
  AString& operator=(AString&& other) noexcept {
    if (this != &other) {
      QvdAbiAStringFree(this);
      length_ = other.length_;
      text_ = other.text_;
      other.length_ = 0;
      other.text_ = nullptr;
    }
    return *this;
  }

  /// Holds the `count` characters at `text` (which may point into this
  /// string). Raises std::length_error when the count cannot be held, and
  /// std::bad_alloc when there is no memory.
  AString& assign(const char* text, std::uint32_t count) {
    qvd::detail::CheckAbi(QvdAbiAStringAssign(this, text, count));
    return *this;
  }
  /// Holds at most `count` characters of `other` from `position`. Raises
  /// std::out_of_range when the position is past the other's length.
  AString& assign(const AString& other, std::uint32_t position, std::uint32_t count = npos) {
    qvd::detail::CheckAbi(QvdAbiAStringAssignPart(this, &other, position, count));
    return *this;
  }

  /// The characters followed by a NUL; a static empty text when there are
  /// none, never null.
  const char* c_str() const override { return text_ != nullptr ? text_ : ""; }
  /// The number of characters before the NUL.
  std::uint32_t length() const noexcept { return length_; }
  /// Whether there are no characters.
  bool empty() const noexcept { return length_ == 0; }

  /// Without regard to letter case: the difference of the first differing
  /// folded bytes, else -1, 0 or 1 as this string is shorter, as long or
  /// longer.
  std::int32_t compare(const AString& other) const {
    return compare(0, length_, other.c_str(), other.length_);
  }
  /// Compares at most `count` characters of this string from `position`
  /// with the `other_length` characters at `other`. Raises std::out_of_range
  /// when the position is past the length.
  std::int32_t compare(std::uint32_t position, std::uint32_t count, const char* other,
                       std::uint32_t other_length) const {
    std::int32_t result = 0;
    qvd::detail::CheckAbi(QvdAbiAStringCompare(this, position, count, other, other_length, &result));
    return result;
  }

  /// Equal but for letter case.
  friend bool operator==(const AString& a, const AString& b) { return a.compare(b) == 0; }
  /// Different even when letter case is ignored.
  friend bool operator!=(const AString& a, const AString& b) { return a.compare(b) != 0; }
  /// Ordered before, as compare orders.
  friend bool operator<(const AString& a, const AString& b) { return a.compare(b) < 0; }

 private:
  // The library's implementation of the QvdAbi functions.
  friend struct qvd::AStringCore;

  std::uint32_t length_ = 0;
  char* text_ = nullptr;  // length_ characters and a NUL, from qvd_malloc; null when empty
};

#endif  // QVDYNAMIC_ASTRING_H
