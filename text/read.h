// The table-driven number reader, the steps of ReadDateTime and the current
// year of the date reader, for the readers (include/qvdynamic/text.h) and the
// library's own tests and fuzzers. Each reader returns whether it read the
// text and stores its value through `out` only then; the text must not be
// null.
#ifndef QVDYNAMIC_TEXT_READ_H
#define QVDYNAMIC_TEXT_READ_H

#include <cstdint>

#include "qvdynamic/types.h"

namespace qvd {

// ReadNumber without its fast path for the common shape of a number (blanks,
// a sign, digits and a fraction): every text through the state table. Gives
// the same verdict and the same bits as ReadNumber, for comparing the two.
// The readers of qvdynamic/text.h, for the library's own code; `text` and
// `out` are not null.
bool ReadWord(const char* text, bool* out);
bool ReadWord(const qvd_wchar* text, bool* out);
bool ReadNumberText(const char* text, double* out);
bool ReadNumberText(const qvd_wchar* text, double* out);
bool ReadDateTimeText(const char* text, double* out);
bool ReadDateTimeText(const qvd_wchar* text, double* out);

// What a string reads as: a boolean word, else a number, else a day
// number; a text that no reader takes reads as false and 0.0, and a NaN as
// false. `text` is not null.
bool TextAsBool(const char* text);
bool TextAsBool(const qvd_wchar* text);
double TextAsDouble(const char* text);
double TextAsDouble(const qvd_wchar* text);

bool ReadNumberByTable(const char* text, double* out);
bool ReadNumberByTable(const qvd_wchar* text, double* out);

// An elapsed time [[[days:]hours:]minutes:]seconds, the last field with an
// optional fraction, between blanks; the empty text and blanks alone give
// 0.0. Only the first field is unbounded.
bool ReadDuration(const char* text, double* out);
bool ReadDuration(const qvd_wchar* text, double* out);

// A date month/day/year, month/day or year-month-day, optionally followed by
// blanks and a clock time (ReadTimeOfDay), as a day number. Years run from
// 1900 to 2078; a year of 0 to 99 is placed within 50 years of the current
// year. Every field holds at most 65535, which no field allows: a field of
// more digits rejects the text.
bool ReadDate(const char* text, double* out);
bool ReadDate(const qvd_wchar* text, double* out);

// A clock time hours:minutes[:seconds] in whole numbers between blanks, as
// the fraction of a day. Each field holds at most 65535, as in ReadDate.
bool ReadTimeOfDay(const char* text, double* out);
bool ReadTimeOfDay(const qvd_wchar* text, double* out);

// The day serial of a date of the calendar of day numbers (1 January 1900 is
// 1, 29 February 1900 is 60, 31 December 2078 is 65380), in its low 16 bits.
std::uint16_t DaySerial(std::uint32_t day, std::uint32_t month, std::uint32_t year);

// The local calendar year (at least 1988), read from the platform clock on
// first use and kept for the life of the process.
std::uint16_t CurrentYear();

#if defined(QVD_TEST_HOOKS)
// Makes CurrentYear answer `year` from now on; 0 returns to the clock's year.
// For the library's tests only.
void SetCurrentYearForTests(std::uint16_t year);
#endif

}  // namespace qvd

#endif  // QVDYNAMIC_TEXT_READ_H
