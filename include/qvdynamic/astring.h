/// \file
/// qvdynamic/astring.h - AString, the library's counted 8-bit string.
///
/// AString names formats and columns and keys the string-to-integer map
/// (qvdynamic/simap.h). Every comparison ignores letter case (ASCII letters
/// in the default C locale), and all of its storage comes from qvd_malloc and
/// goes back through qvd_free, so that any module may release it. Copies are
/// independent values. AString takes no lock: one thread at a time.
#ifndef QVDYNAMIC_ASTRING_H
#define QVDYNAMIC_ASTRING_H

#include <cstdint>

#include "qvdynamic/export.h"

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
class QVD_API AString final : public AString_Base {
 public:
  /// The largest count: "to the end" for assign.
  static constexpr std::uint32_t npos = 0xFFFFFFFFu;

  /// The empty string.
  AString() noexcept = default;
  /// A copy of the characters before the NUL of `text` (not null).
  AString(const char* text);
  /// The same characters, in storage of its own.
  AString(const AString& other);
  /// Takes over the other's storage; the other becomes empty.
  AString(AString&& other) noexcept : length_(other.length_), text_(other.text_) {
    other.length_ = 0;
    other.text_ = nullptr;
  }
  /// Returns the storage to qvd_free.
  ~AString();
  /// Becomes a copy of `other` (which may be this string).
  AString& operator=(const AString& other);
  /// Takes over the other's storage; the other becomes empty.
  AString& operator=(AString&& other) noexcept;

  /// Holds the `count` characters at `text`. Raises std::length_error when
  /// the count cannot be held.
  AString& assign(const char* text, std::uint32_t count);
  /// Holds at most `count` characters of `other` from `position`. Raises
  /// std::out_of_range when the position is past the other's length.
  AString& assign(const AString& other, std::uint32_t position, std::uint32_t count = npos);

  /// The characters followed by a NUL; a static empty text when there are
  /// none, never null.
  const char* c_str() const override;
  /// The number of characters before the NUL.
  std::uint32_t length() const noexcept { return length_; }
  /// Whether there are no characters.
  bool empty() const noexcept { return length_ == 0; }

  /// Without regard to letter case: the difference of the first differing
  /// folded bytes, else -1, 0 or 1 as this string is shorter, as long or
  /// longer.
  std::int32_t compare(const AString& other) const;
  /// Compares at most `count` characters of this string from `position`
  /// with the `other_length` characters at `other`. Raises std::out_of_range
  /// when the position is past the length.
  std::int32_t compare(std::uint32_t position, std::uint32_t count, const char* other,
                               std::uint32_t other_length) const;

  /// Equal but for letter case.
  friend bool operator==(const AString& a, const AString& b) { return a.compare(b) == 0; }
  /// Different even when letter case is ignored.
  friend bool operator!=(const AString& a, const AString& b) { return a.compare(b) != 0; }
  /// Ordered before, as compare orders.
  friend bool operator<(const AString& a, const AString& b) { return a.compare(b) < 0; }

 private:
  std::uint32_t length_ = 0;
  char* text_ = nullptr;  // length_ characters and a NUL, from qvd_malloc; null when empty
};

#endif  // QVDYNAMIC_ASTRING_H
