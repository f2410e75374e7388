#include "guts/raw_cell_guts.h"

#include <cstring>
#include <new>

#include "runtime/alloc.h"

namespace qvd {

// ---- RawGuts ----------------------------------------------------------------

RawGuts* RawGuts::Create(const void* data, std::uint32_t length) {
  // A buffer exists for a block of length 0 too, so the data pointer is
  // never null.
  if (std::size_t{length} > static_cast<std::size_t>(-1) - sizeof(RawGuts) - 1) return nullptr;
  void* memory = Allocate(sizeof(RawGuts) + std::size_t{length} + 1);
  if (memory == nullptr) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(memory) + sizeof(RawGuts);
  // With length 0 the data may be null, which memcpy does not accept even for no bytes.
  if (length != 0) std::memcpy(bytes, data, length);
  return new (memory) RawGuts(length, bytes);
}

void RawGuts::Destroy(RawGuts* guts) {
  guts->~RawGuts();
  Deallocate(guts);
}

void* RawGuts::FindInterface(const IID& iid) {
  return AnswersGutsIid(iid, IID_IVarDataRaw) ? static_cast<IVarDataRaw*>(this) : nullptr;
}

std::int32_t RawGuts::Compare(IVarDataGuts* other) {
  // The other block through its interface: it may be another module's.
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  const LookThrough<IVarDataRaw> that(other, IID_IVarDataRaw);
  if (!that || !that->GetData(&data, &length) || data == nullptr) length = 0;
  const std::uint32_t k = length_ < length ? length_ : length;
  for (std::uint32_t i = 0; i < k; ++i) {
    if (data_[i] != data[i]) return data_[i] < data[i] ? -1 : 1;
  }
  if (length_ == length) return 0;
  return length_ < length ? -1 : 1;
}

bool RawGuts::GetData(const std::uint8_t** data, std::uint32_t* length) {
  *data = data_;
  *length = length_;
  return true;
}

// ---- CellGuts ---------------------------------------------------------------

CellGuts* CellGuts::Create(std::uint16_t first, std::uint16_t second, const VarData& value) {
  void* memory = Allocate(sizeof(CellGuts));
  return memory != nullptr ? new (memory) CellGuts(first, second, value) : nullptr;
}

void CellGuts::Destroy(CellGuts* guts) {
  guts->~CellGuts();  // releases the held value's guts
  Deallocate(guts);
}

void* CellGuts::FindInterface(const IID& iid) {
  return AnswersGutsIid(iid, IID_IVarDataCell) ? static_cast<IVarDataCell*>(this) : nullptr;
}

bool CellGuts::ToBool() {
  // `held` must outlive the use of the result, which may refer to it. A cell holding a sequence
  // whose first element is 5 is read as that 5.
  VarData held;
  return ReadingTarget(value_, held).ToBool();
}

double CellGuts::ToDouble() {
  VarData held;
  return ReadingTarget(value_, held).ToDouble();
}

std::int32_t CellGuts::Compare(IVarDataGuts* other) {
  // The numbers take no part. Another module's cell gives a copy of its value.
  const LookThrough<IVarDataCell> that(other, IID_IVarDataCell);
  if (that.Borrowed()) {
    // Of the library's classes only CellGuts answers IVarDataCell.
    const auto* cell = static_cast<const CellGuts*>(that.get());
    return cell == this ? 0 : value_.Compare(cell->value_);
  }
  VarData held;
  if (that) {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    that->GetContents(&first, &second, &held);
  }
  return value_.Compare(held);
}

void CellGuts::GetContents(std::uint16_t* first, std::uint16_t* second, VarData* value) {
  *first = first_;
  *second = second_;
  *value = value_;
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

IVarDataRaw* NewRawGuts(const void* data, std::uint32_t length) {
  if (data == nullptr && length != 0) return nullptr;
  return qvd::RawGuts::Create(data, length);
}

IVarDataCell* NewCellGuts(std::uint16_t first, std::uint16_t second, const VarData& value) {
  return qvd::CellGuts::Create(first, second, value);
}

QVD_EXTERN_C_END
