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
#include "qvdynamic_conformance.h"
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
// it: through a hand-written table of function pointers in the order of the
// library's ABI, the object itself passed first. The IUnknown operations use
// COM's calling convention; the others are member functions, which take the
// object in ECX on 32-bit Windows (thiscall). On Windows the order is MSVC's,
// whichever compiler built the library: each overload pair of IAnsiGuts
// reversed, one slot for the iterator's destructor, and VarData passed to and
// returned from a sequence in MSVC's forms (a 16-byte image by value that the
// callee adopts; a result pointer after the object, returned). Elsewhere it
// is the Itanium ABI's: declaration order, two destructor slots, and VarData
// returned through a result pointer before the object and passed by the
// address of a copy that the caller destroys.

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
#if defined(_WIN32)
  std::int32_t(QVD_TEST_METHOD* CompareNoCaseGuts)(void* self, void* other);
  std::int32_t(QVD_TEST_METHOD* CompareNoCaseText)(void* self, const char* text);
  std::int32_t(QVD_TEST_METHOD* CompareExactGuts)(void* self, void* other);
  std::int32_t(QVD_TEST_METHOD* CompareExactText)(void* self, const char* text);
  void*(QVD_TEST_METHOD* ToLower)(void* self);
  void*(QVD_TEST_METHOD* ToUpper)(void* self);
  void*(QVD_TEST_METHOD* ConcatGuts)(void* self, void* other);
  void*(QVD_TEST_METHOD* ConcatText)(void* self, const char* text);
#else
  std::int32_t(QVD_TEST_METHOD* CompareNoCaseText)(void* self, const char* text);
  std::int32_t(QVD_TEST_METHOD* CompareNoCaseGuts)(void* self, void* other);
  std::int32_t(QVD_TEST_METHOD* CompareExactText)(void* self, const char* text);
  std::int32_t(QVD_TEST_METHOD* CompareExactGuts)(void* self, void* other);
  void*(QVD_TEST_METHOD* ToLower)(void* self);
  void*(QVD_TEST_METHOD* ToUpper)(void* self);
  void*(QVD_TEST_METHOD* ConcatText)(void* self, const char* text);
  void*(QVD_TEST_METHOD* ConcatGuts)(void* self, void* other);
#endif
  void*(QVD_TEST_METHOD* Left)(void* self, std::uint32_t n);
  void*(QVD_TEST_METHOD* Right)(void* self, std::uint32_t n);
  void*(QVD_TEST_METHOD* Mid)(void* self, std::uint32_t start, std::uint32_t count);
  void*(QVD_TEST_METHOD* Capitalize)(void* self);
};

struct SequenceSlots : GutsSlots {
#if defined(_WIN32)
  VarDataImage*(QVD_TEST_METHOD* GetAt)(void* self, VarDataImage* result, std::uint32_t index);
  void(QVD_TEST_METHOD* SetAt)(void* self, std::uint32_t index, VarDataImage value);
#else
  void (*GetAt)(VarData* result, void* self, std::uint32_t index);
  void (*SetAt)(void* self, std::uint32_t index, VarData* value);
#endif
  std::uint32_t(QVD_TEST_METHOD* GetCount)(void* self);
  void*(QVD_TEST_METHOD* Clone)(void* self);
};

struct IteratorSlots {
  void(QVD_TEST_METHOD* Destroy)(void* self);
#if defined(_WIN32)
  void*(QVD_TEST_METHOD* DeletingDestructor)(void* self, unsigned int flags);
#else
  void (*CompleteDestructor)(void* self);
  void (*DeletingDestructor)(void* self);
#endif
  VarData*(QVD_TEST_METHOD* Value)(void* self);
  const VarData*(QVD_TEST_METHOD* Key)(void* self);
  const VarData*(QVD_TEST_METHOD* ConstValue)(void* self);
  void(QVD_TEST_METHOD* Next)(void* self);
  void(QVD_TEST_METHOD* Prev)(void* self);
  bool(QVD_TEST_METHOD* Equals)(void* self, void* other);
  void*(QVD_TEST_METHOD* Clone)(void* self);
};

struct DictionarySlots : GutsSlots {
  void(QVD_TEST_METHOD* Set)(void* self, const VarData* key, const VarData* value);
  VarData*(QVD_TEST_METHOD* Get)(void* self, const VarData* key);
  VarData*(QVD_TEST_METHOD* GetOrAdd)(void* self, const VarData* key);
  void*(QVD_TEST_METHOD* Begin)(void* self);
  void*(QVD_TEST_METHOD* End)(void* self);
  void*(QVD_TEST_METHOD* Find)(void* self, const VarData* key);
  void(QVD_TEST_METHOD* Remove)(void* self, const VarData* key);
  bool(QVD_TEST_METHOD* HasKey)(void* self, const VarData* key);
  void*(QVD_TEST_METHOD* Clone)(void* self);
  qvd_wchar*(QVD_TEST_METHOD* ToText)(void* self);
  std::uint32_t(QVD_TEST_METHOD* GetCount)(void* self);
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

// The reference count of a guts object: one AddRef and one Release.
std::uint32_t CountOf(IUnknown* guts) {
  guts->AddRef();
  return guts->Release();
}

TEST(SlotOrderTest, VarDataSequence) {
  IVarDataSequence* sequence = NewVectorGuts();
  IVarDataSequence* later = NewVectorGuts();
  later->SetAt(0, VarData(1.0));
  CheckGutsSlots(sequence, later, IID_IVarDataSequence);
  const SequenceSlots& slots = SlotsOf<SequenceSlots>(sequence);
  IVarDataAnsi* text = NewAnsiGuts("element");

  // Stored through the slot: the sequence ends up with one reference, and
  // the argument's is neither leaked nor released twice.
  {
    text->AddRef();
    VarData element = VarData::Adopt(VarDataType::Ansi, text);  // holds one
#if defined(_WIN32)
    slots.SetAt(sequence, 2, VarData(element).TakeImage());  // the callee adopts it
#else
    VarData argument(element);  // the caller's copy, destroyed by the caller
    slots.SetAt(sequence, 2, &argument);
#endif
  }
  EXPECT_EQ(slots.GetCount(sequence), 3u);
  EXPECT_EQ(CountOf(text), 2u) << "the element's and this test's reference";

  // Read through the slot: a copy with one reference of its own.
  {
#if defined(_WIN32)
    alignas(VarData) VarDataImage image;
    VarDataImage* returned = slots.GetAt(sequence, &image, 2);
    EXPECT_EQ(returned, &image) << "the result pointer comes back";
    VarData element = VarData::AdoptImage(image);
#else
    alignas(VarData) unsigned char storage[sizeof(VarData)];
    auto* result = reinterpret_cast<VarData*>(storage);
    slots.GetAt(result, sequence, 2);
    VarData element(static_cast<VarData&&>(*result));
    result->~VarData();
#endif
    const char* got = nullptr;
    ASSERT_TRUE(element.GetText(&got));
    EXPECT_STREQ(got, "element");
    EXPECT_EQ(CountOf(text), 3u);
  }
  EXPECT_EQ(CountOf(text), 2u);

  auto* clone = static_cast<IVarDataSequence*>(slots.Clone(sequence));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetCount(), 3u);
  EXPECT_EQ(CountOf(text), 3u);
  clone->Release();
  later->Release();
  EXPECT_EQ(sequence->Release(), 0u);
  EXPECT_EQ(text->Release(), 0u) << "the last reference was this test's";
}

TEST(SlotOrderTest, VarDataDictionaryAndIterator) {
  VarData value = VarData::NewDictionary();
  auto* dictionary = static_cast<IVarDataDictionary*>(value.Guts());
  VarData later_value = VarData::NewDictionary();
  auto* later = static_cast<IVarDataDictionary*>(later_value.Guts());
  later->Set(VarData(1.0), VarData(true));
  CheckGutsSlots(dictionary, later, IID_IVarDataDictionary);
  const DictionarySlots& slots = SlotsOf<DictionarySlots>(dictionary);

  const VarData one(1.0);
  const VarData two(2.0);
  const VarData missing(3.0);
  slots.Set(dictionary, &one, &two);
  EXPECT_EQ(slots.Get(dictionary, &one)->ToDouble(), 2.0);
  slots.GetOrAdd(dictionary, &two)->ChangeType(VarDataType::Bool);
  EXPECT_TRUE(slots.HasKey(dictionary, &two));
  EXPECT_FALSE(slots.HasKey(dictionary, &missing));
  EXPECT_EQ(slots.GetCount(dictionary), 2u);
  // A missing key through the Get slot raises (on Windows in MSVC's form,
  // which the MSVC-ABI module test catches); a present one is read above.
  qvd_wchar* text = slots.ToText(dictionary);
  EXPECT_EQ(WideString(text), QW("{1:2,2:off}"));
  qvd_free(text);

  void* begin = slots.Begin(dictionary);
  void* end = slots.End(dictionary);
  void* found = slots.Find(dictionary, &one);
  const IteratorSlots& it = SlotsOf<IteratorSlots>(begin);
  EXPECT_TRUE(it.Equals(begin, found));
  EXPECT_EQ(it.Key(begin)->ToDouble(), 1.0);
  EXPECT_EQ(it.Value(begin)->ToDouble(), 2.0);
  EXPECT_EQ(it.ConstValue(begin), it.Value(begin));
  it.Next(begin);
  EXPECT_FALSE(it.Equals(begin, found));
  EXPECT_EQ(it.Value(begin)->Type(), VarDataType::Bool);
  void* clone = it.Clone(begin);
  it.Next(clone);
  EXPECT_TRUE(it.Equals(clone, end));
  it.Prev(clone);
  it.Prev(clone);
  EXPECT_TRUE(it.Equals(clone, found));
#if defined(_WIN32)
  // MSVC's `delete` passes 1: destroy and free; 0 would destroy only.
  EXPECT_EQ(it.DeletingDestructor(clone, 1), clone);
#else
  it.DeletingDestructor(clone);
#endif
  it.Destroy(found);
  it.Destroy(end);
  it.Destroy(begin);

  void* copy = slots.Clone(dictionary);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<IVarDataDictionary*>(copy)->GetCount(), 2u);
  static_cast<IVarDataDictionary*>(copy)->Release();
  slots.Remove(dictionary, &two);
  EXPECT_EQ(slots.GetCount(dictionary), 1u);
}

#if QVD_LAYOUT_MEASURED_SLOTS
TEST(SlotOrderTest, TheStatedSlotsAreThoseOfThisCompiler) {
  const QvdSlotIndexes measured = QvdMeasuredSlotIndexes();
  constexpr QvdSlotIndexes kStated = QvdStatedSlotIndexes();
  for (std::uint32_t i = 0; i < QVD_LAYOUT_SLOT_COUNT; ++i) {
    EXPECT_EQ(measured.index[i], kStated.index[i]) << "operation " << i << " of the figures";
  }
}
#endif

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
