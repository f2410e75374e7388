// The text readers in both widths. A rejected text leaves the out-argument
// untouched; the 16-bit form of a text of 8-bit characters gives what the
// 8-bit form gives; a 16-bit text with a character outside ASCII is rejected
// by every reader.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "qvdynamic/text.h"

namespace {

using Wide = std::basic_string<qvd_wchar>;

// A verdict and a value, the value a sentinel bit pattern when rejected.
struct Reading {
  bool read;
  double value;
};

constexpr double kSentinel = -12345.678;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class Char>
Reading Number(const Char* text) {
  double value = kSentinel;
  const bool read = ReadNumber(text, &value);
  if (!read) FUZZ_CHECK(SameBits(value, kSentinel));
  return {read, value};
}

template <class Char>
Reading DateTime(const Char* text) {
  double value = kSentinel;
  const bool read = ReadDateTime(text, &value);
  if (!read) FUZZ_CHECK(SameBits(value, kSentinel));
  return {read, value};
}

// 0 or 1 for a word read, 2 for no word; the sentinel must survive a
// rejection.
template <class Char>
int Word(const Char* text) {
  bool flag = true;
  if (ReadBoolWord(text, &flag)) return flag ? 1 : 0;
  FUZZ_CHECK(flag);
  flag = false;
  FUZZ_CHECK(!ReadBoolWord(text, &flag) && !flag);
  return 2;
}

bool SameReading(const Reading& a, const Reading& b) {
  if (a.read != b.read) return false;
  return SameBits(a.value, b.value) || (std::isnan(a.value) && std::isnan(b.value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  const std::string rest = input.Rest();
  if ((mode & 1) == 0) {
    // 8-bit text, and the same bytes widened one by one.
    const std::string text(rest.c_str());  // up to the first NUL
    Wide wide;
    for (char c : text) wide.push_back(static_cast<qvd_wchar>(static_cast<unsigned char>(c)));
    FUZZ_CHECK(Word(text.c_str()) == Word(wide.c_str()));
    FUZZ_CHECK(SameReading(Number(text.c_str()), Number(wide.c_str())));
    FUZZ_CHECK(SameReading(DateTime(text.c_str()), DateTime(wide.c_str())));
    return 0;
  }
  // 16-bit text from pairs of bytes.
  Wide wide;
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
    const auto c = static_cast<qvd_wchar>(static_cast<unsigned char>(rest[i]) |
                                          (static_cast<unsigned char>(rest[i + 1]) << 8));
    if (c == 0) break;
    wide.push_back(c);
  }
  bool ascii = true;
  std::string narrow;
  for (qvd_wchar c : wide) {
    if (static_cast<std::uint32_t>(c) > 0x7F) ascii = false;
    narrow.push_back(static_cast<char>(static_cast<std::uint32_t>(c) & 0x7F));
  }
  const int word = Word(wide.c_str());
  const Reading number = Number(wide.c_str());
  const Reading date = DateTime(wide.c_str());
  if (ascii) {
    FUZZ_CHECK(word == Word(narrow.c_str()));
    FUZZ_CHECK(SameReading(number, Number(narrow.c_str())));
    FUZZ_CHECK(SameReading(date, DateTime(narrow.c_str())));
  } else {
    FUZZ_CHECK(word == 2);
    FUZZ_CHECK(!number.read);
    FUZZ_CHECK(!date.read);
  }
  return 0;
}
