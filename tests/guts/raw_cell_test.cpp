/*
 * Checks the guts that hold raw bytes and those that hold a cell, a value with two 16-bit numbers,
 * and how VarData adopts guts. The helpers wrap a factory result in a VarData, which then owns it;
 * tests that call a factory directly release the result themselves. Shared ownership is observed
 * through reference counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

VarData Raw(std::initializer_list<unsigned char> bytes) {
  std::vector<unsigned char> data(bytes);
  // Adopt takes over the factory's reference, so nothing is released here. The guts copy the
  // bytes, so the vector may end with this function.
  return VarData::Adopt(VarDataType::Raw, NewRawGuts(data.data(), static_cast<std::uint32_t>(data.size())));
}

VarData Cell(std::uint16_t first, std::uint16_t second, const VarData& value) {
  return VarData::Adopt(VarDataType::Cell, NewCellGuts(first, second, value));
}

TEST(RawGutsTest, KeepsItsOwnCopyOfTheBytes) {
  unsigned char bytes[] = {1, 2, 3};
  IVarDataRaw* raw = NewRawGuts(bytes, 3);
  bytes[0] = 9;
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  EXPECT_TRUE(raw->GetData(&data, &length));
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[2], 3);
  raw->Release();

  IVarDataRaw* empty = NewRawGuts(nullptr, 0);
  EXPECT_TRUE(empty->GetData(&data, &length));
  EXPECT_EQ(length, 0u);
  // Even with no bytes the data pointer is not null, so the length alone tells that the content is
  // empty.
  EXPECT_NE(data, nullptr);
  EXPECT_TRUE(empty->ToBool());
  EXPECT_EQ(empty->ToDouble(), 0.0);
  empty->Release();
}

TEST(RawGutsTest, CompareBytesThenLengths) {
  EXPECT_EQ(Raw({1, 2}).Compare(Raw({1, 2, 3})), -1);
  // The second byte decides, 3 against 2, before the lengths are looked at; they count only when
  // the shorter content is a prefix of the longer.
  EXPECT_EQ(Raw({1, 3}).Compare(Raw({1, 2, 3})), 1);
  EXPECT_EQ(Raw({1, 2}).Compare(Raw({1, 2})), 0);
  // Bytes compare as unsigned: 0xFF is 255 and orders after 1, where a signed reading would make
  // it -1 and order it first.
  EXPECT_EQ(Raw({0xFF}).Compare(Raw({1})), 1);
  EXPECT_EQ(Raw({}).Compare(Raw({0})), -1);
}

TEST(CellGutsTest, ReadsAndOrdersAsItsValue) {
  IVarDataCell* cell = NewCellGuts(3, 7, VarData(2.5));
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  VarData value;
  cell->GetContents(&first, &second, &value);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 7);
  EXPECT_EQ(value.ToDouble(), 2.5);
  EXPECT_EQ(cell->ToDouble(), 2.5);
  EXPECT_TRUE(cell->ToBool());
  cell->Release();

  EXPECT_EQ(Cell(1, 1, 2.5).Compare(Cell(9, 9, 2.5)), 0) << "the numbers take no part";
  EXPECT_EQ(Cell(1, 1, 2.5).Compare(Cell(1, 1, 3.5)), -1);
}

TEST(CellGutsTest, SharesItsValueGuts) {
  VarData text("held");
  IVarDataCell* cell = NewCellGuts(0, 0, text);
  EXPECT_EQ(RefCount(text.Guts()), 2);

  VarData out = VarData::NewDictionary();  // GetContents releases what it held
  // The second reference keeps the dictionary alive, so its count can be seen to fall from 2 to 1
  // when GetContents overwrites out.
  VarData keep(out);
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  cell->GetContents(&a, &b, &out);
  EXPECT_EQ(RefCount(keep.Guts()), 1);
  // The three holders are text, the cell and out; releasing the cell gives back its share and
  // leaves two.
  EXPECT_EQ(RefCount(text.Guts()), 3);
  cell->Release();
  EXPECT_EQ(RefCount(text.Guts()), 2);
}

TEST(RawCellTest, QueryInterfaceAnswersTheirOwnIdentifiers) {
  VarData raw = Raw({1});
  VarData cell = Cell(0, 0, VarData());
  void* out = nullptr;
  EXPECT_EQ(raw.Guts()->QueryInterface(IID_IVarDataRaw, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(raw.Guts()->QueryInterface(IID_IVarDataCell, &out), E_NOINTERFACE);
  EXPECT_EQ(cell.Guts()->QueryInterface(IID_IVarDataCell, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(cell.Guts()->QueryInterface(IID_IVarDataSequence, &out), E_NOINTERFACE);
  EXPECT_EQ(raw.Size(), 0u);
  EXPECT_TRUE(raw.ToBool());
}

TEST(AdoptTest, TakesTheReferenceOrReleasesIt) {
  IVarDataAnsi* guts = NewAnsiGuts("adopted");
  // This extra reference belongs to the test and keeps guts valid for the counts below; Adopt
  // takes the other one without adding to it.
  guts->AddRef();
  {
    VarData value = VarData::Adopt(VarDataType::Ansi, guts);
    EXPECT_EQ(RefCount(guts), 2);
  }
  EXPECT_EQ(RefCount(guts), 1);
  guts->AddRef();
  // A Double holds no guts, so Adopt releases the reference it was given, taking the count from 2
  // to 1, and the value reads as 0.0.
  VarData scalar = VarData::Adopt(VarDataType::Double, guts);
  EXPECT_EQ(scalar.Type(), VarDataType::Double);
  EXPECT_EQ(scalar.ToDouble(), 0.0);
  EXPECT_EQ(RefCount(guts), 1);
  guts->Release();
}

}  // namespace
