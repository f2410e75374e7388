// The reader of boolean words (ReadBoolWord).
#include "text/read.h"

#include "qvdynamic/text.h"
#include "text/scanner.h"

namespace qvd {

namespace {

using namespace scanner;

// Entries must be lower case, because EqualsWord folds only the text: an entry "On" could never
// match.
constexpr const char* kTrueWords[] = {"on", "yes", "y", "true", "t", "it just works",
                                      "unbelievable!"};
constexpr const char* kFalseWords[] = {"off", "no", "n", "false", "nil", "yeah, right"};

// Whether `text` equals the lower-case ASCII `word`, ASCII letters compared
// without regard to case.
template <class Char>
bool EqualsWord(const Char* text, const char* word) {
  // No lengths are needed: "ye" against "yes" stops where the text's 0 meets 's', so neither
  // string is read past its end.
  for (;; ++text, ++word) {
    std::uint32_t c = CodeOf(*text);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(*word)) return false;
    if (c == 0) return true;
  }
}

// The whole text must be one listed word. Blanks are not skipped, so " yes" is rejected, and `out`
// is then left unchanged.
template <class Char>
bool ReadBoolWordImpl(const Char* text, bool* out) {
  // Null counts as unreadable here, so callers need not test for it first.
  if (text == nullptr || *text == 0) return false;
  for (const char* word : kTrueWords) {
    if (EqualsWord(text, word)) {
      *out = true;
      return true;
    }
  }
  for (const char* word : kFalseWords) {
    if (EqualsWord(text, word)) {
      *out = false;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadWord(const char* text, bool* out) { return ReadBoolWordImpl(text, out); }
bool ReadWord(const qvd_wchar* text, bool* out) { return ReadBoolWordImpl(text, out); }

}  // namespace qvd

QVD_EXTERN_C_BEGIN

bool QvdAbiReadBoolWordA(const char* text, bool* out) {
  if (out == nullptr) return false;
  return qvd::ReadBoolWordImpl(text, out);
}
bool QvdAbiReadBoolWordW(const qvd_wchar* text, bool* out) {
  if (out == nullptr) return false;
  return qvd::ReadBoolWordImpl(text, out);
}

QVD_EXTERN_C_END
