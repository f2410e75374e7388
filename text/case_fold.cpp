#include "text/case_fold.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <cwctype>

#include "runtime/alloc.h"
#include "runtime/platform.h"

namespace qvd {

#if defined(__GNUC__)
__thread CaseFold* t_caseScope = nullptr;
#else
thread_local CaseFold* t_caseScope = nullptr;
#endif

namespace {


#if defined(QVD_TEST_HOOKS)
thread_local long t_localeReads = 0;
#endif

// The locales tabled so far, each by its identity. A place is claimed once
// (kEmpty to kFilling), filled, and published (kReady); a ready place never
// changes again, and its table lives as long as the process, so a reader
// holds its pointer without any lock.
constexpr int kEmpty = 0;
constexpr int kFilling = 1;
constexpr int kReady = 2;
constexpr std::size_t kPlaces = 32;

struct LocalePlace {
  std::atomic<int> state{kEmpty};
  std::uint64_t identity = 0;
  const CaseFolding* folding = nullptr;
};

LocalePlace g_places[kPlaces];
// The place found last: most processes keep one locale.
std::atomic<const LocalePlace*> g_last{nullptr};

const CaseFolding* FindPlace(std::uint64_t identity) noexcept {
  const LocalePlace* last = g_last.load(std::memory_order_acquire);
  if (last != nullptr && last->identity == identity) return last->folding;
  for (const LocalePlace& place : g_places) {
    if (place.state.load(std::memory_order_acquire) == kReady && place.identity == identity) {
      g_last.store(&place, std::memory_order_release);
      return place.folding;
    }
  }
  return nullptr;
}

// A folding equal to `folding` that a place holds already, or null.
const CaseFolding* FindFolding(const CaseFolding& folding) noexcept {
  for (const LocalePlace& place : g_places) {
    if (place.state.load(std::memory_order_acquire) == kReady &&
        std::memcmp(place.folding, &folding, sizeof folding) == 0) {
      return place.folding;
    }
  }
  return nullptr;
}

// The folding of the locale the calling thread is under, or null when a
// character folds out of its range (no table could give it) or memory runs
// out.
CaseFolding* MakeFolding() noexcept {
  auto* folding = static_cast<CaseFolding*>(Allocate(sizeof(CaseFolding)));
  if (folding == nullptr) return nullptr;
  for (int c = 0; c < 256; ++c) {
    const int lower = std::tolower(c);
    const int upper = std::toupper(c);
    if (lower < 0 || lower > 0xFF || upper < 0 || upper > 0xFF) {
      Deallocate(folding);
      return nullptr;
    }
    folding->narrow[c] = static_cast<std::uint8_t>(lower);
    folding->upper[c] = static_cast<std::uint8_t>(upper);
    folding->letter[c] = std::isalpha(c) != 0 ? 1 : 0;
  }
  for (std::uint32_t c = 0; c < 65536; ++c) {
    // wint_t is 16 bits wide on Windows, 32 elsewhere.
    const auto lower = static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(c)));
    if (lower > 0xFFFFu) {
      Deallocate(folding);
      return nullptr;
    }
    folding->wide[c] = static_cast<std::uint16_t>(lower);
  }
  folding->plain_ascii = 1;
  for (std::uint32_t c = 0; c < 0x80; ++c) {
    const std::uint32_t plain = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (folding->narrow[c] != plain || folding->wide[c] != plain) folding->plain_ascii = 0;
  }
  return folding;
}

// Tables the process locale under `identity`. The thread is put under a
// copy of the process locale for the building, so that the table is the
// process locale's whatever the thread's own, and one locale's even when
// another thread changes the process locale meanwhile; a copy of another
// locale than the one identified (changed since) gives no table.
const CaseFolding* AddPlace(std::uint64_t identity) noexcept {
  for (LocalePlace& place : g_places) {
    int expected = kEmpty;
    if (!place.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
      continue;
    }
    CaseFolding* made = nullptr;
    {
      platform::ProcessLocaleCopy copy;
      std::uint64_t copied = 0;
      if (copy.Enter(&copied) && copied == identity) made = MakeFolding();
    }
    if (made == nullptr) {
      Deallocate(made);
      place.state.store(kEmpty, std::memory_order_release);
      return nullptr;
    }
    const CaseFolding* same = FindFolding(*made);
    if (same != nullptr) {
      Deallocate(made);
      place.folding = same;
    } else {
      place.folding = made;
    }
    place.identity = identity;
    place.state.store(kReady, std::memory_order_release);
    return place.folding;
  }
  return nullptr;
}

}  // namespace

void CaseFold::Restore() noexcept { platform::LeaveProcessLocale(switched_); }

const CaseFolding* ProcessFolding() noexcept {
#if defined(QVD_TEST_HOOKS)
  ++t_localeReads;
#endif
  std::uint64_t identity = 0;
  if (!platform::ProcessCaseIdentity(&identity)) return nullptr;
  const CaseFolding* table = FindPlace(identity);
  return table != nullptr ? table : AddPlace(identity);
}

void CaseFold::Read() noexcept {
  read_ = true;
  table_ = ProcessFolding();
  if (table_ == nullptr) {
    // Character by character, under the process locale until the operation
    // ends.
    switched_ = platform::EnterProcessLocale();
    switched_locale_ = true;
  }
}

int CaseFold::LowerByRuntime(unsigned char c) noexcept { return std::tolower(c); }

std::int32_t CaseFold::LowerByRuntime(qvd_wchar c) noexcept {
  return static_cast<std::int32_t>(std::towlower(static_cast<std::wint_t>(c)));
}

int CaseFold::UpperByRuntime(unsigned char c) noexcept { return std::toupper(c); }

bool CaseFold::LetterByRuntime(unsigned char c) noexcept { return std::isalpha(c) != 0; }

#if defined(QVD_TEST_HOOKS)
long LocaleReadsForTests() noexcept { return t_localeReads; }
#endif

}  // namespace qvd
