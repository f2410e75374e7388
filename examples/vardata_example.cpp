// A tour of the value and its string guts: build values, copy them, compare
// them, borrow their text and derive new strings, printing each step.
#include <cstdio>

#include "qvdynamic.h"

namespace {

#if defined(_WIN32)
// An array of qvd_wchar takes only a literal of its own character type: wchar_t on Windows,
// char16_t elsewhere.
const qvd_wchar kWideA[] = L"a";
#else
const qvd_wchar kWideA[] = u"a";
#endif

// The reference count of a guts object, read through AddRef and Release.
unsigned long Refs(IUnknown* guts) {
  guts->AddRef();
  // Release returns the count left once the AddRef above is undone, so the probe does not count
  // itself.
  return guts->Release();
}

// Takes the value by reference: a copy would hold one more reference on the guts and raise the
// count printed here.
void Show(const char* label, const VarData& value) {
  std::printf("  %-22s %-8s", label, VarDataTypeName(value.Type()));
  const char* text = nullptr;
  if (value.GetText(&text)) {
    std::printf(" \"%s\"", text);
    if (IVarDataGuts* guts = value.Guts()) {
      std::printf("  (guts refs %lu)", Refs(guts));
    } else {
      std::printf("  (no guts: the empty string)");
    }
  }
  std::printf("\n");
}

const char* Order(std::int32_t c) { return c < 0 ? "before" : (c == 0 ? "equal to" : "after"); }

}  // namespace

int main() {
  std::printf("1. Values\n");
  VarData nothing;
  VarData flag(true);
  VarData number(2.5);
  // The argument's type picks the tag, so std::uint64_t is spelled out to get UInt64: 24 * 60 * 60
  // * 1,000,000,000.
  VarData nanoseconds(std::uint64_t{86400000000000});
  VarData tag("Plant1.Temp");
  VarData empty("");
  Show("default", nothing);
  Show("true", flag);
  Show("2.5", number);
  Show("one day in ns", nanoseconds);
  Show("text", tag);
  Show("empty text", empty);

  std::printf("\n2. Copies share the guts\n");
  {
    VarData copy(tag);
    VarData assigned;
    assigned = copy;
    Show("original", tag);
    Show("copy", copy);
    std::printf("  copy and original share one guts object: %s\n",
                copy.Guts() == tag.Guts() ? "yes" : "no");
  }
  Show("after the copies went", tag);

  std::printf("\n3. Comparisons\n");
  // The entries hold copies, and pairs lives until main returns, so its copy of tag still refers
  // to the guts after the Clear in step 5. In the second pair '_' is 95, between 'A' (65) and 'a'
  // (97), so it comes before the letter only if letters are folded to lower case.
  struct Pair {
    const char* what;
    VarData a;
    VarData b;
  } pairs[] = {
      {"\"plant1.TEMP\" vs \"Plant1.Temp\"", VarData("plant1.TEMP"), tag},
      {"\"_\" vs \"A\"", VarData("_"), VarData("A")},
      {"Empty vs true", nothing, flag},
      {"2.5 vs 10.0", number, VarData(10.0)},
      {"Ansi \"a\" vs Unicode \"a\"", VarData("a"), VarData(kWideA)},
  };
  for (const Pair& p : pairs) {
    std::printf("  %-34s %s\n", p.what, Order(p.a.Compare(p.b)));
  }

  std::printf("\n4. Derived strings (IAnsiGuts)\n");
  IAnsiGuts* source = nullptr;
  // Needs a non-empty tag, as an empty text has no guts. The reference added here is given back at
  // the end of this step.
  tag.Guts()->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&source));
  struct Derivation {
    const char* what;
    // A reference that the entry owns; the loop below releases it after printing, because GetText
    // points into the guts.
    IAnsiGuts* result;
  } derived[] = {
      {"ToUpper()", source->ToUpper()},
      {"ToLower()", source->ToLower()},
      {"Left(6)", source->Left(6)},
      {"Right(4)", source->Right(4)},
      {"Mid(7, 4)", source->Mid(7, 4)},
      {"Concat(\".PV\")", source->Concat(".PV")},
  };
  for (const Derivation& d : derived) {
    std::printf("  %-14s \"%s\" (length %u)\n", d.what, d.result->GetText(),
                static_cast<unsigned>(d.result->GetLength()));
    d.result->Release();
  }
  IVarDataAnsi* words = NewAnsiGuts("hello wORLD-foo");
  IAnsiGuts* words_second = nullptr;
  words->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&words_second));
  IAnsiGuts* capitalized = words_second->Capitalize();
  // Both texts are borrowed from their guts, so the releases come after the printing.
  std::printf("  Capitalize()   \"%s\" -> \"%s\"\n", words->GetText(), capitalized->GetText());
  capitalized->Release();
  words_second->Release();
  words->Release();
  source->Release();

  std::printf("\n5. Clearing\n");
  tag.Clear();
  Show("cleared", tag);
  return 0;
}
