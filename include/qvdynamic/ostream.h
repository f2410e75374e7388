/// \file
/// qvdynamic/ostream.h - writing a VarData to a standard output stream.
///
/// An optional header, not included by qvdynamic.h, as it brings in
/// `<ostream>`. Everything here is inline over the public interface of VarData:
/// it adds nothing to the library's binary interface.
#ifndef QVDYNAMIC_OSTREAM_H
#define QVDYNAMIC_OSTREAM_H

#include "qvdynamic/cxx_only.h"

#include <cstdint>
#include <ostream>

#include "qvdynamic/vardata.h"

namespace qvd {

/// Writes the 16-bit `text` of `length` characters to `out` as UTF-8. A
/// surrogate without its partner is written as U+FFFD, the replacement
/// character.
inline void WriteUtf8(std::ostream& out, const qvd_wchar* text, std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(text[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length) {
      const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    char bytes[4];
    int count = 0;
    if (code < 0x80) {
      bytes[count++] = static_cast<char>(code);
    } else if (code < 0x800) {
      bytes[count++] = static_cast<char>(0xC0 | (code >> 6));
      bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes[count++] = static_cast<char>(0xE0 | (code >> 12));
      bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes[count++] = static_cast<char>(0xF0 | (code >> 18));
      bytes[count++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    out.write(bytes, count);
  }
}

}  // namespace qvd

/// Writes the text of `value` to `out`: an Ansi value's bytes as they are, a
/// Unicode value's characters as UTF-8 (up to the first NUL), and every other
/// value as its conversion to Ansi gives it (ChangeType: "on" or "off" for a
/// Bool, display format 0 for a Double, a dictionary's text rendering; an
/// empty text for a value without one, Empty among them). `value` is not
/// changed. Returns `out`.
inline std::ostream& operator<<(std::ostream& out, const VarData& value) {
  const qvd_wchar* wide = nullptr;
  if (value.GetText(&wide)) {
    std::uint32_t length = 0;
    while (wide[length] != 0) ++length;
    qvd::WriteUtf8(out, wide, length);
    return out;
  }
  const char* text = nullptr;
  if (value.GetText(&text)) return out << text;
  VarData copy(value);
  copy.ChangeType(VarDataType::Ansi);
  if (copy.GetText(&text)) out << text;
  return out;
}

#endif  // QVDYNAMIC_OSTREAM_H
