// The binary contracts that other modules compile against, checked on every
// build (32-bit and 64-bit alike): the layout of VarData and GUID, the slot
// order of the guts interfaces, and doubles that round at every step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

// ---- Layout ---------------------------------------------------------------

TEST(LayoutTest, SizesAlignmentsAndOffsets) {
  struct Case {
    const char* what;
    std::size_t actual;
    std::size_t expected;
  } cases[] = {
      {"sizeof(VarData)", sizeof(VarData), 16},
      {"alignof(VarData)", alignof(VarData), 8},
      {"VarData type word", VarDataLayout::kTypeOffset, 0},
      {"VarData payload", VarDataLayout::kPayloadOffset, 8},
      {"sizeof(GUID)", sizeof(GUID), 16},
      {"alignof(GUID)", alignof(GUID), 4},
      {"GUID Data1", offsetof(GUID, Data1), 0},
      {"GUID Data2", offsetof(GUID, Data2), 4},
      {"GUID Data3", offsetof(GUID, Data3), 6},
      {"GUID Data4", offsetof(GUID, Data4), 8},
      {"sizeof(GUID::Data1)", sizeof(GUID::Data1), 4},
      {"sizeof(GUID::Data4)", sizeof(GUID::Data4), 8},
      {"sizeof(HRESULT)", sizeof(HRESULT), 4},
      {"sizeof(qvd_wchar)", sizeof(qvd_wchar), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The bytes of a value as another module reads them.
template <std::size_t N>
void BytesOf(const VarData& value, unsigned char (&bytes)[N]) {
  static_assert(N == sizeof(VarData));
  std::memcpy(bytes, static_cast<const void*>(&value), N);
}

TEST(LayoutTest, TypeWordAndPayloadBytes) {
  unsigned char bytes[16];
  const double number = -2.5;
  BytesOf(VarData(number), bytes);
  const unsigned char double_tag[4] = {3, 0, 0, 0};  // little-endian, high half zero
  EXPECT_EQ(std::memcmp(bytes, double_tag, 4), 0);
  EXPECT_EQ(std::memcmp(bytes + 8, &number, 8), 0);

  VarData text("payload");
  BytesOf(text, bytes);
  const unsigned char ansi_tag[4] = {0x05, 0x10, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, ansi_tag, 4), 0);
  IVarDataGuts* guts = text.Guts();
  EXPECT_EQ(std::memcmp(bytes + 8, &guts, sizeof guts), 0) << "the pointer opens the payload";
  for (std::size_t i = 8 + sizeof guts; i < 16; ++i) {
    EXPECT_EQ(bytes[i], 0) << "payload byte " << i << " after a 32-bit pointer";
  }
}

// ---- Slot order -----------------------------------------------------------
//
// Each interface is called the way a module built by another compiler calls
// it: through a hand-written table of function pointers in declaration
// order, the object itself passed first. The IUnknown operations use COM's
// calling convention; the others are member functions, which take the object
// in ECX on 32-bit Windows (thiscall).

#if defined(_WIN32) && defined(__i386__)
#define QVD_TEST_METHOD __attribute__((thiscall))
#else
#define QVD_TEST_METHOD
#endif

struct UnknownSlots {
  HRESULT(QVD_COMCALL* QueryInterface)(void* self, const IID& iid, void** object);
  qvd_ulong(QVD_COMCALL* AddRef)(void* self);
  qvd_ulong(QVD_COMCALL* Release)(void* self);
};

struct GutsSlots : UnknownSlots {
  bool(QVD_TEST_METHOD* ToBool)(void* self);
  double(QVD_TEST_METHOD* ToDouble)(void* self);
  std::int32_t(QVD_TEST_METHOD* Compare)(void* self, void* other);
};

struct AnsiSlots : GutsSlots {
  const char*(QVD_TEST_METHOD* GetText)(void* self);
  std::uint32_t(QVD_TEST_METHOD* GetLength)(void* self);
};

struct UnicodeSlots : GutsSlots {
  const qvd_wchar*(QVD_TEST_METHOD* GetText)(void* self);
  std::uint32_t(QVD_TEST_METHOD* GetLength)(void* self);
};

struct AnsiGutsSlots : UnknownSlots {
  const char*(QVD_TEST_METHOD* GetText)(void* self);
  std::uint32_t(QVD_TEST_METHOD* GetLength)(void* self);
  std::int32_t(QVD_TEST_METHOD* CompareNoCaseText)(void* self, const char* text);
  std::int32_t(QVD_TEST_METHOD* CompareNoCaseGuts)(void* self, void* other);
  std::int32_t(QVD_TEST_METHOD* CompareExactText)(void* self, const char* text);
  std::int32_t(QVD_TEST_METHOD* CompareExactGuts)(void* self, void* other);
  void*(QVD_TEST_METHOD* ToLower)(void* self);
  void*(QVD_TEST_METHOD* ToUpper)(void* self);
  void*(QVD_TEST_METHOD* ConcatText)(void* self, const char* text);
  void*(QVD_TEST_METHOD* ConcatGuts)(void* self, void* other);
  void*(QVD_TEST_METHOD* Left)(void* self, std::uint32_t n);
  void*(QVD_TEST_METHOD* Right)(void* self, std::uint32_t n);
  void*(QVD_TEST_METHOD* Mid)(void* self, std::uint32_t start, std::uint32_t count);
  void*(QVD_TEST_METHOD* Capitalize)(void* self);
};

// The table of slots that an interface pointer's first word points to.
template <class Slots>
const Slots& SlotsOf(const void* object) {
  const Slots* slots = nullptr;
  std::memcpy(&slots, object, sizeof slots);
  return *slots;
}

// The text of a string that a slot returned, released afterwards.
std::string TakeText(void* derived) {
  if (derived == nullptr) return "<null>";
  auto* guts = static_cast<IAnsiGuts*>(derived);
  std::string text = TextOf(guts);
  guts->Release();
  return text;
}

// The slots shared by every guts interface, called on `object` with a second
// object `other` of the same class that orders after it.
void CheckGutsSlots(void* object, void* other, const IID& own) {
  const GutsSlots& slots = SlotsOf<GutsSlots>(object);
  auto* guts = static_cast<IVarDataGuts*>(object);

  void* found = nullptr;
  EXPECT_EQ(slots.QueryInterface(object, own, &found), S_OK);
  EXPECT_EQ(found, object);
  EXPECT_EQ(slots.QueryInterface(object, IID_IVarDataCell, &found), E_NOINTERFACE);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(slots.AddRef(object), 3u) << "1 + the query above + this one";
  EXPECT_EQ(slots.Release(object), 2u);
  EXPECT_EQ(slots.Release(object), 1u);

  EXPECT_EQ(slots.ToBool(object), guts->ToBool());
  EXPECT_EQ(slots.ToDouble(object), guts->ToDouble());
  EXPECT_LT(slots.Compare(object, other), 0);
  EXPECT_GT(slots.Compare(other, object), 0);
  EXPECT_EQ(slots.Compare(object, object), 0);
}

TEST(SlotOrderTest, VarDataAnsi) {
  IVarDataAnsi* ansi = NewAnsiGuts("abc");
  IVarDataAnsi* later = NewAnsiGuts("ABD");
  CheckGutsSlots(ansi, later, IID_IVarDataAnsi);
  const AnsiSlots& slots = SlotsOf<AnsiSlots>(ansi);
  EXPECT_EQ(slots.GetText(ansi), ansi->GetText());
  EXPECT_STREQ(slots.GetText(ansi), "abc");
  EXPECT_EQ(slots.GetLength(later), 3u);
  later->Release();
  ansi->Release();
}

TEST(SlotOrderTest, VarDataUnicode) {
  IVarDataUnicode* wide = NewUnicodeGuts(QW("wide"));
  IVarDataUnicode* later = NewUnicodeGuts(QW("WIDER"));
  CheckGutsSlots(wide, later, IID_IVarDataUnicode);
  const UnicodeSlots& slots = SlotsOf<UnicodeSlots>(wide);
  EXPECT_EQ(WideString(slots.GetText(wide)), QW("wide"));
  EXPECT_EQ(slots.GetLength(later), 5u);
  later->Release();
  wide->Release();
}

TEST(SlotOrderTest, AnsiGuts) {
  IVarDataAnsi* primary = NewAnsiGuts("aBc");
  IVarDataAnsi* other_primary = NewAnsiGuts("aBd");
  IAnsiGuts* self = nullptr;
  IAnsiGuts* other = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&self)), S_OK);
  ASSERT_EQ(other_primary->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&other)), S_OK);
  const AnsiGutsSlots& slots = SlotsOf<AnsiGutsSlots>(self);

  void* found = nullptr;
  EXPECT_EQ(slots.QueryInterface(self, IID_IUnknown, &found), S_OK);
  EXPECT_EQ(found, static_cast<void*>(primary)) << "identity is the primary part";
  EXPECT_EQ(slots.AddRef(self), 4u) << "1 + two queries + this one";
  EXPECT_EQ(slots.Release(self), 3u);
  EXPECT_EQ(slots.Release(self), 2u);

  EXPECT_EQ(slots.GetText(self), primary->GetText());
  EXPECT_EQ(slots.GetLength(self), 3u);
  EXPECT_EQ(slots.CompareNoCaseText(self, "ABC"), 0);
  EXPECT_EQ(slots.CompareNoCaseGuts(self, other), 'c' - 'd');
  EXPECT_EQ(slots.CompareExactText(self, "abc"), -1) << "'B' orders before 'b'";
  EXPECT_EQ(slots.CompareExactGuts(other, self), 1);

  struct Derived {
    const char* operation;
    void* result;
    const char* text;
  } derived[] = {
      {"ToLower", slots.ToLower(self), "abc"},
      {"ToUpper", slots.ToUpper(self), "ABC"},
      {"Concat(text)", slots.ConcatText(self, "!"), "aBc!"},
      {"Concat(other)", slots.ConcatGuts(self, other), "aBcaBd"},
      {"Left", slots.Left(self, 2), "aB"},
      {"Right", slots.Right(self, 1), "c"},
      {"Mid", slots.Mid(self, 1, 1), "B"},
      {"Capitalize", slots.Capitalize(self), "Abc"},
  };
  for (const Derived& d : derived) EXPECT_EQ(TakeText(d.result), d.text) << d.operation;

  other->Release();
  self->Release();
  other_primary->Release();
  EXPECT_EQ(primary->Release(), 0u);
}

// ---- Double arithmetic ------------------------------------------------------

// Kept out of line so that the compiler cannot fold the arithmetic away.
__attribute__((noinline)) double ScaleUpAndDown(double x, double factor) {
  return x * factor / factor;
}

TEST(DoubleArithmeticTest, EveryOperationRoundsToDouble) {
  // An x87 unit keeps the product in 80 bits and gets max back; SSE2 rounds
  // it to infinity first, as every other platform does.
  static_assert(FLT_EVAL_METHOD == 0, "doubles are evaluated as doubles (SSE2 on 32-bit x86)");
  const double max = std::numeric_limits<double>::max();
  EXPECT_EQ(ScaleUpAndDown(max, 2.0), std::numeric_limits<double>::infinity());
  // 1 + 2^-53 rounds to 1 in double; in 80 bits it would survive the sum.
  volatile double tiny = 0x1p-53;
  double sum = 1.0 + tiny;
  EXPECT_EQ(sum - 1.0, 0.0);
}

}  // namespace
