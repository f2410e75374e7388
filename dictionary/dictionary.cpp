#include "dictionary/dictionary.h"

#include <cmath>
#include <new>

#include "runtime/alloc.h"
#include "value/compare_walk.h"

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

std::int32_t Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Tags whose guts hold other values: their keys are walked in the key order.
bool IsContainerTag(std::uint16_t tag) {
  return (tag & SequenceFlag) != 0 || tag == TagNumber(VarDataType::Dictionary) ||
         tag == TagNumber(VarDataType::Cell);
}

template <typename Interface>
Interface* InterfaceOf(IVarDataGuts* guts, const IID& iid) {
  Interface* found = nullptr;
  if (guts->QueryInterface(iid, reinterpret_cast<void**>(&found)) != S_OK) return nullptr;
  return found;
}

// Sequences element by element. A missing element counts as Empty, so that
// trailing Empty elements do not count and the order stays transitive
// whatever tag the extra elements have.
std::int32_t CompareSequenceKeys(IVarDataSequence* a, IVarDataSequence* b) {
  const std::uint32_t n = a->GetCount();
  const std::uint32_t m = b->GetCount();
  const std::uint32_t longest = n < m ? m : n;
  for (std::uint32_t i = 0; i < longest; ++i) {
    const std::int32_t c = CompareKeys(a->GetAt(i), b->GetAt(i));
    if (c != 0) return c;
  }
  return 0;
}

// Cells by the values they hold; their two numbers take no part, as in
// Compare.
std::int32_t CompareCellKeys(IVarDataCell* a, IVarDataCell* b) {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  VarData x;
  VarData y;
  a->GetContents(&first, &second, &x);
  b->GetContents(&first, &second, &y);
  return CompareKeys(x, y);
}

// Dictionaries entry by entry, as their Compare walks them, with keys and
// values both in the key order; the one that runs out first is before.
std::int32_t CompareDictionaryKeys(const VarDataDictionary& a, const VarDataDictionary& b) {
  auto p = a.entries().begin();
  auto q = b.entries().begin();
  for (; p != a.entries().end() && q != b.entries().end(); ++p, ++q) {
    const std::int32_t keys = CompareKeys(p->first, q->first);
    if (keys != 0) return Sign(keys);
    const std::int32_t values = CompareKeys(p->second, q->second);
    if (values != 0) return Sign(values);
  }
  if (p == a.entries().end()) return q == b.entries().end() ? 0 : -1;
  return 1;
}

// Two containers of one tag, neither null nor the same object; a kind the
// key order does not know orders as Compare orders it.
std::int32_t CompareContainerKeys(const VarData& a, const VarData& b) {
  IVarDataGuts* x = a.Guts();
  IVarDataGuts* y = b.Guts();
  std::int32_t result = 0;
  if ((TagNumber(a.Type()) & SequenceFlag) != 0) {
    IVarDataSequence* s = InterfaceOf<IVarDataSequence>(x, IID_IVarDataSequence);
    IVarDataSequence* t = s != nullptr ? InterfaceOf<IVarDataSequence>(y, IID_IVarDataSequence)
                                       : nullptr;
    result = t != nullptr ? CompareSequenceKeys(s, t) : a.Compare(b);
    if (s != nullptr) s->Release();
    if (t != nullptr) t->Release();
  } else if (a.Type() == VarDataType::Cell) {
    IVarDataCell* s = InterfaceOf<IVarDataCell>(x, IID_IVarDataCell);
    IVarDataCell* t = s != nullptr ? InterfaceOf<IVarDataCell>(y, IID_IVarDataCell) : nullptr;
    result = t != nullptr ? CompareCellKeys(s, t) : a.Compare(b);
    if (s != nullptr) s->Release();
    if (t != nullptr) t->Release();
  } else {
    IVarDataDictionary* s = InterfaceOf<IVarDataDictionary>(x, IID_IVarDataDictionary);
    IVarDataDictionary* t =
        s != nullptr ? InterfaceOf<IVarDataDictionary>(y, IID_IVarDataDictionary) : nullptr;
    // Dictionaries compare only with dictionaries of this class, as in
    // their Compare.
    result = t != nullptr ? CompareDictionaryKeys(*static_cast<VarDataDictionary*>(s),
                                                  *static_cast<VarDataDictionary*>(t))
                          : a.Compare(b);
    if (s != nullptr) s->Release();
    if (t != nullptr) t->Release();
  }
  return result;
}

}  // namespace

std::int32_t CompareKeys(const VarData& a, const VarData& b) {
  const std::uint16_t tag = TagNumber(a.Type());
  if (tag != TagNumber(b.Type())) return a.Compare(b);
  if (a.Type() == VarDataType::Double) return CompareDoubleKeys(a.ToDouble(), b.ToDouble());
  IVarDataGuts* x = a.Guts();
  IVarDataGuts* y = b.Guts();
  if (!IsContainerTag(tag) || x == nullptr || y == nullptr) return a.Compare(b);
  if (x == y) return 0;
  // Too deep: the containers order as addresses, as in Compare.
  if (CompareLevel::AtLimit()) return a.Compare(b);
  return CompareOnce(x, y, CompareOrder::Key, [&a, &b] { return CompareContainerKeys(a, b); });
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
#if QVD_MSVC_SLOT_FORMS
  // No exception crosses this slot: without memory nothing changes.
  try {
    VarData& entry = Entry(key);
    entry = value;  // `value` may live in this very dictionary: copied first
  } catch (const std::bad_alloc&) {
  }
#else
  // `value` may live in this very dictionary: assignment copies it first.
  Entry(key) = value;
#endif
}

#if QVD_MSVC_SLOT_FORMS
VarData& VarDataDictionary::GetEntry(const VarData& key) {
  auto found = entries_.find(key);
  if (found != entries_.end()) return found->second;
  // No exception crosses this slot: a module of another compiler could not
  // catch it. The inline Get of the header raises it on the caller's side.
  missing_.Clear();  // a caller may have written into it
  return missing_;
}
#else
VarData& VarDataDictionary::Get(const VarData& key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) throw KeyErrorException();
  return found->second;
}
#endif

VarData& VarDataDictionary::Entry(const VarData& key) {
  auto found = entries_.lower_bound(key);
  if (found != entries_.end() && !KeyLess()(key, found->first)) return found->second;
  return entries_.emplace_hint(found, key, VarData())->second;
}

VarData& VarDataDictionary::GetOrAdd(const VarData& key) {
#if QVD_MSVC_SLOT_FORMS
  // No exception crosses this slot: without memory for the entry, the
  // stand-in that is no entry.
  try {
    return Entry(key);
  } catch (const std::bad_alloc&) {
    missing_.Clear();
    return missing_;
  }
#else
  return Entry(key);
#endif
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
  try {
    copy->entries_ = entries_;
  } catch (const std::bad_alloc&) {
    copy->Release();  // the nodes copied so far go with it
    return nullptr;
  }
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

VarData& VarDataDictionaryIterator::Value() {
  if (position_ != entries_->end()) return position_->second;
  none_.Clear();  // a caller may have written into it
  return none_;
}

const VarData& VarDataDictionaryIterator::Key() {
  if (position_ != entries_->end()) return position_->first;
  none_.Clear();
  return none_;
}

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
