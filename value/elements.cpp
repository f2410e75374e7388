// Element access and copy-on-write: reading and storing by one or two
// indexes, and the number of elements.
#include <cstdint>
#include <limits>

#include "guts/vector_guts.h"
#include "qvdynamic/vardata.h"
#include "runtime/trace.h"
#include "value/vardata_core.h"

namespace {

// The sequence interface of a value's guts (a new reference), or null.
IVarDataSequence* SequenceOf(IVarDataGuts* guts) {
  IVarDataSequence* sequence = nullptr;
  if (guts == nullptr ||
      guts->QueryInterface(IID_IVarDataSequence, reinterpret_cast<void**>(&sequence)) != S_OK) {
    return nullptr;
  }
  return sequence;
}

}  // namespace

namespace qvd {

VarData VarDataCore::GetElement(const VarData& self, std::uint32_t index) {
  if ((self.type_ & SequenceFlag) == 0) return VarData();
  IVarDataSequence* sequence = SequenceOf(self.Guts());
  if (sequence == nullptr) return VarData();
  VarData element = sequence->GetAt(index);
  sequence->Release();
  return element;
}

bool VarDataCore::IsShared(const VarData& self) {
  IVarDataGuts* guts = self.Guts();
  if (guts == nullptr) return false;
  if (const VectorGuts* own = OwnSequence(self)) return own->Holders() > 1;
  guts->AddRef();
  return guts->Release() > 1;
}

bool VarDataCore::StoreElement(VarData& self, std::uint32_t index, VarData&& value) {
  // The sequence to write: a new one holding the former self, a clone of a
  // shared one, or this value's own. Only the last is written in place; the
  // others take this value's place once the store has succeeded.
  IVarDataSequence* target = nullptr;
  bool in_place = false;
  VarDataType type = self.Type();
  if ((self.type_ & SequenceFlag) == 0 || self.Guts() == nullptr) {
    // The value becomes a sequence holding its former self as element 0.
    target = NewVectorGuts();
    if (target == nullptr) return false;
    target->SetAt(0, self);
    if (self.Type() != VarDataType::Empty && target->GetCount() == 0) {
      target->Release();
      return false;
    }
    type = VarDataType::Sequence;
  } else if (self.Type() == VarDataType::Sequence && IsShared(self)) {
    QVD_TRACE("VarData::SetElement(): doing copy on write\n");
    IVarDataSequence* shared = SequenceOf(self.Guts());
    if (shared == nullptr) return false;
    target = shared->Clone();
    shared->Release();
    if (target == nullptr) return false;
  } else {
    target = SequenceOf(self.Guts());
    if (target == nullptr) return false;
    in_place = true;
  }
  // SetAt has no failure result: a store past the end that did not grow the
  // sequence ran out of memory (storing Empty there changes nothing anyway).
  const bool grows = index >= target->GetCount() && value.Type() != VarDataType::Empty;
  target->SetAt(index, static_cast<VarData&&>(value));
  if (grows && target->GetCount() <= index) {
    target->Release();
    return false;  // a sequence written in place failed before any change
  }
  if (in_place) {
    target->Release();
  } else {
    self = Adopt(type, target);
  }
  return true;
}

void VarDataCore::SetElement(VarData& self, std::uint32_t index, VarData&& value) {
  StoreElement(self, index, static_cast<VarData&&>(value));
}

namespace {

// The two-level store on the library's own sequences, which are reached in
// place and whose holders are read, not counted: no reference count changes.
// Where the rows are held alone, a cell of a row held alone is written in
// place, and a new row (past the rows' end) is made with its one cell and
// appended, every allocation made before anything changes. True when it is
// done (also when the cell was already equal, and when memory ran out with
// nothing changed); false, with `value` untouched, when the general path
// must take it: a shared sequence, an index at the limit, or a sequence that
// is not the library's own. Another module's sequence gets no guess about
// who holds it: the general path asks its own count, as copy-on-write does.
bool StoreInOwnSequences(VarData& self, std::uint32_t row, std::uint32_t column,
                         VarData& value) {
  VectorGuts* rows = OwnSequence(self);
  if (rows == nullptr) return false;
  const VarData past_end;
  if (row >= rows->Count()) {
    if (past_end.Compare(value) == 0) return true;  // the Empty cell there already
    // Shared rows are copied first; a count past 32 bits is refused there.
    constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
    if (row == kLast || column == kLast || rows->Holders() > 1) return false;
    if (!rows->Reserve(row + 1)) return true;  // out of memory: unchanged
    VectorGuts* cells = VectorGuts::Create();
    if (cells == nullptr) return true;
    if (!cells->Reserve(column + 1)) {
      cells->Release();
      return true;
    }
    cells->StoreAt(column, static_cast<VarData&&>(value));
    rows->StoreAt(row, VarData::Adopt(VarDataType::Sequence, cells));
    return true;
  }
  // Reading a shared sequence is safe; only a sequence held alone changes.
  VectorGuts* cells = OwnSequence(rows->Items()[row]);
  if (cells == nullptr || !rows->HeldAloneWith(*cells)) return false;
  const VarData& cell = column < cells->Count() ? cells->Items()[column] : past_end;
  if (cell.Compare(value) == 0) return true;
  // A store past the end that cannot grow the row leaves it as it was.
  cells->StoreAt(column, static_cast<VarData&&>(value));
  return true;
}

}  // namespace

void VarDataCore::SetElement(VarData& self, std::uint32_t row, std::uint32_t column,
                             VarData&& value) {
  if (StoreInOwnSequences(self, row, column, value)) return;
  VarData local_row = GetElement(self, row);
  if (local_row.GetElement(column).Compare(value) == 0) return;
  // The rows are written in place when StoreElement would write them in
  // place: a sequence with guts, not shared (only Sequence is copied on
  // write).
  IVarDataSequence* rows = nullptr;
  if ((self.type_ & SequenceFlag) != 0 && self.Guts() != nullptr &&
      (self.Type() != VarDataType::Sequence || !IsShared(self))) {
    rows = SequenceOf(self.Guts());
  }
  if (rows == nullptr || row >= rows->GetCount()) {
    // No row of this value's own to change in place: the new row is made
    // aside and stored whole, and a failure at either level leaves this value
    // as it was.
    if (rows != nullptr) rows->Release();
    if (StoreElement(local_row, column, static_cast<VarData&&>(value))) {
      StoreElement(self, row, static_cast<VarData&&>(local_row));
    }
    return;
  }
  // Take the row out, so that a row nobody else holds is changed in place
  // rather than cloned, then put it back: both are stores into an existing
  // element of an unshared sequence, which cannot fail.
  rows->SetAt(row, VarData());
  StoreElement(local_row, column, static_cast<VarData&&>(value));
  rows->SetAt(row, static_cast<VarData&&>(local_row));
  rows->Release();
}

std::uint32_t VarDataCore::Size(const VarData& self) {
  IVarDataGuts* guts = self.Guts();
  if ((self.type_ & GutsFlag) != 0 && guts == nullptr) return 0;
  std::uint32_t size = 0;
  switch (self.Type()) {
    case VarDataType::Ansi: {
      IVarDataAnsi* ansi = nullptr;
      if (guts->QueryInterface(IID_IVarDataAnsi, reinterpret_cast<void**>(&ansi)) == S_OK) {
        size = ansi->GetLength();
        ansi->Release();
      }
      break;
    }
    case VarDataType::Unicode: {
      IVarDataUnicode* unicode = nullptr;
      if (guts->QueryInterface(IID_IVarDataUnicode, reinterpret_cast<void**>(&unicode)) == S_OK) {
        size = unicode->GetLength();
        unicode->Release();
      }
      break;
    }
    case VarDataType::Sequence: {
      if (IVarDataSequence* sequence = SequenceOf(guts)) {
        size = sequence->GetCount();
        sequence->Release();
      }
      break;
    }
    case VarDataType::Dictionary: {
      IVarDataDictionary* dictionary = nullptr;
      if (guts->QueryInterface(IID_IVarDataDictionary, reinterpret_cast<void**>(&dictionary)) ==
          S_OK) {
        size = dictionary->GetCount();
        dictionary->Release();
      }
      break;
    }
    default:
      break;
  }
  return size;
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

void QvdAbiVarDataGetElement(const VarData* self, std::uint32_t index, VarData* result) {
  if (result == nullptr) return;
  if (self == nullptr) { result->Clear(); return; }
  *result = qvd::VarDataCore::GetElement(*self, index);
}

void QvdAbiVarDataGetElementAt(const VarData* self, std::uint32_t row, std::uint32_t column,
                               VarData* result) {
  if (result == nullptr) return;
  if (self == nullptr) { result->Clear(); return; }
  *result = qvd::VarDataCore::GetElement(qvd::VarDataCore::GetElement(*self, row), column);
}

void QvdAbiVarDataSetElement(VarData* self, std::uint32_t index, VarData* value) {
  if (value == nullptr) return;
  if (self == nullptr) { value->Clear(); return; }
  qvd::VarDataCore::SetElement(*self, index, static_cast<VarData&&>(*value));
  value->Clear();
}

void QvdAbiVarDataSetElementAt(VarData* self, std::uint32_t row, std::uint32_t column,
                               VarData* value) {
  if (value == nullptr) return;
  if (self == nullptr) { value->Clear(); return; }
  qvd::VarDataCore::SetElement(*self, row, column, static_cast<VarData&&>(*value));
  value->Clear();
}

std::uint32_t QvdAbiVarDataSize(const VarData* self) {
  if (self == nullptr) return 0;
  return qvd::VarDataCore::Size(*self);
}

QVD_EXTERN_C_END
