// Letter case, the library's one rule for it: every case-insensitive
// comparison and every case change (strings, dictionary keys, names of the
// string-to-integer map and of formats) folds as the C runtime's case
// functions fold in the process locale, the locale that setlocale(LC_CTYPE)
// puts in force, on every thread, whatever locale a thread has set for
// itself with uselocale. Only this folder calls the C runtime's case
// functions.
#ifndef QVDYNAMIC_TEXT_CASE_FOLD_H
#define QVDYNAMIC_TEXT_CASE_FOLD_H

#include <cstdint>

#include "qvdynamic/types.h"

namespace qvd {

// What one LC_CTYPE locale makes of each character: tolower, toupper and
// isalpha of each 8-bit character (as unsigned char) and towlower of each
// 16-bit character.
struct CaseFolding {
  std::uint8_t narrow[256];
  std::uint8_t upper[256];
  std::uint8_t letter[256];  // 1 for a letter, else 0
  std::uint16_t wide[65536];
  // 1 when both lower-case tables fold the ASCII characters as the C locale
  // does (A to Z to a to z, the others to themselves), so that a word of
  // ASCII characters may be folded at once; else 0.
  std::uint16_t plain_ascii;
};

// The case folding of one operation. The first scope on a thread is the
// operation's: it reads the process locale once, when folding is first
// asked for, and scopes opened on the thread while it lasts (a comparison
// nested in a dictionary lookup, a module's object calling back) fold with
// what it read. An operation that folds nothing never reads the locale.
//
// Each locale's folding is tabled on first use and kept for the life of the
// process; locales that fold alike share one table, so the table's address
// identifies the folding. Where no table can be had (no memory, 32 locales
// tabled already, a fold that leaves the character range,
// or a C runtime that gives no identity of its locale) the scope folds
// character by character with the C runtime, the thread switched to the
// process locale while the operation lasts.
class CaseFold;

// The operation's scope on this thread, while one lasts: a plain pointer,
// with nothing to destroy when the thread ends and no initialisation to run,
// so it needs no wrapper function. (The initial-exec model would read it in
// one instruction, but a library loaded with dlopen may then find no room
// for it.)
#if defined(__GNUC__)
extern __thread CaseFold* t_caseScope;
#else
extern thread_local CaseFold* t_caseScope;
#endif

class CaseFold {
 public:
  CaseFold() noexcept : outer_(t_caseScope) {
    if (outer_ == nullptr) t_caseScope = this;
  }
  ~CaseFold() {
    if (outer_ != nullptr) return;
    t_caseScope = nullptr;
    if (switched_locale_) Restore();
  }
  CaseFold(const CaseFold&) = delete;
  CaseFold& operator=(const CaseFold&) = delete;

  // The operation's table, or null when characters fold one by one.
  const CaseFolding* Table() noexcept {
    CaseFold& top = outer_ != nullptr ? *outer_ : *this;
    if (!top.read_) top.Read();
    return top.table_;
  }

  // One character, by the table or the C runtime. 8-bit characters are
  // taken as unsigned char.
  int Lower(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    const CaseFolding* table = Table();
    return table != nullptr ? table->narrow[byte] : LowerByRuntime(byte);
  }
  std::int32_t Lower(qvd_wchar c) noexcept {
    const CaseFolding* table = Table();
    return table != nullptr ? table->wide[static_cast<std::uint16_t>(c)] : LowerByRuntime(c);
  }
  char Upper(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    const CaseFolding* table = Table();
    return static_cast<char>(table != nullptr ? table->upper[byte] : UpperByRuntime(byte));
  }
  bool Letter(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    const CaseFolding* table = Table();
    return table != nullptr ? table->letter[byte] != 0 : LetterByRuntime(byte);
  }

 private:
  void Read() noexcept;
  void Restore() noexcept;
  static int LowerByRuntime(unsigned char c) noexcept;
  static std::int32_t LowerByRuntime(qvd_wchar c) noexcept;
  static int UpperByRuntime(unsigned char c) noexcept;
  static bool LetterByRuntime(unsigned char c) noexcept;

  CaseFold* outer_;  // the operation's scope, when this one is nested
  const CaseFolding* table_ = nullptr;
  void* switched_ = nullptr;  // the thread's own locale while switched
  bool read_ = false;
  bool switched_locale_ = false;
};

// The table of the process locale now, or null where characters fold one
// by one (see CaseFold), without a scope: for an operation whose every fold
// is by the table, so that nothing below it reads the locale again. Reads
// the locale.
const CaseFolding* ProcessFolding() noexcept;

// The difference of the folded first differing characters of two
// NUL-terminated texts, 0 when they fold alike: the comparison of strings
// without regard to case. Equal characters fold alike, so only characters
// that differ are folded.
template <class Char>
std::int32_t CompareNoCase(const Char* a, const Char* b, CaseFold& fold) noexcept {
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == 0) return 0;
      continue;
    }
    const std::int32_t fa = fold.Lower(*a);
    const std::int32_t fb = fold.Lower(*b);
    if (fa != fb || fa == 0) return fa - fb;
  }
}

#if defined(QVD_TEST_HOOKS)
// How many times this thread has read the process locale, for the tests
// that check which operations read it and how often.
long LocaleReadsForTests() noexcept;
#endif

}  // namespace qvd

#endif  // QVDYNAMIC_TEXT_CASE_FOLD_H
