#include "guts/string_guts.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "runtime/alloc.h"
#include "text/case_fold.h"
#include "text/read.h"

namespace qvd {

namespace {

template <class Char>
std::size_t TextLength(const Char* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The objects store their length in 32 bits, so a longer text would be cut by the cast in Create.
constexpr std::size_t kMaxLength = std::numeric_limits<std::uint32_t>::max();

// The allocation of a string guts object of class G followed by room for
// `length` characters and a terminator, or null when it does not fit.
template <class G, class Char>
void* AllocateStringGuts(std::size_t length) {
  constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
  if (length > kMaxLength) return nullptr;
  // Keeps the size below from wrapping. Where size_t has 32 bits the test above can never fail a
  // length, and this one alone refuses a text too long to allocate.
  if (length > (kMaxSize - sizeof(G)) / sizeof(Char) - 1) return nullptr;
  return Allocate(sizeof(G) + (length + 1) * sizeof(Char));
}

}  // namespace

// ---- AnsiGuts ---------------------------------------------------------------

AnsiGuts* AnsiGuts::Create(const char* first, std::size_t first_length, const char* second,
                           std::size_t second_length) {
  // The second length is tested against the room that the first leaves, because the sum itself
  // could wrap.
  if (first_length > kMaxLength || second_length > kMaxLength - first_length) return nullptr;
  std::size_t length = first_length + second_length;
  void* memory = AllocateStringGuts<AnsiGuts, char>(length);
  if (memory == nullptr) return nullptr;
  char* text = static_cast<char*>(memory) + sizeof(AnsiGuts);
  // An empty part may come with a null pointer, as the default second part does, and memcpy does
  // not accept null.
  if (first_length != 0) std::memcpy(text, first, first_length);
  if (second_length != 0) std::memcpy(text + first_length, second, second_length);
  text[length] = '\0';
  return new (memory) AnsiGuts(static_cast<std::uint32_t>(length), text);
}

void AnsiGuts::Destroy(AnsiGuts* guts) {
  guts->~AnsiGuts();
  Deallocate(guts);
}

void* AnsiGuts::FindInterface(const IID& iid) {
  // IUnknown is answered with the first interface, so every query for it gives the same pointer.
  if (AnswersGutsIid(iid, IID_IVarDataAnsi)) return static_cast<IVarDataAnsi*>(this);
  // The second interface lies at another address than the first. The cast must come before the
  // conversion to void*, which forgets the type and with it the offset.
  if (SameIid(iid, IID_IAnsiGuts)) return static_cast<IAnsiGuts*>(this);
  return nullptr;
}

bool AnsiGuts::ToBool() { return TextAsBool(text_); }
double AnsiGuts::ToDouble() { return TextAsDouble(text_); }

std::int32_t AnsiGuts::Compare(IVarDataGuts* other) {
  CaseFold fold;
  return qvd::CompareNoCase(text_, AnsiTextOf(other).text, fold);
}

std::int32_t AnsiGuts::CompareNoCase(const char* text) {
  CaseFold fold;
  return qvd::CompareNoCase(text_, text != nullptr ? text : "", fold);
}

std::int32_t AnsiGuts::CompareNoCase(IAnsiGuts* other) {
  CaseFold fold;
  return qvd::CompareNoCase(text_, other->GetText(), fold);
}

// Compares bytes as unsigned, so 0xE9 sorts after 'z' (0x7A) even where char is signed. A null
// text counts as empty, and the result is just -1, 0 or 1.
std::int32_t AnsiGuts::CompareExact(const char* text) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(text_);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

std::int32_t AnsiGuts::CompareExact(IAnsiGuts* other) { return CompareExact(other->GetText()); }

IAnsiGuts* AnsiGuts::MakeDerived(const char* source, std::size_t length) {
  AnsiGuts* guts = Create(source, length);
  return guts != nullptr ? static_cast<IAnsiGuts*>(guts) : nullptr;
}

IAnsiGuts* AnsiGuts::ToLower() {
  AnsiGuts* guts = Create(text_, length_);
  if (guts == nullptr) return nullptr;
  CaseFold fold;
  for (char* p = guts->text_; *p != '\0'; ++p) *p = static_cast<char>(fold.Lower(*p));
  return guts;
}

IAnsiGuts* AnsiGuts::ToUpper() {
  AnsiGuts* guts = Create(text_, length_);
  if (guts == nullptr) return nullptr;
  CaseFold fold;
  for (char* p = guts->text_; *p != '\0'; ++p) *p = fold.Upper(*p);
  return guts;
}

IAnsiGuts* AnsiGuts::Concat(const char* text) {
  if (text == nullptr) text = "";
  AnsiGuts* guts = Create(text_, length_, text, TextLength(text));
  return guts != nullptr ? static_cast<IAnsiGuts*>(guts) : nullptr;
}

IAnsiGuts* AnsiGuts::Concat(IAnsiGuts* other) {
  AnsiGuts* guts = Create(text_, length_, other->GetText(), other->GetLength());
  return guts != nullptr ? static_cast<IAnsiGuts*>(guts) : nullptr;
}

IAnsiGuts* AnsiGuts::Left(std::uint32_t n) {
  return MakeDerived(text_, n < length_ ? n : length_);
}

IAnsiGuts* AnsiGuts::Right(std::uint32_t n) {
  std::uint32_t count = n < length_ ? n : length_;
  // For "hello" and n = 2, count is 2 and the copy starts at offset 3, giving "lo".
  return MakeDerived(text_ + (length_ - count), count);
}

// Both arguments are clamped, and start + count is never formed, so it cannot wrap. For "hello",
// start 3 and count 9 leave 2 characters, "lo"; start 8 becomes 5 and gives an empty string.
IAnsiGuts* AnsiGuts::Mid(std::uint32_t start, std::uint32_t count) {
  std::uint32_t from = start < length_ ? start : length_;
  std::uint32_t available = length_ - from;
  return MakeDerived(text_ + from, count < available ? count : available);
}

IAnsiGuts* AnsiGuts::Capitalize() {
  AnsiGuts* guts = Create(text_, length_);
  if (guts == nullptr) return nullptr;
  CaseFold fold;
  char* p = guts->text_;
  while (*p != '\0') {
    *p = fold.Upper(*p);  // the word's first character, letter or not
    ++p;
    for (; *p != '\0' && fold.Letter(*p); ++p) *p = static_cast<char>(fold.Lower(*p));
    while (*p != '\0' && !fold.Letter(*p)) ++p;
  }
  return guts;
}

// ---- UnicodeGuts ------------------------------------------------------------

UnicodeGuts* UnicodeGuts::Create(const qvd_wchar* text, std::size_t length) {
  void* memory = AllocateStringGuts<UnicodeGuts, qvd_wchar>(length);
  if (memory == nullptr) return nullptr;
  // The object's size is a multiple of its alignment, which suits a pointer, so the characters
  // behind it are aligned as well.
  auto* copy = reinterpret_cast<qvd_wchar*>(static_cast<unsigned char*>(memory) + sizeof(UnicodeGuts));
  // `length` counts characters, memcpy bytes.
  if (length != 0) std::memcpy(copy, text, length * sizeof(qvd_wchar));
  copy[length] = 0;
  return new (memory) UnicodeGuts(static_cast<std::uint32_t>(length), copy);
}

void UnicodeGuts::Destroy(UnicodeGuts* guts) {
  guts->~UnicodeGuts();
  Deallocate(guts);
}

void* UnicodeGuts::FindInterface(const IID& iid) {
  return AnswersGutsIid(iid, IID_IVarDataUnicode) ? static_cast<IVarDataUnicode*>(this) : nullptr;
}

bool UnicodeGuts::ToBool() { return TextAsBool(text_); }
double UnicodeGuts::ToDouble() { return TextAsDouble(text_); }

std::int32_t UnicodeGuts::Compare(IVarDataGuts* other) {
  CaseFold fold;
  return qvd::CompareNoCase(text_, UnicodeTextOf(other).text, fold);
}

// ---- Another module's strings -------------------------------------------------

namespace {
const qvd_wchar kNoWideText[1] = {0};

template <class Char, class Interface>
TextView<Char> ForeignText(IVarDataGuts* guts, const IID& iid, const Char* none) noexcept {
  Interface* string = nullptr;
  if (guts == nullptr || guts->QueryInterface(iid, reinterpret_cast<void**>(&string)) != S_OK ||
      string == nullptr) {
    return {none, 0};
  }
  const Char* text = string->GetText();
  string->Release();
  if (text == nullptr) return {none, 0};
  const std::size_t length = TextLength(text);
  return {text, length < kMaxLength ? static_cast<std::uint32_t>(length)
                                    : static_cast<std::uint32_t>(kMaxLength)};
}
}  // namespace

TextView<char> ForeignAnsiText(IVarDataGuts* guts) noexcept {
  return ForeignText<char, IVarDataAnsi>(guts, IID_IVarDataAnsi, "");
}

TextView<qvd_wchar> ForeignUnicodeText(IVarDataGuts* guts) noexcept {
  return ForeignText<qvd_wchar, IVarDataUnicode>(guts, IID_IVarDataUnicode, kNoWideText);
}

}  // namespace qvd

// ---- Factories ----------------------------------------------------------------

namespace {
// An empty text in the library's own character type; L"" would have wchar_t units, whose width
// varies by platform.
const qvd_wchar kEmptyWide[1] = {0};
}

QVD_EXTERN_C_BEGIN

IVarDataAnsi* NewAnsiGuts(const char* text) {
  // Null makes an empty string, so a null result means that the text was too long or could not be
  // allocated.
  if (text == nullptr) text = "";
  return qvd::AnsiGuts::Create(text, qvd::TextLength(text));
}

IVarDataUnicode* NewUnicodeGuts(const qvd_wchar* text) {
  if (text == nullptr) text = kEmptyWide;
  return qvd::UnicodeGuts::Create(text, qvd::TextLength(text));
}

QVD_EXTERN_C_END
