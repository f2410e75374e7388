/*
 * Checks the COM side of the guts objects: identifier bytes, reference counts, interface queries
 * and object identity. The factories return an object with one reference and a successful query
 * adds another, so the tests balance the references by hand. Counts are read through RefCount or
 * from what AddRef and Release return. The last test copies one value on several threads and
 * expects the count to come back to one.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

TEST(GutsTest, IdentifiersHaveComLayout) {
  static_assert(offsetof(GUID, Data1) == 0 && offsetof(GUID, Data2) == 4 &&
                offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);
  // CC498480-9CDC-11D1-9AA3-0000C0FB83D0, in memory on a little-endian machine.
  const unsigned char expected[16] = {0x80, 0x84, 0x49, 0xCC, 0xDC, 0x9C, 0xD1, 0x11,
                                      0x9A, 0xA3, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0};
  // Data1, Data2 and Data3 are integers, so 0xCC498480 lies in memory as 80 84 49 CC, while the
  // bytes of Data4 keep their written order.
  EXPECT_EQ(std::memcmp(&IID_IVarDataGuts, expected, 16), 0);
  EXPECT_EQ(IID_IAnsiGuts.Data1, 0xA6B35961u);
  EXPECT_EQ(IID_IVarDataDictionary.Data3, 0x4F7Bu);
  EXPECT_EQ(IID_IVarDataRaw.Data4[7], 0x48u);
  EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0u);
  EXPECT_EQ(IID_IUnknown.Data4[7], 0x46u);
  EXPECT_EQ(S_OK, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
}

TEST(GutsTest, ReferenceCountingLifecycle) {
  IVarDataAnsi* guts = NewAnsiGuts("count");
  EXPECT_EQ(guts->AddRef(), 2u);
  EXPECT_EQ(guts->Release(), 1u);
  EXPECT_STREQ(guts->GetText(), "count");  // still alive
  EXPECT_EQ(guts->Release(), 0u);          // destroyed (the sanitizers check the rest)
}

TEST(GutsTest, QueryInterfaceAnswersOnlyItsIdentifiers) {
  IVarDataAnsi* ansi = NewAnsiGuts("a");
  IVarDataUnicode* wide = NewUnicodeGuts(QW("w"));
  struct Case {
    IUnknown* object;
    const IID* iid;
    bool answered;
  } cases[] = {
      {ansi, &IID_IUnknown, true},         {ansi, &IID_IVarDataGuts, true},
      {ansi, &IID_IVarDataAnsi, true},     {ansi, &IID_IAnsiGuts, true},
      {ansi, &IID_IVarDataUnicode, false}, {ansi, &IID_IVarDataSequence, false},
      {ansi, &IID_IVarDataDictionary, false},
      {wide, &IID_IUnknown, true},         {wide, &IID_IVarDataGuts, true},
      {wide, &IID_IVarDataUnicode, true},  {wide, &IID_IVarDataAnsi, false},
      {wide, &IID_IAnsiGuts, false},       {wide, &IID_IVarDataCell, false},
  };
  for (const Case& c : cases) {
    void* out = reinterpret_cast<void*>(&cases);  // a sentinel that must be overwritten
    HRESULT result = c.object->QueryInterface(*c.iid, &out);
    if (c.answered) {
      EXPECT_EQ(result, S_OK);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(RefCount(c.object), 2) << "a successful query adds one reference";
      // The pointer is that of the interface asked for, which for IID_IAnsiGuts is the second
      // part; releasing through it lowers the shared count from 2 back to 1.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(result, E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
    }
    // AddRef answers 2 only if the count was 1 before, so a refused query that still added a
    // reference would show here.
    EXPECT_EQ(c.object->AddRef(), 2u) << "no count left changed";
    c.object->Release();
  }
  ansi->Release();
  wide->Release();
}

TEST(GutsTest, AnsiGutsHasTwoInterfacePartsOfOneObject) {
  IVarDataAnsi* primary = NewAnsiGuts("two parts");
  IAnsiGuts* second = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_NE(static_cast<void*>(second), static_cast<void*>(primary));

  void* unknown_from_primary = nullptr;
  void* unknown_from_second = nullptr;
  primary->QueryInterface(IID_IUnknown, &unknown_from_primary);
  second->QueryInterface(IID_IUnknown, &unknown_from_second);
  // COM identity: asking any interface of an object for IID_IUnknown must give the same pointer,
  // so that callers can compare two of them to learn whether they belong to one object.
  EXPECT_EQ(unknown_from_primary, static_cast<void*>(primary));
  EXPECT_EQ(unknown_from_second, static_cast<void*>(primary));

  void* ansi_from_second = nullptr;
  second->QueryInterface(IID_IVarDataAnsi, &ansi_from_second);
  EXPECT_EQ(ansi_from_second, static_cast<void*>(primary));
  void* guts_from_second = nullptr;
  second->QueryInterface(IID_IVarDataGuts, &guts_from_second);
  EXPECT_EQ(guts_from_second, static_cast<void*>(primary));

  // One count behind both parts: 1 + the query for second + 4 queries above.
  EXPECT_EQ(RefCount(primary), 6);
  EXPECT_EQ(second->AddRef(), 7u);
  EXPECT_EQ(primary->AddRef(), 8u);
  EXPECT_EQ(second->GetText(), primary->GetText());
  // The count stands at 8. Seven releases through the second part settle the five queries and both
  // AddRef calls, which leaves the creation reference for primary.
  for (int i = 0; i < 7; ++i) second->Release();
  EXPECT_EQ(primary->Release(), 0u);
}

TEST(GutsTest, CopiesOnManyThreadsKeepTheCount) {
  VarData shared("shared across threads");
  IVarDataGuts* guts = shared.Guts();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        VarData copy(shared);
        VarData other;
        other = copy;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each of the 160,000 rounds adds two references and drops both, so a single lost update between
  // threads would leave a count other than 1.
  EXPECT_EQ(RefCount(guts), 1);
}

}  // namespace
