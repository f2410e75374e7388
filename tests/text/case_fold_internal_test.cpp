// Letter case follows one rule, the process locale's: strings, dictionary
// keys and the names of maps and formats fold alike in every locale at hand
// and after each change of it; a thread's own locale is not followed; the
// locale is read once per operation that folds and never by one that does
// not; and lookups stay sound while another thread changes the locale.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "qvdynamic.h"
#include "test_support.h"
#include "text/case_fold.h"

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace {

int Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The library's dictionary that a Dictionary value holds.
qvd::VarDataDictionary* Dict(const VarData& value) {
  return static_cast<qvd::VarDataDictionary*>(static_cast<IVarDataDictionary*>(value.Guts()));
}

// The locales that setlocale accepts here, C first.
std::vector<std::string> LocalesAtHand() {
  std::vector<std::string> found;
  for (const char* name : {"C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "de_DE.ISO-8859-1",
                           "tr_TR.UTF-8", "tr_TR.ISO-8859-9", ".1252", "German_Germany.1252",
                           "Turkish_Turkey.1254"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) found.emplace_back(name);
  }
  std::setlocale(LC_ALL, "C");
  return found;
}

class CaseFoldTest : public testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// Pairs of 8-bit texts that some locale folds alike and another does not:
// ASCII letters, Latin-1 letters (C4/E4, DD/FD, D0/F0), the Turkish dotted
// and dotless I, and signs that fold in none.
const char* const kTexts[] = {"a",        "A",        "\xC4rger", "\xE4rger", "\xDD", "\xFD",
                              "I",        "i",        "\xDD" "a", "\xFD" "A", "\xD0", "\xF0",
                              "\xD7",     "\xF7",     "Key",      "kEY",      "",     "\xFF"};

// Each pair's verdict (before, equal, after) from strings, from the
// dictionary, from the string-to-integer map and from AString agree.
void ExpectTheFoldingsAgree(const std::string& locale) {
  for (const char* a : kTexts) {
    for (const char* b : kTexts) {
      const int strings = Sign(VarData(a).Compare(VarData(b)));
      IVarDataAnsi* made = NewAnsiGuts(a);
      IAnsiGuts* guts = nullptr;
      ASSERT_EQ(made->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&guts)), S_OK);
      EXPECT_EQ(Sign(guts->CompareNoCase(b)), strings) << locale << ": " << a << " " << b;
      guts->Release();
      made->Release();

      VarData dictionary = VarData::NewDictionary();
      Dict(dictionary)->Set(VarData(a), VarData(1.0));
      Dict(dictionary)->Set(VarData(b), VarData(2.0));
      EXPECT_EQ(Dict(dictionary)->GetCount(), strings == 0 ? 1u : 2u) << locale << ": " << a << " " << b;

      SIMapHandle map = SIMapCreate();
      const AString key_a(a);
      const AString key_b(b);
      SIMapInsert(map, &key_a, 1);
      EXPECT_EQ(SIMapFind(map, &key_b) == 1, strings == 0) << locale << ": " << a << " " << b;
      SIMapDestroy(map);

      EXPECT_EQ(Sign(key_a.compare(key_b)), strings) << locale << ": " << a << " " << b;
    }
  }
}

TEST_F(CaseFoldTest, StringsKeysAndNamesFoldAlikeInEveryLocaleAndAfterEachChange) {
  const std::vector<std::string> locales = LocalesAtHand();
  ASSERT_FALSE(locales.empty());
  // There and back again: every locale after another one.
  std::vector<std::string> tour = locales;
  tour.insert(tour.end(), locales.rbegin(), locales.rend());
  for (const std::string& locale : tour) {
    ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr);
    ExpectTheFoldingsAgree(locale);
  }
}

// A format's verdict depends on the locale of the check alone, not on the
// one it was added in: a table whose column differs from the format's only
// by letter case passes where the locale folds the two alike.
TEST_F(CaseFoldTest, FormatVerdictsFollowTheLocaleOfTheCheck) {
  const std::vector<std::string> locales = LocalesAtHand();
  // The registry is emptied again when the registration ends: the format
  // added here leaves no guts behind for later tests.
  VDTRegisterTessaryFormats();
  struct Unregister {
    ~Unregister() { VDTUnregisterTessaryFormats(); }
  } unregister;
  auto format = [] {
    VarDataTable table;
    table.SetName(AString("Locale\xC4"));
    table.SetCell(0, AString("\xC4rger"), VarData(1.0));
    table.SetCell(0, AString("Mass"), VarData(1.0));
    return table;
  };
  auto checked = [] {
    VarDataTable table;
    table.SetName(AString("locale\xE4"));
    table.SetCell(0, AString("mASS"), VarData(2.0));
    table.SetCell(0, AString("\xE4rger"), VarData(3.0));
    return VDTCheckFormat("LOCALE\xC4", &table);
  };
  for (const std::string& added_in : locales) {
    for (const std::string& checked_in : locales) {
      ASSERT_NE(std::setlocale(LC_ALL, added_in.c_str()), nullptr);
      const VarDataTable added = format();
      VDTAddFormat(&added, 0);
      ASSERT_NE(std::setlocale(LC_ALL, checked_in.c_str()), nullptr);
      const std::uint8_t verdict = checked();
      const bool folds_alike = VarData("\xC4").Compare(VarData("\xE4")) == 0;
      EXPECT_EQ(verdict != 0, folds_alike) << "added in " << added_in << ", checked in "
                                           << checked_in;
    }
  }
}

TEST_F(CaseFoldTest, OperationsReadTheLocaleOnceAndOnlyWhenTheyFold) {
  VarData value = VarData::NewDictionary();
  qvd::VarDataDictionary* dictionary = Dict(value);
  for (int i = 0; i < 100; ++i) dictionary->Set(VarData(static_cast<double>(i)), VarData(1.0));
  dictionary->Set(VarData("key"), VarData(2.0));
  ASSERT_TRUE(dictionary->Indexed());
  VarData strings_a;
  VarData strings_b;
  for (std::uint32_t i = 0; i < 100; ++i) {
    strings_a.SetElement(i, VarData("Same"));
    strings_b.SetElement(i, VarData(i == 99 ? "samE" : "sAME"));
  }
  struct Case {
    const char* what;
    std::function<void()> run;
    long reads;
  } cases[] = {
      {"Get of a Double", [&] { (void)dictionary->Get(VarData(7.0)); }, 0},
      {"Set of a Double", [&] { dictionary->Set(VarData(7.0), VarData(3.0)); }, 0},
      {"Set of a new Double", [&] { dictionary->Set(VarData(700.0), VarData(3.0)); }, 0},
      {"Remove of a Double", [&] { dictionary->Remove(VarData(50.0)); }, 0},
      {"HasKey of a Bool", [&] { (void)dictionary->HasKey(VarData(true)); }, 0},
      {"Get of a string", [&] { (void)dictionary->Get(VarData("KEY")); }, 1},
      {"Set of a string", [&] { dictionary->Set(VarData("Other"), VarData(1.0)); }, 1},
      {"Compare of two sequences of strings", [&] { (void)strings_a.Compare(strings_b); }, 1},
      {"Compare of two strings", [&] { (void)VarData("a").Compare(VarData("B")); }, 1},
      {"Compare of two Doubles", [&] { (void)VarData(1.0).Compare(VarData(2.0)); }, 0},
  };
  for (const Case& c : cases) {
    const long before = qvd::LocaleReadsForTests();
    c.run();
    EXPECT_EQ(qvd::LocaleReadsForTests() - before, c.reads) << c.what;
  }
}

#if !defined(_WIN32)

// The first fold of the process, made on a thread that has a locale of its
// own (uselocale), is the process locale's all the same: with the process
// locale C, U+00C0 and U+00E0 are two keys. Run in a process of its own, so
// that the worker's fold is the first.
void FirstFoldOnAThreadWithItsOwnLocale() {
  std::setlocale(LC_ALL, "C");
  locale_t own = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (own == static_cast<locale_t>(nullptr)) std::exit(0);  // nothing to tell apart
  std::thread worker([own] {
    uselocale(own);
    VarData first = VarData::NewDictionary();
    Dict(first)->Set(VarData(QW("\u00C0")), VarData(1.0));
    uselocale(LC_GLOBAL_LOCALE);
  });
  worker.join();
  freelocale(own);
  VarData dictionary = VarData::NewDictionary();
  Dict(dictionary)->Set(VarData(QW("\u00C0")), VarData(1.0));
  Dict(dictionary)->Set(VarData(QW("\u00E0")), VarData(2.0));
  const bool two_keys = Dict(dictionary)->GetCount() == 2;
  const bool compare_differs = VarData(QW("\u00C0")).Compare(VarData(QW("\u00E0"))) != 0;
  std::exit(two_keys && compare_differs ? 0 : 1);
}

TEST_F(CaseFoldTest, AThreadsOwnLocaleDoesNotMakeTheProcessFolding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FirstFoldOnAThreadWithItsOwnLocale(), testing::ExitedWithCode(0), "");
}

// After the first fold, a thread with a locale of its own folds by the
// process locale too.
TEST_F(CaseFoldTest, AThreadWithItsOwnLocaleFoldsByTheProcessLocale) {
  locale_t own = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (own == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
  int in_c = 0;
  int in_utf8 = 0;
  std::thread worker([&] {
    uselocale(own);
    in_c = VarData(QW("\u00C0")).Compare(VarData(QW("\u00E0")));
    std::setlocale(LC_ALL, "C.UTF-8");
    in_utf8 = VarData(QW("\u00C0")).Compare(VarData(QW("\u00E0")));
    std::setlocale(LC_ALL, "C");
    uselocale(LC_GLOBAL_LOCALE);
  });
  worker.join();
  freelocale(own);
  EXPECT_NE(in_c, 0) << "the process locale C, not the thread's C.UTF-8";
  EXPECT_EQ(in_utf8, 0);
}

// Lookups on many threads while one thread switches the process locale:
// every lookup finds what it should, and nothing reads memory that
// setlocale frees (the sanitizer builds run this too).
TEST_F(CaseFoldTest, LookupsStaySoundWhileAnotherThreadSwitchesTheLocale) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  std::setlocale(LC_ALL, "C");
  VarData value = VarData::NewDictionary();
  qvd::VarDataDictionary* shared = Dict(value);
  for (int i = 0; i < 64; ++i) {
    shared->Set(VarData(static_cast<double>(i)), VarData(static_cast<double>(i)));
    shared->Set(VarData(("name" + std::to_string(i)).c_str()), VarData(static_cast<double>(i)));
  }
  // Every thread stops at the same moment by its own clock, and the readers
  // give way now and then: under valgrind, which runs one thread at a time
  // and does not share fairly, a switcher that waited to be woken could
  // otherwise starve behind readers that wait for it to say stop.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  std::atomic<long> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      for (long n = 0; std::chrono::steady_clock::now() < end; ++n) {
        const int i = static_cast<int>((n * 7 + t) % 64);
        const VarData* by_number = shared->Value(VarData(static_cast<double>(i)));
        const VarData* by_name = shared->Value(VarData(("NAME" + std::to_string(i)).c_str()));
        if (by_number == nullptr || by_name == nullptr || by_name->ToDouble() != i) ++wrong;
        if (n % 64 == 63) std::this_thread::yield();
      }
    });
  }
  for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
    std::setlocale(LC_ALL, n % 2 == 0 ? "C.UTF-8" : "C");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

#endif  // !_WIN32

}  // namespace
