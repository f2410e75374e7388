// Element access and copy-on-write: reading and storing by one or two
// indexes, and the number of elements.
#include "qvdynamic/vardata.h"
#include "runtime/trace.h"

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

VarData VarData::GetElement(std::uint32_t index) const {
  if ((type_ & SequenceFlag) == 0) return VarData();
  IVarDataSequence* sequence = SequenceOf(Guts());
  if (sequence == nullptr) return VarData();
  VarData element = sequence->GetAt(index);
  sequence->Release();
  return element;
}

VarData VarData::GetElement(std::uint32_t row, std::uint32_t column) const {
  return GetElement(row).GetElement(column);
}

bool VarData::IsShared() const {
  IVarDataGuts* guts = Guts();
  if (guts == nullptr) return false;
  guts->AddRef();
  return guts->Release() > 1;
}

bool VarData::Unshare() {
  if (Type() != VarDataType::Sequence || !IsShared()) return true;
  QVD_TRACE("VarData::SetElement(): doing copy on write\n");
  IVarDataSequence* shared = SequenceOf(Guts());
  if (shared == nullptr) return false;
  IVarDataSequence* copy = shared->Clone();
  shared->Release();
  if (copy == nullptr) return false;  // the value keeps the shared guts
  ReleaseGuts();
  SetGutsPointer(copy);
  return true;
}

void VarData::SetElement(std::uint32_t index, VarData value) {
  if ((type_ & SequenceFlag) == 0 || Guts() == nullptr) {
    // The value becomes a sequence holding its former self as element 0.
    IVarDataSequence* created = NewVectorGuts();
    if (created == nullptr) return;  // left as it was
    VarData former(static_cast<VarData&&>(*this));
    type_ = TagNumber(VarDataType::Sequence);
    SetGutsPointer(created);
    created->SetAt(0, static_cast<VarData&&>(former));
  }
  if (!Unshare()) return;
  IVarDataSequence* sequence = SequenceOf(Guts());
  if (sequence == nullptr) return;
  sequence->SetAt(index, static_cast<VarData&&>(value));
  sequence->Release();
}

void VarData::SetElement(std::uint32_t row, std::uint32_t column, VarData value) {
  VarData local_row = GetElement(row);
  if (local_row.GetElement(column).Compare(value) == 0) return;
  // Drop this sequence's reference to the row, so that a row nobody else
  // holds is changed in place rather than cloned.
  SetElement(row, VarData());
  local_row.SetElement(column, static_cast<VarData&&>(value));
  SetElement(row, static_cast<VarData&&>(local_row));
}

std::uint32_t VarData::Size() const {
  IVarDataGuts* guts = Guts();
  if ((type_ & GutsFlag) != 0 && guts == nullptr) return 0;
  std::uint32_t size = 0;
  switch (Type()) {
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
