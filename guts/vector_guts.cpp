#include "guts/vector_guts.h"

#include <atomic>
#include <limits>
#include <new>

#include "guts/raw_cell_guts.h"
#include "runtime/alloc.h"

namespace qvd {

#if defined(QVD_TEST_HOOKS)
namespace {
std::atomic<long> g_cloneCount{0};
}
long SequenceCloneCount() { return g_cloneCount.load(); }
#endif

VectorGuts* VectorGuts::Create() {
  void* memory = Allocate(sizeof(VectorGuts));
  return memory != nullptr ? new (memory) VectorGuts : nullptr;
}

void VectorGuts::Destroy(VectorGuts* guts) {
  guts->~VectorGuts();
  Deallocate(guts);
}

VectorGuts::~VectorGuts() {
  // Each element releases the guts it holds, one level down.
  for (std::uint32_t i = 0; i < count_; ++i) items_[i].~VarData();
  Deallocate(items_);
}

Elements ElementsOf(const VarData& value) {
  Elements elements;
  IVarDataGuts* guts = value.Guts();
  if (!IsSequence(value.Type()) || guts == nullptr) return elements;
  const VectorGuts* sequence = OwnVector(guts);
  if (sequence == nullptr) {
    elements.inPlace = false;
    return elements;
  }
  elements.items = sequence->Items();
  elements.count = sequence->Count();
  return elements;
}

void* VectorGuts::FindInterface(const IID& iid) {
  return AnswersGutsIid(iid, IID_IVarDataSequence) ? static_cast<IVarDataSequence*>(this) : nullptr;
}

bool VectorGuts::Reserve(std::uint32_t needed) {
  if (needed <= capacity_) return true;
  // Geometric growth: at least twice the count, or what is needed.
  std::uint64_t target = std::uint64_t{count_} * 2;
  if (target < needed) target = needed;
  if (target > std::numeric_limits<std::uint32_t>::max()) target = needed;
  if (target > std::numeric_limits<std::size_t>::max() / sizeof(VarData)) return false;
  auto* grown = static_cast<VarData*>(Allocate(static_cast<std::size_t>(target) * sizeof(VarData)));
  if (grown == nullptr) return false;
  for (std::uint32_t i = 0; i < count_; ++i) {
    new (&grown[i]) VarData(static_cast<VarData&&>(items_[i]));
    items_[i].~VarData();
  }
  Deallocate(items_);
  items_ = grown;
  capacity_ = static_cast<std::uint32_t>(target);
  return true;
}

VarData VectorGuts::ElementAt(std::uint32_t index) const {
  return index < count_ ? items_[index] : VarData();
}

void VectorGuts::StoreAt(std::uint32_t index, VarData&& value) {
  if (index >= count_) {
    if (value.Type() == VarDataType::Empty) return;
    // The count index + 1 does not fit in 32 bits.
    if (index == std::numeric_limits<std::uint32_t>::max()) return;
    if (!Reserve(index + 1)) return;
    for (std::uint32_t i = count_; i <= index; ++i) new (&items_[i]) VarData();
    count_ = index + 1;
  }
  items_[index] = static_cast<VarData&&>(value);
}

IVarDataSequence* VectorGuts::Clone() {
  VectorGuts* copy = Create();
  if (copy == nullptr) return nullptr;
  if (!copy->Reserve(count_)) {
    Destroy(copy);
    return nullptr;
  }
  // Copies share the elements' own guts: nested contents are not copied.
  for (std::uint32_t i = 0; i < count_; ++i) new (&copy->items_[i]) VarData(items_[i]);
  copy->count_ = count_;
#if defined(QVD_TEST_HOOKS)
  g_cloneCount.fetch_add(1);
#endif
  return copy;
}

const VarData& ReadingTarget(const VarData& value, VarData& held) {
  // Each level is read in place where it is the library's own sequence or
  // cell, and copied into `held` only where it belongs to another module.
  const VarData* target = &value;
  // The caller's sequence or cell is the first level; a value that holds
  // itself would otherwise be followed for ever.
  for (std::uint32_t level = 1;; ++level) {
    const VarData* inner = nullptr;
    VarData copied;
    IVarDataGuts* guts = target->Guts();
    if (target->Type() == VarDataType::Sequence && guts != nullptr) {
      const Elements elements = ElementsOf(*target);
      if (elements.inPlace) {
        inner = elements.At(0);
        if (inner == nullptr) {  // no elements: Empty, which reads no further
          held = VarData();
          return held;
        }
      } else {
        copied = target->GetElement(0);
      }
    } else {
      if (target->Type() == VarDataType::Sequence || guts == nullptr) return *target;
      LookThrough<IVarDataCell> cell(guts, IID_IVarDataCell);
      if (!cell) return *target;
      if (cell.Borrowed()) {
        // Of the library's classes only CellGuts answers IVarDataCell.
        inner = &static_cast<const CellGuts*>(cell.get())->Value();
      } else {
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        cell->GetContents(&first, &second, &copied);
      }
    }
    if (level >= kMaxNestingDepth) {
      held = VarData();
      return held;
    }
    if (inner != nullptr) {
      target = inner;
    } else {
      // `copied` holds its own reference, so `held` may let go of the level
      // that it came from.
      held = static_cast<VarData&&>(copied);
      target = &held;
    }
  }
}

bool VectorGuts::ToBool() {
  if (count_ == 0) return false;
  VarData held;
  return ReadingTarget(items_[0], held).ToBool();
}

double VectorGuts::ToDouble() {
  if (count_ == 0) return 0.0;
  VarData held;
  return ReadingTarget(items_[0], held).ToDouble();
}

std::int32_t VectorGuts::Compare(IVarDataGuts* other) {
  const VectorGuts* that = OwnVector(other);
  if (that == nullptr) return CompareWithForeign(other);
  if (that == this) return 0;
  const std::uint32_t n = count_;
  const std::uint32_t m = that->count_;
  const std::uint32_t k = n < m ? n : m;
  for (std::uint32_t i = 0; i < k; ++i) {
    std::int32_t c = items_[i].Compare(that->items_[i]);
    if (c != 0) return c;
  }
  // Trailing Empty elements do not count.
  if (n < m) {
    for (std::uint32_t i = k; i < m; ++i) {
      if (that->items_[i].Type() != VarDataType::Empty) return -1;
    }
  } else {
    for (std::uint32_t i = k; i < n; ++i) {
      if (items_[i].Type() != VarDataType::Empty) return 1;
    }
  }
  return 0;
}

// The same order against another module's sequence, read through its
// interface: its count once, then each element by GetAt (which gives Empty
// past its end, however the count changes meanwhile).
std::int32_t VectorGuts::CompareWithForeign(IVarDataGuts* other) {
  const LookThrough<IVarDataSequence> that(other, IID_IVarDataSequence);
  const std::uint32_t n = count_;
  const std::uint32_t m = that ? that->GetCount() : 0;
  const std::uint32_t k = n < m ? n : m;
  for (std::uint32_t i = 0; i < k; ++i) {
    std::int32_t c = items_[i].Compare(that->GetAt(i));
    if (c != 0) return c;
  }
  if (n < m) {
    for (std::uint32_t i = k; i < m; ++i) {
      if (that->GetAt(i).Type() != VarDataType::Empty) return -1;
    }
  } else {
    for (std::uint32_t i = k; i < n; ++i) {
      if (items_[i].Type() != VarDataType::Empty) return 1;
    }
  }
  return 0;
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

IVarDataSequence* NewVectorGuts(void) { return qvd::VectorGuts::Create(); }

QVD_EXTERN_C_END
