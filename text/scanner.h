// What the text readers share: the code of a character in either width,
// the rejecting state of every state table, the 16-bit field accumulator,
// and the character classes of the duration, clock-time and date readers.
//
// Each reader is a scanner driven by constant tables: a class for every
// character, and for every state and class the next state and an action.
// One template serves both character widths. Every character that any table
// accepts is ASCII, and a character outside ASCII rejects the text at once,
// so a 16-bit text reads exactly as the 8-bit text of the same characters,
// without being narrowed into a buffer, whatever its length.
#ifndef QVDYNAMIC_TEXT_SCANNER_H
#define QVDYNAMIC_TEXT_SCANNER_H

#include <array>
#include <cstdint>

#include "qvdynamic/types.h"

namespace qvd::scanner {

// The code of a character: 0 to 255 for 8-bit text, 0 to 65535 for 16-bit.
inline std::uint32_t CodeOf(char c) { return static_cast<unsigned char>(c); }
inline std::uint32_t CodeOf(qvd_wchar c) { return static_cast<std::uint16_t>(c); }

// The next state that rejects the text.
inline constexpr std::uint8_t kReject = 0xFF;

// One transition of a reader's state table: the next state and what to do
// with the character. Each reader names its actions, None among them.
template <class Action>
struct Step {
  std::uint8_t next;
  Action action;
};
// The transition that rejects the text.
template <class Action>
inline constexpr Step<Action> kRejectStep = {kReject, Action::None};

inline bool IsDigitCode(std::uint32_t c) { return c >= '0' && c <= '9'; }

// The largest value of a 16-bit accumulator: the exponent of a number and
// every field of a date or clock time.
inline constexpr std::uint32_t kAccumulatorLimit = 0xFFFF;

// One decimal digit more in a 16-bit accumulator. A value that would pass
// 65535 stays at 65535, so a long run of digits reads as a large number, out
// of the range of every field, rather than as its remainder modulo 65536.
inline std::uint32_t Accumulate(std::uint32_t accumulator, std::uint32_t digit) {
  const std::uint32_t next = accumulator * 10 + digit;  // at most 655359
  return next < kAccumulatorLimit ? next : kAccumulatorLimit;
}

// The classes of the duration and clock-time readers, which take only the
// characters from the space to the colon.
enum TimeClass : std::uint8_t { kTBlank, kTDigit, kTColon, kTPoint, kTSeparator, kTNone };

constexpr std::array<std::uint8_t, 128> MakeTimeClasses() {
  std::array<std::uint8_t, 128> table{};
  for (auto& cls : table) cls = kTNone;
  table[' '] = kTBlank;
  for (int c = '0'; c <= '9'; ++c) table[c] = kTDigit;
  table[':'] = kTColon;
  table['.'] = kTPoint;
  table['/'] = kTSeparator;
  table['-'] = kTSeparator;
  return table;
}
inline constexpr std::array<std::uint8_t, 128> kTimeClasses = MakeTimeClasses();

// The class of a character for a reader that knows the classes below
// `first_unknown`; every other character gives kTNone.
inline std::uint8_t TimeClassOf(std::uint32_t c, std::uint8_t first_unknown) {
  if (c >= kTimeClasses.size()) return kTNone;
  const std::uint8_t cls = kTimeClasses[c];
  return cls < first_unknown ? cls : static_cast<std::uint8_t>(kTNone);
}

}  // namespace qvd::scanner

#endif  // QVDYNAMIC_TEXT_SCANNER_H
