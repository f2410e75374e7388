#include "dictionary/dictionary.h"

#include <cmath>
#include <new>

#include "runtime/alloc.h"
#include "value/compare_depth.h"

const char* KeyErrorException::what() const noexcept { return "key error"; }

namespace qvd {

namespace {

std::int32_t CompareDoubleKeys(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? -1 : 1);
  if (a == b) return 0;  // also equal infinities, and 0.0 with -0.0
  return a < b ? -1 : 1;
}

std::int32_t CompareSequenceKeys(const VarData& a, const VarData& b) {
  const std::uint32_t n = a.Size();
  const std::uint32_t m = b.Size();
  const std::uint32_t k = n < m ? n : m;
  for (std::uint32_t i = 0; i < k; ++i) {
    std::int32_t c = CompareKeys(a.GetElement(i), b.GetElement(i));
    if (c != 0) return c;
  }
  // Trailing Empty elements do not count.
  for (std::uint32_t i = k; i < m; ++i) {
    if (b.GetElement(i).Type() != VarDataType::Empty) return -1;
  }
  for (std::uint32_t i = k; i < n; ++i) {
    if (a.GetElement(i).Type() != VarDataType::Empty) return 1;
  }
  return 0;
}

}  // namespace

std::int32_t CompareKeys(const VarData& a, const VarData& b) {
  if (a.Type() == b.Type()) {
    if (a.Type() == VarDataType::Double) return CompareDoubleKeys(a.ToDouble(), b.ToDouble());
    if (a.Type() == VarDataType::Sequence && a.Guts() != nullptr && b.Guts() != nullptr &&
        !CompareLevel::AtLimit()) {
      CompareLevel level;
      return CompareSequenceKeys(a, b);
    }
  }
  return a.Compare(b);
}

// ---- VarDataDictionary --------------------------------------------------------

VarDataDictionary* VarDataDictionary::Create() {
  void* memory = Allocate(sizeof(VarDataDictionary));
  return memory != nullptr ? new (memory) VarDataDictionary : nullptr;
}

void VarDataDictionary::Destroy(VarDataDictionary* guts) {
  guts->~VarDataDictionary();  // keys and values release their guts
  Deallocate(guts);
}

void* VarDataDictionary::FindInterface(const IID& iid) {
  return AnswersGutsIid(iid, IID_IVarDataDictionary) ? static_cast<IVarDataDictionary*>(this)
                                                     : nullptr;
}

void VarDataDictionary::Set(const VarData& key, const VarData& value) {
  // `value` may live in this very dictionary: assignment copies it first.
  GetOrAdd(key) = value;
}

VarData& VarDataDictionary::Get(const VarData& key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) throw KeyErrorException();
  return found->second;
}

VarData& VarDataDictionary::GetOrAdd(const VarData& key) {
  auto found = entries_.lower_bound(key);
  if (found != entries_.end() && !KeyLess()(key, found->first)) return found->second;
  return entries_.emplace_hint(found, key, VarData())->second;
}

IVarDataIterator* VarDataDictionary::MakeIterator(Entries::iterator position) {
  return new (std::nothrow) VarDataDictionaryIterator(&entries_, position);
}

IVarDataIterator* VarDataDictionary::Begin() { return MakeIterator(entries_.begin()); }

IVarDataIterator* VarDataDictionary::End() { return MakeIterator(entries_.end()); }

IVarDataIterator* VarDataDictionary::Find(const VarData& key) {
  return MakeIterator(entries_.find(key));
}

void VarDataDictionary::Remove(const VarData& key) { entries_.erase(key); }

bool VarDataDictionary::HasKey(const VarData& key) { return entries_.count(key) != 0; }

IVarDataDictionary* VarDataDictionary::Clone() {
  VarDataDictionary* copy = Create();
  if (copy == nullptr) return nullptr;
  // Keys and values are copied as values: their guts are shared.
  copy->entries_ = entries_;
  return copy;
}

std::int32_t VarDataDictionary::Compare(IVarDataGuts* other) {
  auto* that = static_cast<VarDataDictionary*>(static_cast<IVarDataDictionary*>(other));
  if (that == this) return 0;
  // Each key and each value is compared once, one way round: Compare is
  // antisymmetric (a NaN is before everything both ways round, and a pair
  // with a negative result returns at once), so the other way round would
  // give nothing new, and comparing twice would cost two comparisons per
  // level of nested dictionaries: time exponential in the depth.
  auto p = entries_.begin();
  auto q = that->entries_.begin();
  for (; p != entries_.end() && q != that->entries_.end(); ++p, ++q) {
    const std::int32_t keys = CompareKeys(p->first, q->first);
    if (keys != 0) return keys < 0 ? -1 : 1;
    const std::int32_t values = p->second.Compare(q->second);
    if (values != 0) return values < 0 ? -1 : 1;
  }
  if (p == entries_.end() && q != that->entries_.end()) return -1;
  // Same count and every pair equal, or the other ran out first.
  return p == entries_.end() ? 0 : 1;
}

// ---- VarDataDictionaryIterator -----------------------------------------------

bool VarDataDictionaryIterator::Equals(IVarDataIterator* other) {
  auto* that = static_cast<VarDataDictionaryIterator*>(other);
  return entries_ == that->entries_ && position_ == that->position_;
}

IVarDataIterator* VarDataDictionaryIterator::Clone() {
  return new (std::nothrow) VarDataDictionaryIterator(entries_, position_);
}

}  // namespace qvd

QVD_EXTERN_C_BEGIN

IVarDataDictionary* NewVarDataDictionary(void) { return qvd::VarDataDictionary::Create(); }

QVD_EXTERN_C_END
