// The guts objects seen from inside: every object made is destroyed, and a
// failed allocation gives null rather than a broken object.
#include <gtest/gtest.h>

#include "guts/string_guts.h"
#include "qvdynamic.h"
#include "internal/live_guts_test.h"
#include "runtime/alloc.h"
#include "test_support.h"

namespace {

using GutsInternalTest = LiveGutsTest;

TEST_F(GutsInternalTest, ValuesDestroyTheirGutsWithTheLastReference) {
  {
    VarData a("counted");
    VarData b(a);
    VarData c(QW("wide"));
    EXPECT_EQ(qvd::LiveGutsCount(), live_before_ + 2);
    a.Clear();
    EXPECT_EQ(qvd::LiveGutsCount(), live_before_ + 2) << "b still holds the string";
    b = 1.0;
    EXPECT_EQ(qvd::LiveGutsCount(), live_before_ + 1);
  }
  EXPECT_EQ(qvd::LiveGutsCount(), live_before_);
}

TEST_F(GutsInternalTest, FactoriesAnswerNullWhenAllocationFails) {
  qvd::FailAllocationAfter(1);
  EXPECT_EQ(NewAnsiGuts("no memory"), nullptr);
  qvd::FailAllocationAfter(1);
  EXPECT_EQ(NewUnicodeGuts(QW("wide")), nullptr);

  // A value whose guts cannot be made is the empty string of its tag.
  qvd::FailAllocationAfter(1);
  VarData value("no memory");
  EXPECT_EQ(value.Type(), VarDataType::Ansi);
  EXPECT_EQ(value.Guts(), nullptr);
  const char* text = nullptr;
  EXPECT_TRUE(value.GetText(&text));
  EXPECT_STREQ(text, "");
}

TEST_F(GutsInternalTest, DerivedStringsAnswerNullWhenAllocationFails) {
  IVarDataAnsi* primary = NewAnsiGuts("source");
  IAnsiGuts* source = nullptr;
  primary->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&source));
  primary->Release();
  IAnsiGuts* (*const derivations[])(IAnsiGuts*) = {
      [](IAnsiGuts* g) { return g->ToLower(); },   [](IAnsiGuts* g) { return g->ToUpper(); },
      [](IAnsiGuts* g) { return g->Concat("x"); }, [](IAnsiGuts* g) { return g->Concat(g); },
      [](IAnsiGuts* g) { return g->Left(2); },     [](IAnsiGuts* g) { return g->Right(2); },
      [](IAnsiGuts* g) { return g->Mid(1, 2); },   [](IAnsiGuts* g) { return g->Capitalize(); },
  };
  for (auto derive : derivations) {
    qvd::FailAllocationAfter(1);
    EXPECT_EQ(derive(source), nullptr);
  }
  source->Release();
}

TEST_F(GutsInternalTest, StringGutsKeepTheirFieldsInOrder) {
  // The interface parts come first, then the count, the length and the text.
  qvd::AnsiGuts* guts = qvd::AnsiGuts::Create("layout", 6);
  auto* base = reinterpret_cast<unsigned char*>(guts);
  auto* second = reinterpret_cast<unsigned char*>(static_cast<IAnsiGuts*>(guts));
  EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(static_cast<IVarDataAnsi*>(guts)));
  EXPECT_EQ(second - base, static_cast<long>(sizeof(void*)));
  EXPECT_EQ(guts->GetText(), reinterpret_cast<const char*>(guts + 1)) << "one allocation";
  guts->Release();
}

}  // namespace

// Reading a value only to look at it changes no reference count when every
// level is the library's own: ToBool and ToDouble of sequences and cells
// follow first elements and held values in place, and borrowing text looks
// through the string's interface without a reference. A public
// QueryInterface still adds the reference that COM's contract asks for.
TEST_F(GutsInternalTest, LookingAtValuesChangesNoCount) {
  const VarData text("2.5");
  const VarData wide(QW("on"));
  const VarData nested = SequenceOf({CellOf(SequenceOf({text, VarData(1.0)})), VarData(7.0)});
  const VarData cell = CellOf(SequenceOf({CellOf(wide)}));
  const VarData empty_row = SequenceOf({SequenceOf({})});
  struct Case {
    const char* name;
    const VarData& value;
    bool as_bool;
    double as_double;
  };
  const Case cases[] = {
      {"sequence of a cell of a sequence of text", nested, true, 2.5},
      {"cell of a sequence of a cell of wide text", cell, true, 1.0},
      {"sequence of an empty sequence", empty_row, false, 0.0},
  };
  for (const Case& c : cases) {
    const long before = qvd::t_countChanges;
    EXPECT_EQ(c.value.ToBool(), c.as_bool) << c.name;
    EXPECT_EQ(c.value.ToDouble(), c.as_double) << c.name;
    EXPECT_EQ(qvd::t_countChanges, before) << c.name;
  }
  const long text_refs = RefCount(text.Guts());
  const long before = qvd::t_countChanges;
  const char* narrow = nullptr;
  const qvd_wchar* borrowed = nullptr;
  ASSERT_TRUE(text.GetText(&narrow));
  ASSERT_TRUE(wide.GetText(&borrowed));
  EXPECT_STREQ(narrow, "2.5");
  EXPECT_EQ(borrowed[0], 'o');
  EXPECT_EQ(qvd::t_countChanges, before) << "GetText";

  IVarDataAnsi* ansi = nullptr;
  ASSERT_EQ(text.Guts()->QueryInterface(IID_IVarDataAnsi, reinterpret_cast<void**>(&ansi)), S_OK);
  EXPECT_EQ(qvd::t_countChanges, before + 1) << "QueryInterface adds a reference";
  EXPECT_EQ(static_cast<long>(ansi->Release()), text_refs);
}
