// The string guts: AnsiGuts (8-bit text, with the second interface
// IAnsiGuts for comparisons and derived strings) and UnicodeGuts (16-bit
// text). Each keeps its own copy of the text, in the same allocation as the
// object, and never changes it.
#ifndef QVDYNAMIC_GUTS_STRING_GUTS_H
#define QVDYNAMIC_GUTS_STRING_GUTS_H

#include <cstddef>
#include <cstdint>

#include "guts/guts_object.h"

namespace qvd {

class AnsiGuts final : public GutsObject<AnsiGuts, IVarDataAnsi, IAnsiGuts> {
 public:
  // A new string holding `first` (first_length bytes) followed by `second`
  // (second_length bytes), with count 1; null when it cannot be allocated or
  // the length does not fit in 32 bits.
  static AnsiGuts* Create(const char* first, std::size_t first_length,
                          const char* second = nullptr, std::size_t second_length = 0);
  static void Destroy(AnsiGuts* guts);
  void* FindInterface(const IID& iid);

  // IVarDataGuts
  bool ToBool() override;
  double ToDouble() override;
  std::int32_t Compare(IVarDataGuts* other) override;

  // IVarDataAnsi and IAnsiGuts
  const char* GetText() override { return text_; }
  std::uint32_t GetLength() override { return length_; }

  // IAnsiGuts
  std::int32_t CompareNoCase(const char* text) override;
  std::int32_t CompareNoCase(IAnsiGuts* other) override;
  std::int32_t CompareExact(const char* text) override;
  std::int32_t CompareExact(IAnsiGuts* other) override;
  IAnsiGuts* ToLower() override;
  IAnsiGuts* ToUpper() override;
  IAnsiGuts* Concat(const char* text) override;
  IAnsiGuts* Concat(IAnsiGuts* other) override;
  IAnsiGuts* Left(std::uint32_t n) override;
  IAnsiGuts* Right(std::uint32_t n) override;
  IAnsiGuts* Mid(std::uint32_t start, std::uint32_t count) override;
  IAnsiGuts* Capitalize() override;

 private:
  AnsiGuts(std::uint32_t length, char* text) : length_(length), text_(text) {
    ClassTable<AnsiGuts>::Note(this);
  }
  ~AnsiGuts() = default;

  // The derived string `source[0, length)`, or null.
  static IAnsiGuts* MakeDerived(const char* source, std::size_t length);

  std::uint32_t length_;
  char* text_;
};

class UnicodeGuts final : public GutsObject<UnicodeGuts, IVarDataUnicode> {
 public:
  // A new string holding the `length` characters of `text`, with count 1;
  // null when it cannot be allocated or the length does not fit in 32 bits.
  static UnicodeGuts* Create(const qvd_wchar* text, std::size_t length);
  static void Destroy(UnicodeGuts* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override;
  double ToDouble() override;
  std::int32_t Compare(IVarDataGuts* other) override;

  const qvd_wchar* GetText() override { return text_; }
  std::uint32_t GetLength() override { return length_; }

 private:
  UnicodeGuts(std::uint32_t length, qvd_wchar* text) : length_(length), text_(text) {
    ClassTable<UnicodeGuts>::Note(this);
  }
  ~UnicodeGuts() = default;

  std::uint32_t length_;
  qvd_wchar* text_;
};

// A string's characters and their number, borrowed from its guts.
template <class Char>
struct TextView {
  const Char* text;
  std::uint32_t length;
};

// The text of the guts of an Ansi or Unicode value. The library's own
// strings are read in place. Another module's object is read through the
// interface its QueryInterface gives (a tear-off, say), and its characters
// are counted up to the first 0 rather than taken from GetLength, so that
// no reading depends on that number being right; the text is the object's
// own and stays valid while the value holds the object. The empty text
// when the object answers no such interface or gives no text.
TextView<char> ForeignAnsiText(IVarDataGuts* guts) noexcept;
TextView<qvd_wchar> ForeignUnicodeText(IVarDataGuts* guts) noexcept;
// The library's own strings are known by their class's table of virtual
// functions (ClassTable), with no call.
inline TextView<char> AnsiTextOf(IVarDataGuts* guts) noexcept {
  if (ClassTable<AnsiGuts>::Holds(guts)) {
    auto* ansi = static_cast<AnsiGuts*>(static_cast<IVarDataAnsi*>(guts));
    return {ansi->GetText(), ansi->GetLength()};
  }
  return ForeignAnsiText(guts);
}
inline TextView<qvd_wchar> UnicodeTextOf(IVarDataGuts* guts) noexcept {
  if (ClassTable<UnicodeGuts>::Holds(guts)) {
    auto* unicode = static_cast<UnicodeGuts*>(static_cast<IVarDataUnicode*>(guts));
    return {unicode->GetText(), unicode->GetLength()};
  }
  return ForeignUnicodeText(guts);
}

}  // namespace qvd

#endif  // QVDYNAMIC_GUTS_STRING_GUTS_H
