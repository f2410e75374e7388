// Conversions between 8-bit and 16-bit text in the C runtime's current
// locale, for the Ansi and Unicode conversions of VarData.
#ifndef QVDYNAMIC_VALUE_TEXT_CONVERT_H
#define QVDYNAMIC_VALUE_TEXT_CONVERT_H

#include "qvdynamic/vardata.h"

namespace qvd {

// An Ansi value of `text` narrowed with the locale's wide-to-multibyte
// conversion; the empty string when a character cannot be expressed (the
// whole text, never a part of it) or memory runs out.
VarData NarrowToAnsi(const qvd_wchar* text, std::size_t length);
// A Unicode value of `text` widened with the locale's multibyte-to-wide
// conversion; the empty string when the text is no valid multibyte text.
VarData WidenToUnicode(const char* text, std::size_t length);

}  // namespace qvd

#endif  // QVDYNAMIC_VALUE_TEXT_CONVERT_H
