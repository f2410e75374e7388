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

// Guts objects of another module: a cell and an 8-bit string that answer
// only COM's identifiers and their own interface, and count their own
// references.
template <class Interface>
class ForeignGuts : public Interface {
 public:
  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (iid == own_ || iid == IID_IVarDataGuts) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  qvd_ulong QVD_COMCALL AddRef() override { return ++refs_; }
  qvd_ulong QVD_COMCALL Release() override {
    const qvd_ulong count = --refs_;
    if (count == 0) delete this;
    return count;
  }
  bool ToBool() override { return false; }
  double ToDouble() override { return -1.0; }
  std::int32_t Compare(IVarDataGuts*) override { return 0; }
  qvd_ulong refs_ = 1;

 protected:
  explicit ForeignGuts(const IID& own) : own_(own) {}
  virtual ~ForeignGuts() = default;

 private:
  IID own_;
};

class ForeignCell final : public ForeignGuts<IVarDataCell> {
 public:
  explicit ForeignCell(const VarData& value) : ForeignGuts(IID_IVarDataCell), value_(value) {}
  void GetContents(std::uint16_t* first, std::uint16_t* second, VarData* value) override {
    *first = 1;
    *second = 2;
    *value = value_;
  }

 private:
  VarData value_;
};

class ForeignAnsi final : public ForeignGuts<IVarDataAnsi> {
 public:
  ForeignAnsi() : ForeignGuts(IID_IVarDataAnsi) {}
  const char* GetText() override { return "foreign"; }
  std::uint32_t GetLength() override { return 7; }
};

// The reading and borrowing paths reach another module's guts through
// QueryInterface, release what they obtained, and read what they did before.
TEST_F(GutsInternalTest, OtherModulesGutsAreReadThroughQueryInterface) {
  auto* cell = new ForeignCell(SequenceOf({VarData("7")}));
  auto* text = new ForeignAnsi;
  {
    const VarData held_cell = VarData::Adopt(VarDataType::Cell, cell);
    const VarData row = SequenceOf({held_cell, VarData(1.0)});
    const VarData nested = CellOf(held_cell);
    const VarData held_text = VarData::Adopt(VarDataType::Ansi, text);
    const qvd_ulong cell_refs = cell->refs_;
    const qvd_ulong text_refs = text->refs_;
    EXPECT_TRUE(row.ToBool());
    EXPECT_EQ(row.ToDouble(), 7.0);
    EXPECT_EQ(nested.ToDouble(), 7.0);
    const char* borrowed = nullptr;
    ASSERT_TRUE(held_text.GetText(&borrowed));
    EXPECT_STREQ(borrowed, "foreign");
    EXPECT_EQ(cell->refs_, cell_refs);
    EXPECT_EQ(text->refs_, text_refs);
  }
  EXPECT_EQ(qvd::LiveGutsCount(), live_before_);
}
