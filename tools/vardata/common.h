// What the subcommands of vardata share: the error that ends the program
// with status 2, text conversions between UTF-8 and the library's 16-bit
// text, number texts, and the description of a value for people.
#ifndef VARDATA_COMMON_H
#define VARDATA_COMMON_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvdynamic.h"

namespace vardata {

using Json = nlohmann::ordered_json;
using WideString = std::basic_string<qvd_wchar>;

// Exit statuses: every check passed; a check failed; the input or the
// command line could not be used.
inline constexpr int kExitPass = 0;
inline constexpr int kExitFail = 1;
inline constexpr int kExitUnusable = 2;

// Input that cannot be used: main prints "vardata: " and the message, one
// line, on standard error and ends with status 2. The message names the
// problem and where it is ("file:line:column: ...").
// The place is also kept apart, for the JSON form of the complaint: the
// file ("" when the complaint concerns no file) and the line and column
// (from 1; 0 when the complaint names no place in the file).
class UnusableInput : public std::runtime_error {
 public:
  explicit UnusableInput(const std::string& message)
      : std::runtime_error(message), message_(message) {}
  // what() is "file:line:column: message", or "file: message" for line 0.
  UnusableInput(const std::string& file, std::size_t line, std::size_t column,
                const std::string& message)
      : std::runtime_error(PlacedMessage(file, line, column, message)),
        file_(file),
        line_(line),
        column_(column),
        message_(message) {}

  const std::string& file() const { return file_; }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  // The complaint without its place.
  const std::string& message() const { return message_; }

 private:
  static std::string PlacedMessage(const std::string& file, std::size_t line,
                                   std::size_t column, const std::string& message);

  std::string file_;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
  std::string message_;
};

// A complaint as JSON: {"file": ..., "line": ..., "column": ..., "message":
// ...}, null for what it does not name.
Json ErrorJson(const UnusableInput& error);
// Writes the complaint as one line, "vardata: " and what(), on standard
// error, after what standard output holds so far.
void PrintComplaint(const std::string& what);

// The largest UInt64 that JSON readers which keep numbers as doubles (jq,
// JavaScript) take exactly: 2^53. A larger one is written as a string of its
// decimal digits.
inline constexpr std::uint64_t kLargestExactJsonInteger = std::uint64_t{1} << 53;

// UTF-8 (valid, as the JSON parser and the command line give it) as 16-bit
// text, with surrogate pairs beyond U+FFFF. A malformed sequence becomes
// U+FFFD.
WideString Utf8ToWide(std::string_view text);
// 16-bit text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(const qvd_wchar* text);
// A text as plain output shows it: every control character (line breaks
// too) and every byte that is no part of valid UTF-8 becomes \xHH, so that
// nothing reaches the terminal raw.
std::string Printable(std::string_view text);
// A message for one terminal line: Printable, without trailing blanks.
std::string OneLine(std::string_view text);

// The shortest text that reads back as the same double ("0.1", "1e+300",
// "-0"), or "NaN", "Infinity", "-Infinity".
std::string NumberText(double value);
// A double for JSON output: the number, or one of the three texts above
// when JSON has no number for it.
Json NumberJson(double value);

// The tag's name ("Unicode", "UInt64", ...), or "tag 0x1234" for a tag the
// library does not name.
std::string TagText(VarDataType type);

// A value as its typed JSON form ({"UInt64": 5}, {"Unicode": "x"}, ...),
// which the table reader reads back as the same value.
Json ValueJson(const VarData& value);
// A value for people: its tag and contents (Unicode "Plant1.Temp", UInt64 5,
// Empty).
std::string Describe(const VarData& value);

// The rendering of `value` under display format `code` into a buffer of
// `size` bytes: the text written and RenderDouble's result.
struct Rendering {
  std::string text;
  std::int32_t result;
};
Rendering Render(double value, std::int32_t code, std::uint32_t size);

// The buffer size of the renderings that the value core makes (ChangeType).
inline constexpr std::uint32_t kValueCoreRenderSize = kNumberTextSize;

// The arguments with each "-" replaced by the lines of standard input (read
// once, in binary mode; a CR before a line's end is dropped, and so is a
// last empty line). A NUL byte, which no text of the library can hold, is
// refused at once, with its place ("<stdin>:line:column", bytes from 1).
std::vector<std::string> WithStandardInputLines(const std::vector<std::string>& arguments);

// Standard output. Every write goes through WriteOutput (or PrintJson),
// which keeps the reason (errno) of the first write that failed.
void WriteOutput(std::string_view text);
// Writes JSON output, indented, with a final newline.
void PrintJson(const Json& json);
// Flushes standard output: "" when everything written to it arrived, else
// the complaint, "cannot write the output: " and the system's reason
// ("No space left on device"); also for a failed write elsewhere, seen in
// the stream's error state.
std::string FlushOutput();

// A decimal number from the command line: digits alone (leading zeros are
// decimal too, "010" is 10), from `min` to `max`. Returns "" and sets
// `value` when `text` is one; else what is wrong, as the words after the
// quoted text: "is not a number", "is not an integer", "is out of range",
// "has a sign ...", "is not a decimal number ..." and, for a count of
// `bytes`, "is not a number of bytes ..." for a unit such as 16M.
std::string DecimalProblem(std::string_view text, std::uint64_t min, std::uint64_t max,
                           bool bytes, std::uint64_t& value);
// The complaint about an option's number: "\"16M\" is not a number of bytes
// (...); the largest input size is a number of bytes from 1 to ...", with
// `subject` ("the largest input size") naming what the number is.
std::string DecimalComplaint(std::string_view text, const std::string& problem,
                             const std::string& subject, std::uint64_t min, std::uint64_t max,
                             bool bytes);

// Counts one registration of the built-in message formats for as long as it
// lives.
class BuiltinFormats {
 public:
  BuiltinFormats() { VDTRegisterTessaryFormats(); }
  ~BuiltinFormats() { VDTUnregisterTessaryFormats(); }
  BuiltinFormats(const BuiltinFormats&) = delete;
  BuiltinFormats& operator=(const BuiltinFormats&) = delete;
};

}  // namespace vardata

#endif  // VARDATA_COMMON_H
