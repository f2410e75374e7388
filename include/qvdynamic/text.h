/** \file
 * qvdynamic/text.h - the text forms of numbers, durations and dates.
 *
 * RenderDouble writes a double under one of the 74 display formats (plain,
 * scientific and zero-padded numbers, hexadecimal integers, hours, minutes or
 * seconds, elapsed times, calendar dates and clock times); DisplayFormatName
 * gives a format's label. The readers turn text back into values: a boolean
 * word, a decimal, scientific or hexadecimal number, an elapsed time or a
 * calendar date with an optional clock time. The string guts answer their
 * ToBool and ToDouble readings with these readers (qvdynamic/guts.h).
 *
 * Dates, clock times and durations are day numbers: a double counting days.
 * Its whole part is the day serial (day 1 is 1 January 1900, 1900 counted as
 * a leap year, so that from 1 March 1900 on the serial is the number of days
 * since 30 December 1899); its fraction is the time of day (0.25 is 06:00);
 * a duration of one day is 1.0.
 *
 * The C-linkage part of this header is valid C as well as C++; the readers
 * are inline C++ overloads for 8-bit and 16-bit text over exported C functions
 * of the QvdAbi family, declared at the end.
 */
#ifndef QVDYNAMIC_TEXT_H
#define QVDYNAMIC_TEXT_H

#include <stdint.h>

#include "qvdynamic/export.h"

/** The number of display formats: codes 0 to QVD_DISPLAY_FORMAT_COUNT - 1. */
#define QVD_DISPLAY_FORMAT_COUNT 74

/** The bytes of a buffer that holds display format 0 of any double: at most
 * 31 characters and the NUL. The value conversions render numbers into such
 * a buffer. */
#define QVD_NUMBER_TEXT_SIZE 32

QVD_EXTERN_C_BEGIN

/** Writes `value` as 8-bit text under display format `code` into `buffer`,
 * which holds `size` bytes, the terminating NUL included. A code outside 0
 * to 73 is rendered as code 0 ("General", C's "%G" with the exponent written
 * without leading zeros: 1.23457E+6, 1E-5).
 *
 * Returns the length of the text written, NUL not counted. With a null
 * buffer or a size of 0 nothing is written and the result is 0. Otherwise
 * the buffer always ends up holding a NUL-terminated text, never one cut
 * short: a number format (codes 0 to 25) whose text does not fit falls back
 * to code 0; a text that still does not fit, any other text that does not
 * fit, and an elapsed time (codes 35 to 43) of 2147483647 days or more are
 * replaced by as many asterisks as fit (at most 15), and the result is minus
 * their count. A text fits when it is shorter than `size`; a text with an
 * exponent is measured with the exponent in at least two digits, as C99's
 * printf writes it (1.23457E+06), before its leading zeros are dropped.
 *
 * The decimal point is always '.', whatever the C locale. Never allocates;
 * any thread may call it at any time. */
QVD_API int32_t RenderDouble(double value, int32_t code, char* buffer, uint32_t size);

/** The label of display format `code` ("General", "0.00", "HH:MM:SS",
 * "yyyy-mm-dd" ...): a static NUL-terminated text. A code outside 0 to 73
 * gives the label of code 0, as RenderDouble renders it. */
QVD_API const char* DisplayFormatName(int32_t code);

QVD_EXTERN_C_END

#ifdef __cplusplus

#include "qvdynamic/types.h"

/// The number of display formats.
inline constexpr std::int32_t kDisplayFormatCount = QVD_DISPLAY_FORMAT_COUNT;
/// The bytes of a buffer for display format 0 of any double.
inline constexpr std::uint32_t kNumberTextSize = QVD_NUMBER_TEXT_SIZE;

/// \name The readers
/// Each returns whether it read the text and, only when it did,
/// stores the value through `out`; a rejected text leaves *out untouched.
/// A null `out` gives false. Each makes one pass over the text (ReadDateTime at
/// most two), allocates nothing and may run on any thread.
///
/// The 16-bit forms read the same characters with the same result as the
/// 8-bit forms: every character that a reader accepts is ASCII, and a
/// character outside ASCII rejects the text in both widths.
/// @{

/// Whether `text` is one of the boolean words, compared with the whole text
/// without regard to the case of ASCII letters and without trimming: true for
/// "on", "yes", "y", "true", "t", "it just works" and "unbelievable!"; false
/// for "off", "no", "n", "false", "nil" and "yeah, right". A null or empty text
/// is no word.
inline bool ReadBoolWord(const char* text, bool* out);
/// ReadBoolWord for 16-bit text.
inline bool ReadBoolWord(const qvd_wchar* text, bool* out);

/// Reads a decimal number with an optional sign, fraction and exponent
/// ("-17.5", ".5", "1E+3") or a hexadecimal integer after 0x ("0x1F"), with
/// optional blanks (spaces) before it, and after it unless it is zeros alone
/// or hexadecimal. The digits are accumulated in doubles, one rounding per
/// step, and the exponent is applied by repeated squaring of 10 or 0.1, so the
/// result can differ from the correctly rounded reading in its last bits
/// ("2.5E-3" reads as 0.0025000000000000005). The exponent's digits count
/// up to 65535 and stay there, so a longer exponent is as large as it reads:
/// "1e65536" reads as infinity, "1e-70000" as 0 and "-34333595E-65537" as -0.
/// A zero mantissa reads as a zero of its sign whatever the exponent ("0e600"
/// is 0, "-0e999" is -0). A mantissa that is already infinite (more than 308
/// integer digits) with a negative exponent of 512 or more, whose power of
/// ten underflows to 0, reads as NaN. A null `text` gives false.
inline bool ReadNumber(const char* text, double* out);
/// ReadNumber for 16-bit text.
inline bool ReadNumber(const qvd_wchar* text, double* out);

/// Reads a day number: first as an elapsed time [[[days:]hours:]minutes:]
/// seconds with an optional fraction on the last field ("1:30" is 90 seconds,
/// an empty or blank text is 0); failing that as a date month/day/year,
/// month/day (in the current year) or year-month-day, with an optional clock
/// time hours:minutes[:seconds] after blanks ("12/31/2001 18:00"). Dates run
/// from 1 January 1900 to 31 December 2078; a two-digit year is the year
/// within 50 years before and 49 after the current one that ends in those
/// digits. Every field of a date or clock time counts its digits up to 65535
/// and stays there, which no field allows: "12/31/67536", "12/65567/2001" and
/// "12/31/2001 65536:00" are rejected. The fields of an elapsed time are
/// doubles without that limit, and only the first is unbounded ("65536:00:00"
/// is 65536 hours). A null `text` gives false.
inline bool ReadDateTime(const char* text, double* out);
/// ReadDateTime for 16-bit text.
inline bool ReadDateTime(const qvd_wchar* text, double* out);
/// @}

/// ReadDateTime with `currentYear` in place of the clock's year, for a month/
/// day date and for a two-digit year (the year within currentYear - 50 to
/// currentYear + 49); a date placed before 1900 is rejected like one after
/// 2078. Pure: the result depends on the arguments alone. A currentYear
/// outside 1900 to 65535 rejects every text. A null `text` gives false.
inline bool ReadDateTime(const char* text, std::int32_t currentYear, double* out);
/// ReadDateTime with a given current year, for 16-bit text.
inline bool ReadDateTime(const qvd_wchar* text, std::int32_t currentYear, double* out);

// The exported C functions of the QvdAbi family behind the readers above, A
// for 8-bit and W for 16-bit text, with the readers' contracts (a null `text`
// or `out` gives false, nothing stored).
QVD_EXTERN_C_BEGIN
/// ReadBoolWord for 8-bit text.
QVD_API bool QvdAbiReadBoolWordA(const char* text, bool* out);
/// ReadBoolWord for 16-bit text.
QVD_API bool QvdAbiReadBoolWordW(const qvd_wchar* text, bool* out);
/// ReadNumber for 8-bit text.
QVD_API bool QvdAbiReadNumberA(const char* text, double* out);
/// ReadNumber for 16-bit text.
QVD_API bool QvdAbiReadNumberW(const qvd_wchar* text, double* out);
/// ReadDateTime for 8-bit text.
QVD_API bool QvdAbiReadDateTimeA(const char* text, double* out);
/// ReadDateTime for 16-bit text.
QVD_API bool QvdAbiReadDateTimeW(const qvd_wchar* text, double* out);
/// ReadDateTime with a given current year, for 8-bit text.
QVD_API bool QvdAbiReadDateTimeInYearA(const char* text, std::int32_t currentYear, double* out);
/// ReadDateTime with a given current year, for 16-bit text.
QVD_API bool QvdAbiReadDateTimeInYearW(const qvd_wchar* text, std::int32_t currentYear,
                                       double* out);
QVD_EXTERN_C_END

inline bool ReadBoolWord(const char* text, bool* out) { return QvdAbiReadBoolWordA(text, out); }
inline bool ReadBoolWord(const qvd_wchar* text, bool* out) {
  return QvdAbiReadBoolWordW(text, out);
}
inline bool ReadNumber(const char* text, double* out) { return QvdAbiReadNumberA(text, out); }
inline bool ReadNumber(const qvd_wchar* text, double* out) { return QvdAbiReadNumberW(text, out); }
inline bool ReadDateTime(const char* text, double* out) { return QvdAbiReadDateTimeA(text, out); }
inline bool ReadDateTime(const qvd_wchar* text, double* out) {
  return QvdAbiReadDateTimeW(text, out);
}
inline bool ReadDateTime(const char* text, std::int32_t currentYear, double* out) {
  return QvdAbiReadDateTimeInYearA(text, currentYear, out);
}
inline bool ReadDateTime(const qvd_wchar* text, std::int32_t currentYear, double* out) {
  return QvdAbiReadDateTimeInYearW(text, currentYear, out);
}

#endif /* __cplusplus */

#endif /* QVDYNAMIC_TEXT_H */
