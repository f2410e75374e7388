#include "qvdynamic/astring.h"

#include <cctype>
#include <cstring>
#include <new>
#include <stdexcept>

#include "qvdynamic/memory.h"

namespace {

const char kEmpty[1] = {'\0'};

// The traits of the string's characters: bytes folded to lower case in the
// current locale, compared as unsigned numbers.
struct NoCaseTraits {
  static int Fold(char c) { return std::tolower(static_cast<unsigned char>(c)); }

  // The difference of the first differing folded bytes among the first n;
  // a NUL byte ends the comparison early. Equal bytes fold alike, so only
  // bytes that differ are folded.
  static std::int32_t Compare(const char* a, const char* b, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (a[i] == b[i]) {
        if (a[i] == '\0') return 0;
        continue;
      }
      const int fa = Fold(a[i]);
      const int fb = Fold(b[i]);
      if (fa != fb) return fa - fb;
      if (fa == 0) return 0;
    }
    return 0;
  }
};

}  // namespace

AString::AString(const char* text) { assign(text, static_cast<std::uint32_t>(std::strlen(text))); }

AString::AString(const AString& other) : AString_Base() { assign(other, 0, npos); }

AString::~AString() { qvd_free(text_); }

AString& AString::operator=(const AString& other) {
  if (this != &other) assign(other, 0, npos);
  return *this;
}

AString& AString::operator=(AString&& other) noexcept {
  if (this != &other) {
    qvd_free(text_);
    length_ = other.length_;
    text_ = other.text_;
    other.length_ = 0;
    other.text_ = nullptr;
  }
  return *this;
}

AString& AString::assign(const char* text, std::uint32_t count) {
  if (count == npos) throw std::length_error("AString: length too large");
  char* copy = nullptr;
  if (count != 0) {
    // The new storage is filled before the old goes: `text` may point into
    // this string.
    copy = static_cast<char*>(qvd_malloc(count + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text, count);
    copy[count] = '\0';
  }
  qvd_free(text_);
  text_ = copy;
  length_ = count;
  return *this;
}

AString& AString::assign(const AString& other, std::uint32_t position, std::uint32_t count) {
  if (position > other.length_) throw std::out_of_range("AString: position past the end");
  const std::uint32_t available = other.length_ - position;
  return assign(other.c_str() + position, count < available ? count : available);
}

const char* AString::c_str() const { return text_ != nullptr ? text_ : kEmpty; }

std::int32_t AString::compare(const AString& other) const {
  return compare(0, length_, other.c_str(), other.length_);
}

std::int32_t AString::compare(std::uint32_t position, std::uint32_t count, const char* other,
                              std::uint32_t other_length) const {
  if (position > length_) throw std::out_of_range("AString: position past the end");
  const std::uint32_t available = length_ - position;
  const std::uint32_t n = count < available ? count : available;
  const std::uint32_t m = other_length;
  const std::int32_t folded = NoCaseTraits::Compare(c_str() + position, other, n < m ? n : m);
  if (folded != 0) return folded;
  return n < m ? -1 : (n == m ? 0 : 1);
}
