#include "value/text_convert.h"

#include <cstdlib>
#include <cuchar>
#include <cwchar>
#include <limits>
#include <type_traits>

#include "runtime/alloc.h"

namespace qvd {

namespace {

constexpr std::size_t kNotConverted = static_cast<std::size_t>(-1);

// A buffer of the library's heap that frees itself.
struct Buffer {
  explicit Buffer(std::size_t bytes) : data(Allocate(bytes)) {}
  ~Buffer() { Deallocate(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  void* data;
};

// Narrows into `out` (room for length * MB_CUR_MAX + 1 bytes); false when a
// character cannot be expressed. Where the 16-bit character is wchar_t the
// C runtime's own conversion does it; where it is char16_t, one character at
// a time, surrogate pairs included.
template <class Char>
bool Narrow(const Char* text, std::size_t length, char* out, std::size_t size) {
  if constexpr (std::is_same_v<Char, wchar_t>) {
    std::size_t written = std::wcstombs(out, text, size);
    if (written == kNotConverted || written >= size) return false;
    out[written] = '\0';
    return true;
  } else {
    std::mbstate_t state{};
    std::size_t written = 0;
    for (std::size_t i = 0; i < length; ++i) {
      std::size_t n = std::c16rtomb(out + written, text[i], &state);
      if (n == kNotConverted) return false;
      written += n;
    }
    if (!std::mbsinit(&state)) return false;  // a high surrogate left alone
    out[written] = '\0';
    (void)size;
    return true;
  }
}

// Widens into `out` (room for length + 1 characters: no multibyte character
// gives more 16-bit characters than it has bytes).
template <class Char>
bool Widen(const char* text, std::size_t length, Char* out) {
  if constexpr (std::is_same_v<Char, wchar_t>) {
    std::size_t written = std::mbstowcs(out, text, length + 1);
    if (written == kNotConverted || written > length) return false;
    out[written] = 0;
    return true;
  } else {
    std::mbstate_t state{};
    std::size_t written = 0;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
      std::size_t n = std::mbrtoc16(out + written, p, static_cast<std::size_t>(end - p), &state);
      if (n == kNotConverted || n == static_cast<std::size_t>(-2) || n == 0) return false;
      ++written;
      if (n != static_cast<std::size_t>(-3)) p += n;  // -3: the second half of a pair
    }
    // A pair's second half may still be waiting.
    char16_t rest = 0;
    while (std::mbrtoc16(&rest, "", 1, &state) == static_cast<std::size_t>(-3)) out[written++] = rest;
    out[written] = 0;
    return true;
  }
}

}  // namespace

VarData NarrowToAnsi(const qvd_wchar* text, std::size_t length) {
  if (length == 0) return VarData("");
  const std::size_t per_char = MB_CUR_MAX;
  if (length > (std::numeric_limits<std::size_t>::max() - 1) / per_char) return VarData("");
  const std::size_t size = length * per_char + 1;
  Buffer buffer(size);
  if (buffer.data == nullptr) return VarData("");
  char* out = static_cast<char*>(buffer.data);
  if (!Narrow(text, length, out, size)) return VarData("");
  return VarData(static_cast<const char*>(out));
}

VarData WidenToUnicode(const char* text, std::size_t length) {
  if (length == 0) return VarData(static_cast<const qvd_wchar*>(nullptr));
  if (length > std::numeric_limits<std::size_t>::max() / sizeof(qvd_wchar) - 1) {
    return VarData(static_cast<const qvd_wchar*>(nullptr));
  }
  Buffer buffer((length + 1) * sizeof(qvd_wchar));
  if (buffer.data == nullptr) return VarData(static_cast<const qvd_wchar*>(nullptr));
  auto* out = static_cast<qvd_wchar*>(buffer.data);
  if (!Widen(text, length, out)) return VarData(static_cast<const qvd_wchar*>(nullptr));
  return VarData(static_cast<const qvd_wchar*>(out));
}

}  // namespace qvd
