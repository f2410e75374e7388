// RawGuts, an immutable copy of a run of bytes, and CellGuts, an immutable
// value that carries two 16-bit numbers beside it. Other modules make them
// and keep them in values of the tags VarDataType::Raw and VarDataType::Cell.
#ifndef QVDYNAMIC_GUTS_RAW_CELL_GUTS_H
#define QVDYNAMIC_GUTS_RAW_CELL_GUTS_H

#include <cstdint>

#include "guts/guts_object.h"
#include "guts/vector_guts.h"
#include "qvdynamic/vardata.h"

namespace qvd {

class RawGuts final : public GutsObject<RawGuts, IVarDataRaw> {
 public:
  // A new block holding a copy of the bytes, in the same allocation; null
  // when it cannot be allocated.
  static RawGuts* Create(const void* data, std::uint32_t length);
  static void Destroy(RawGuts* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override { return data_ != nullptr; }
  double ToDouble() override { return 0.0; }
  std::int32_t Compare(IVarDataGuts* other) override;

  bool GetData(const std::uint8_t** data, std::uint32_t* length) override;

 private:
  RawGuts(std::uint32_t length, std::uint8_t* data) : length_(length), data_(data) {}
  ~RawGuts() = default;

  std::uint32_t length_;
  std::uint8_t* data_;
};

class CellGuts final : public GutsObject<CellGuts, IVarDataCell> {
 public:
  static constexpr bool kHoldsValues = true;
  static CellGuts* Create(std::uint16_t first, std::uint16_t second, const VarData& value);
  static void Destroy(CellGuts* guts);
  void* FindInterface(const IID& iid);

  bool ToBool() override;
  double ToDouble() override;
  std::int32_t Compare(IVarDataGuts* other) override;

  void GetContents(std::uint16_t* first, std::uint16_t* second, VarData* value) override;
  // The held value, in place.
  const VarData& Value() const { return value_; }

 private:
  CellGuts(std::uint16_t first, std::uint16_t second, const VarData& value)
      : first_(first), second_(second), value_(value) {}
  ~CellGuts() = default;

  std::uint16_t first_;
  std::uint16_t second_;
  VarData value_;
};

}  // namespace qvd

#endif  // QVDYNAMIC_GUTS_RAW_CELL_GUTS_H
