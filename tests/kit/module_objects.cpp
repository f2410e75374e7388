// The kit's objects. Each kind has one class that holds the contents (the
// direct object of the Plain, Minimal, Reentrant and Shifting variations, and
// the hidden body behind a tear-off); Forward<I> forwards every operation of
// an interface to another object of it, under the aggregating outer object
// (to the library's object inside) and under a tear-off (to the body).
#include "module_objects.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <map>
#include <new>

namespace kit {

namespace {

std::atomic<long> g_live{0};

// Counts its owner among the kit's live objects.
struct LiveCount {
  LiveCount() noexcept { g_live.fetch_add(1, std::memory_order_relaxed); }
  ~LiveCount() { g_live.fetch_sub(1, std::memory_order_relaxed); }
  LiveCount(const LiveCount&) = delete;
  LiveCount& operator=(const LiveCount&) = delete;
};

bool SameIid(REFIID a, REFIID b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// A reference count of the module's own: one atomic word, so that copies of
// a value may be made and dropped on any thread.
class Count {
 public:
  qvd_ulong Up() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after the drop; 0 tells the caller to destroy its object.
  qvd_ulong Down() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<qvd_ulong> refs_{1};
};

std::int32_t Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The kind interface's identifier and the tag of its values.
template <class I>
struct KindOf;
template <>
struct KindOf<IVarDataAnsi> {
  static const IID& Iid() { return IID_IVarDataAnsi; }
  static constexpr VarDataType kType = VarDataType::Ansi;
};
template <>
struct KindOf<IVarDataUnicode> {
  static const IID& Iid() { return IID_IVarDataUnicode; }
  static constexpr VarDataType kType = VarDataType::Unicode;
};
template <>
struct KindOf<IVarDataSequence> {
  static const IID& Iid() { return IID_IVarDataSequence; }
  static constexpr VarDataType kType = VarDataType::Sequence;
};
template <>
struct KindOf<IVarDataRaw> {
  static const IID& Iid() { return IID_IVarDataRaw; }
  static constexpr VarDataType kType = VarDataType::Raw;
};
template <>
struct KindOf<IVarDataCell> {
  static const IID& Iid() { return IID_IVarDataCell; }
  static constexpr VarDataType kType = VarDataType::Cell;
};
template <>
struct KindOf<IVarDataDictionary> {
  static const IID& Iid() { return IID_IVarDataDictionary; }
  static constexpr VarDataType kType = VarDataType::Dictionary;
};

// The interface `I` of another object (a new reference, released at the end
// of the look), or null.
template <class I>
class Look {
 public:
  explicit Look(IUnknown* object) {
    void* found = nullptr;
    if (object != nullptr && object->QueryInterface(KindOf<I>::Iid(), &found) == S_OK) {
      interface_ = static_cast<I*>(found);
    }
  }
  ~Look() {
    if (interface_ != nullptr) interface_->Release();
  }
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;
  I* operator->() const { return interface_; }
  explicit operator bool() const { return interface_ != nullptr; }

 private:
  I* interface_ = nullptr;
};

// ---- Texts -------------------------------------------------------------------

int FoldLower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
std::int32_t FoldLower(qvd_wchar c) {
  return static_cast<std::int32_t>(std::towlower(static_cast<std::wint_t>(c)));
}

// Without regard to letter case, as the C runtime folds in the current
// locale: the difference of the first two folded characters that differ.
template <class Char>
std::int32_t CompareNoCase(const Char* a, const Char* b) {
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == 0) return 0;
      continue;
    }
    const std::int32_t fa = FoldLower(*a);
    const std::int32_t fb = FoldLower(*b);
    if (fa != fb || fa == 0) return fa - fb;
  }
}

// A boolean word, else a number, else a date or time; else false and 0.0.
template <class Char>
bool TextToBool(const Char* text) {
  bool word = false;
  if (ReadBoolWord(text, &word)) return word;
  double number = 0.0;
  if (ReadNumber(text, &number) || ReadDateTime(text, &number)) {
    return !std::isnan(number) && number != 0.0;
  }
  return false;
}

template <class Char>
double TextToDouble(const Char* text) {
  bool word = false;
  if (ReadBoolWord(text, &word)) return word ? 1.0 : 0.0;
  double number = 0.0;
  if (ReadNumber(text, &number) || ReadDateTime(text, &number)) return number;
  return 0.0;
}

template <class Char>
std::basic_string<Char> UpToNul(const std::basic_string<Char>& text) {
  return text.substr(0, text.find(Char()));
}

// ---- Values through the library ---------------------------------------------

// Stores `value` at `index` so that an Empty element past the end is kept
// too (SetAt drops it): a placeholder is stored first and then replaced.
void StoreKeeping(IVarDataSequence* sequence, std::uint32_t index, const VarData& value) {
  if (value.Type() == VarDataType::Empty && index >= sequence->GetCount()) {
    sequence->SetAt(index, VarData(false));
  }
  sequence->SetAt(index, value);
}

// The elements of any sequence, read through its interface.
std::vector<VarData> ElementsOf(IVarDataGuts* guts) {
  std::vector<VarData> elements;
  Look<IVarDataSequence> sequence(guts);
  if (!sequence) return elements;
  const std::uint32_t count = sequence->GetCount();
  elements.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) elements.push_back(sequence->GetAt(i));
  return elements;
}

// The entries of any dictionary in its key order, read with its iterators.
Entries EntriesOf(IVarDataGuts* guts) {
  Entries entries;
  Look<IVarDataDictionary> dictionary(guts);
  if (!dictionary) return entries;
  IVarDataIterator* at = dictionary->Begin();
  IVarDataIterator* end = dictionary->End();
  if (at != nullptr && end != nullptr) {
    for (; !at->Equals(end); at->Next()) entries.emplace_back(at->Key(), at->ConstValue());
  }
  if (end != nullptr) end->Destroy();
  if (at != nullptr) at->Destroy();
  return entries;
}

// Sequences element by element; trailing Empty elements do not count.
std::int32_t CompareElements(const std::vector<VarData>& a, const std::vector<VarData>& b) {
  const std::size_t k = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < k; ++i) {
    if (const std::int32_t c = a[i].Compare(b[i])) return c;
  }
  for (std::size_t i = k; i < b.size(); ++i) {
    if (b[i].Type() != VarDataType::Empty) return -1;
  }
  for (std::size_t i = k; i < a.size(); ++i) {
    if (a[i].Type() != VarDataType::Empty) return 1;
  }
  return 0;
}

// Dictionaries entry by entry in key order: -1, 0 or 1.
std::int32_t CompareEntries(const Entries& a, const Entries& b) {
  std::size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    if (const std::int32_t keys = a[i].first.Compare(b[i].first)) return Sign(keys);
    if (const std::int32_t values = a[i].second.Compare(b[i].second)) return Sign(values);
  }
  if (i == a.size()) return i == b.size() ? 0 : -1;
  return 1;
}

std::int32_t CompareBytes(const std::uint8_t* a, std::uint32_t n, const std::uint8_t* b,
                          std::uint32_t m) {
  const std::uint32_t k = n < m ? n : m;
  for (std::uint32_t i = 0; i < k; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (n == m) return 0;
  return n < m ? -1 : 1;
}

VarData LibraryRaw(const std::uint8_t* data, std::uint32_t length) {
  return VarData::Adopt(VarDataType::Raw, NewRawGuts(data, length));
}

// ---- Direct objects ------------------------------------------------------------

// What the kit's own objects share: their variation, their count, and
// QueryInterface over IUnknown, IVarDataGuts and the kind interface, with
// the class's own identifier for Plain objects (Derived::kSelfIid) and what
// Derived::FindMore adds.
template <class Derived, class I>
class Direct : public I {
 public:
  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    void* found = nullptr;
    if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IVarDataGuts) ||
        SameIid(iid, KindOf<I>::Iid()) ||
        (variation_ == Variation::Plain && SameIid(iid, Derived::kSelfIid))) {
      found = static_cast<I*>(this);
    } else if (variation_ == Variation::Plain) {
      found = static_cast<Derived*>(this)->FindMore(iid);
    }
    *object = found;
    if (found == nullptr) return E_NOINTERFACE;
    count_.Up();
    return S_OK;
  }
  qvd_ulong QVD_COMCALL AddRef() override { return count_.Up(); }
  qvd_ulong QVD_COMCALL Release() override {
    const qvd_ulong count = count_.Down();
    if (count == 0) delete static_cast<Derived*>(this);
    return count;
  }

 protected:
  explicit Direct(Variation variation) : variation_(variation) {}
  ~Direct() = default;

  void* FindMore(REFIID) { return nullptr; }
  bool Reentrant() const { return variation_ == Variation::Reentrant; }
  bool Shifting() const { return variation_ == Variation::Shifting; }
  // The other object as one of this very class, when both are Plain: a
  // module reads its own objects directly. Null otherwise. No reference:
  // the caller's value holds the other object.
  Derived* SameClass(IVarDataGuts* other) {
    if (variation_ != Variation::Plain || other == nullptr) return nullptr;
    void* found = nullptr;
    if (other->QueryInterface(Derived::kSelfIid, &found) != S_OK || found == nullptr) {
      return nullptr;
    }
    auto* same = static_cast<Derived*>(static_cast<I*>(found));
    same->Release();
    return same;
  }
  // A count as GetCount gives it: with Shifting, every second call adds
  // kShiftExtra.
  std::uint32_t Counted(std::size_t count) {
    const auto n = static_cast<std::uint32_t>(count);
    if (!Shifting()) return n;
    return (calls_.fetch_add(1, std::memory_order_relaxed) & 1u) != 0 ? n + kShiftExtra : n;
  }

  const Variation variation_;

 private:
  Count count_;
  std::atomic<std::uint32_t> calls_{0};
  LiveCount live_;
};

// ---- 8-bit and 16-bit strings ---------------------------------------------------

class KitAnsi final : public Direct<KitAnsi, IVarDataAnsi>, public IAnsiGuts {
 public:
  static constexpr IID kSelfIid = {
      0x6B17A001, 0x51C3, 0x4E2A, {0x9D, 0x10, 0x7A, 0x33, 0x1F, 0x42, 0x80, 0x01}};

  KitAnsi(Variation variation, std::string text)
      : Direct(variation), text_(UpToNul(text)) {}

  // Both interfaces' IUnknown parts are the object's.
  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    return Direct::QueryInterface(iid, object);
  }
  qvd_ulong QVD_COMCALL AddRef() override { return Direct::AddRef(); }
  qvd_ulong QVD_COMCALL Release() override { return Direct::Release(); }
  void* FindMore(REFIID iid) {
    return SameIid(iid, IID_IAnsiGuts) ? static_cast<IAnsiGuts*>(this) : nullptr;
  }

  bool ToBool() override {
    if (Reentrant()) return VarData(text_.c_str()).ToBool();
    return TextToBool(text_.c_str());
  }
  double ToDouble() override {
    if (Reentrant()) return VarData(text_.c_str()).ToDouble();
    return TextToDouble(text_.c_str());
  }
  std::int32_t Compare(IVarDataGuts* other) override {
    if (KitAnsi* same = SameClass(other)) {
      return kit::CompareNoCase(text_.c_str(), same->text_.c_str());
    }
    Look<IVarDataAnsi> that(other);
    const char* theirs = that ? that->GetText() : "";
    if (Reentrant()) {
      const VarData mine = VarData::Adopt(VarDataType::Ansi, NewAnsiGuts(text_.c_str()));
      return mine.Compare(VarData::Adopt(VarDataType::Ansi, NewAnsiGuts(theirs)));
    }
    return kit::CompareNoCase(text_.c_str(), theirs);
  }
  const char* GetText() override {
    if (Reentrant()) {
      // A look at a temporary library copy of the text, then the own text.
      const VarData copy(text_.c_str());
      const char* borrowed = nullptr;
      copy.GetText(&borrowed);
    }
    return text_.c_str();
  }
  std::uint32_t GetLength() override { return static_cast<std::uint32_t>(text_.size()); }

  // IAnsiGuts (Plain only answers it).
  std::int32_t CompareNoCase(const char* text) override {
    return kit::CompareNoCase(text_.c_str(), text != nullptr ? text : "");
  }
  std::int32_t CompareNoCase(IAnsiGuts* other) override { return CompareNoCase(other->GetText()); }
  std::int32_t CompareExact(const char* text) override {
    const auto* a = reinterpret_cast<const unsigned char*>(text_.c_str());
    const auto* b = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    for (;; ++a, ++b) {
      if (*a != *b) return *a < *b ? -1 : 1;
      if (*a == 0) return 0;
    }
  }
  std::int32_t CompareExact(IAnsiGuts* other) override { return CompareExact(other->GetText()); }
  IAnsiGuts* ToLower() override {
    std::string text = text_;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Made(text);
  }
  IAnsiGuts* ToUpper() override {
    std::string text = text_;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return Made(text);
  }
  IAnsiGuts* Concat(const char* text) override {
    return Made(text_ + (text != nullptr ? text : ""));
  }
  IAnsiGuts* Concat(IAnsiGuts* other) override { return Concat(other->GetText()); }
  IAnsiGuts* Left(std::uint32_t n) override { return Made(text_.substr(0, n)); }
  IAnsiGuts* Right(std::uint32_t n) override {
    const std::size_t length = text_.size();
    return Made(text_.substr(n < length ? length - n : 0));
  }
  IAnsiGuts* Mid(std::uint32_t start, std::uint32_t count) override {
    if (start >= text_.size()) return Made(std::string());
    return Made(text_.substr(start, count));
  }
  IAnsiGuts* Capitalize() override {
    std::string text = text_;
    bool in_word = false;
    for (char& c : text) {
      const auto byte = static_cast<unsigned char>(c);
      const bool letter = std::isalpha(byte) != 0;
      if (letter) c = static_cast<char>(in_word ? std::tolower(byte) : std::toupper(byte));
      in_word = letter;
    }
    return Made(text);
  }

 private:
  friend class Direct<KitAnsi, IVarDataAnsi>;
  ~KitAnsi() = default;
  IAnsiGuts* Made(std::string text) {
    return static_cast<IAnsiGuts*>(new KitAnsi(variation_, std::move(text)));
  }

  const std::string text_;
};

class KitUnicode final : public Direct<KitUnicode, IVarDataUnicode> {
 public:
  static constexpr IID kSelfIid = {
      0x6B17A002, 0x51C3, 0x4E2A, {0x9D, 0x10, 0x7A, 0x33, 0x1F, 0x42, 0x80, 0x02}};

  KitUnicode(Variation variation, const Wide& text) : Direct(variation), text_(UpToNul(text)) {}

  bool ToBool() override {
    if (Reentrant()) return VarData(text_.c_str()).ToBool();
    return TextToBool(text_.c_str());
  }
  double ToDouble() override {
    if (Reentrant()) return VarData(text_.c_str()).ToDouble();
    return TextToDouble(text_.c_str());
  }
  std::int32_t Compare(IVarDataGuts* other) override {
    if (KitUnicode* same = SameClass(other)) {
      return CompareNoCase(text_.c_str(), same->text_.c_str());
    }
    static const qvd_wchar kNone[1] = {0};
    Look<IVarDataUnicode> that(other);
    const qvd_wchar* theirs = that ? that->GetText() : kNone;
    if (Reentrant()) {
      const VarData mine = VarData::Adopt(VarDataType::Unicode, NewUnicodeGuts(text_.c_str()));
      return mine.Compare(VarData::Adopt(VarDataType::Unicode, NewUnicodeGuts(theirs)));
    }
    return CompareNoCase(text_.c_str(), theirs);
  }
  const qvd_wchar* GetText() override {
    if (Reentrant()) {
      const VarData copy(text_.c_str());
      const qvd_wchar* borrowed = nullptr;
      copy.GetText(&borrowed);
    }
    return text_.c_str();
  }
  std::uint32_t GetLength() override { return static_cast<std::uint32_t>(text_.size()); }

 private:
  friend class Direct<KitUnicode, IVarDataUnicode>;
  ~KitUnicode() = default;

  const Wide text_;
};

// ---- Sequences --------------------------------------------------------------------

class KitSequence final : public Direct<KitSequence, IVarDataSequence> {
 public:
  static constexpr IID kSelfIid = {
      0x6B17A003, 0x51C3, 0x4E2A, {0x9D, 0x10, 0x7A, 0x33, 0x1F, 0x42, 0x80, 0x03}};

  KitSequence(Variation variation, std::vector<VarData> items)
      : Direct(variation), items_(std::move(items)) {}

  bool ToBool() override {
    if (items_.empty()) return false;
    return Reentrant() ? LibrarySequence(items_).ToBool() : items_[0].ToBool();
  }
  double ToDouble() override {
    if (items_.empty()) return 0.0;
    return Reentrant() ? LibrarySequence(items_).ToDouble() : items_[0].ToDouble();
  }
  std::int32_t Compare(IVarDataGuts* other) override {
    if (KitSequence* same = SameClass(other)) return CompareElements(items_, same->items_);
    if (Reentrant()) return LibrarySequence(items_).Compare(LibrarySequence(ElementsOf(other)));
    return CompareElements(items_, ElementsOf(other));
  }
#if QVD_MSVC_SLOT_FORMS
  VarDataImage* GetAtSlot(VarDataImage* result, std::uint32_t index) override {
    *result = Element(index).TakeImage();
    return result;
  }
  void SetAtSlot(std::uint32_t index, VarDataImage value) override {
    Store(index, VarData::AdoptImage(value));
  }
#else
  VarData GetAt(std::uint32_t index) override { return Element(index); }
  void SetAt(std::uint32_t index, VarData value) override {
    Store(index, static_cast<VarData&&>(value));
  }
#endif
  std::uint32_t GetCount() override { return Counted(items_.size()); }
  IVarDataSequence* Clone() override { return new KitSequence(variation_, items_); }

 private:
  friend class Direct<KitSequence, IVarDataSequence>;
  ~KitSequence() = default;

  VarData Element(std::uint32_t index) const {
    if (index >= items_.size()) return VarData();
    if (!Reentrant()) return items_[index];
    // Through a fresh library sequence holding the element.
    VarData fresh;
    fresh.SetElement(0, items_[index]);
    return fresh.GetElement(0);
  }
  void Store(std::uint32_t index, VarData&& value) {
    if (index >= items_.size()) {
      if (value.Type() == VarDataType::Empty || index == 0xFFFFFFFFu) return;
      items_.resize(std::size_t{index} + 1);
    }
    items_[index] = static_cast<VarData&&>(value);
  }

  std::vector<VarData> items_;
};

// ---- Raw blocks and cells -----------------------------------------------------------

class KitRaw final : public Direct<KitRaw, IVarDataRaw> {
 public:
  static constexpr IID kSelfIid = {
      0x6B17A004, 0x51C3, 0x4E2A, {0x9D, 0x10, 0x7A, 0x33, 0x1F, 0x42, 0x80, 0x04}};

  KitRaw(Variation variation, std::vector<std::uint8_t> bytes)
      : Direct(variation), bytes_(std::move(bytes)) {
    bytes_.push_back(0);  // the buffer exists for an empty block too
    bytes_.pop_back();
  }

  bool ToBool() override { return true; }
  double ToDouble() override { return 0.0; }
  std::int32_t Compare(IVarDataGuts* other) override {
    if (KitRaw* same = SameClass(other)) {
      return CompareBytes(Data(), Length(), same->Data(), same->Length());
    }
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    Look<IVarDataRaw> that(other);
    if (!that || !that->GetData(&data, &length) || data == nullptr) length = 0;
    if (Reentrant()) return LibraryRaw(Data(), Length()).Compare(LibraryRaw(data, length));
    return CompareBytes(Data(), Length(), data, length);
  }
  bool GetData(const std::uint8_t** data, std::uint32_t* length) override {
    *data = Data();
    *length = Length();
    return true;
  }

 private:
  friend class Direct<KitRaw, IVarDataRaw>;
  ~KitRaw() = default;
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes_.size()); }

  std::vector<std::uint8_t> bytes_;
};

class KitCell final : public Direct<KitCell, IVarDataCell> {
 public:
  static constexpr IID kSelfIid = {
      0x6B17A005, 0x51C3, 0x4E2A, {0x9D, 0x10, 0x7A, 0x33, 0x1F, 0x42, 0x80, 0x05}};

  KitCell(Variation variation, std::uint16_t first, std::uint16_t second, const VarData& value)
      : Direct(variation), first_(first), second_(second), value_(value) {}

  bool ToBool() override {
    return Reentrant() ? LibrarySequence({value_}).ToBool() : value_.ToBool();
  }
  double ToDouble() override {
    return Reentrant() ? LibrarySequence({value_}).ToDouble() : value_.ToDouble();
  }
  std::int32_t Compare(IVarDataGuts* other) override {
    if (KitCell* same = SameClass(other)) return value_.Compare(same->value_);
    VarData held;
    Look<IVarDataCell> that(other);
    if (that) {
      std::uint16_t first = 0;
      std::uint16_t second = 0;
      that->GetContents(&first, &second, &held);
    }
    if (!Reentrant()) return value_.Compare(held);
    // Two new library sequences, one holding each value (an Empty one too).
    return LibrarySequence({value_}).Compare(LibrarySequence({held}));
  }
  void GetContents(std::uint16_t* first, std::uint16_t* second, VarData* value) override {
    *first = first_;
    *second = second_;
    *value = value_;
  }

 private:
  friend class Direct<KitCell, IVarDataCell>;
  ~KitCell() = default;

  const std::uint16_t first_;
  const std::uint16_t second_;
  const VarData value_;
};

// ---- Dictionaries -------------------------------------------------------------------

struct KeyLess {
  bool operator()(const VarData& a, const VarData& b) const { return a.Compare(b) < 0; }
};
using EntryMap = std::map<VarData, VarData, KeyLess>;

class KitIterator final : public IVarDataIterator {
 public:
  KitIterator(EntryMap* entries, EntryMap::iterator at) : entries_(entries), at_(at) {}

  void Destroy() override { delete this; }
#if QVD_MSVC_SLOT_FORMS
  void* DestructorSlot(unsigned int flags) override {
    void* self = this;
    if ((flags & 1u) != 0) {
      delete this;
    } else {
      this->~KitIterator();
    }
    return self;
  }
#endif
  VarData& Value() override {
    if (at_ != entries_->end()) return at_->second;
    none_.Clear();
    return none_;
  }
  const VarData& Key() override {
    if (at_ != entries_->end()) return at_->first;
    none_.Clear();
    return none_;
  }
  const VarData& ConstValue() override { return Value(); }
  void Next() override {
    if (at_ != entries_->end()) ++at_;
  }
  void Prev() override {
    if (at_ != entries_->begin()) --at_;
  }
  bool Equals(IVarDataIterator* other) override {
    const auto* that = static_cast<KitIterator*>(other);
    return entries_ == that->entries_ && at_ == that->at_;
  }
  IVarDataIterator* Clone() override { return new (std::nothrow) KitIterator(entries_, at_); }

 private:
  EntryMap* entries_;
  EntryMap::iterator at_;
  VarData none_;
  LiveCount live_;
};

void AppendAscii(Wide& out, const char* text) {
  for (; *text != '\0'; ++text) out.push_back(static_cast<qvd_wchar>(*text));
}

void AppendText(Wide& out, const VarData& wide) {
  const qvd_wchar* text = nullptr;
  if (wide.GetText(&text) && text != nullptr) out += text;
}

// The dictionaries being rendered on this thread, outermost first: one that
// holds itself is written "{...}" where it repeats, and so is one nested
// deeper than the library renders. Trivially destructible, as every
// thread_local here: mingw-w64 may free a thread's emulated TLS block before
// it runs the thread's destructors, so a destructor would touch freed memory.
struct Rendering {
  const void* open[kMaxNestingDepth];
  std::size_t depth;
};
thread_local Rendering t_rendering;

class KitDictionary final : public Direct<KitDictionary, IVarDataDictionary> {
 public:
  static constexpr IID kSelfIid = {
      0x6B17A006, 0x51C3, 0x4E2A, {0x9D, 0x10, 0x7A, 0x33, 0x1F, 0x42, 0x80, 0x06}};

  KitDictionary(Variation variation, const Entries& entries) : Direct(variation) {
    for (const auto& [key, value] : entries) entries_.try_emplace(key).first->second = value;
  }

  bool ToBool() override {
    return Reentrant() ? LibraryDictionary(Listed()).ToBool() : !entries_.empty();
  }
  double ToDouble() override {
    return Reentrant() ? LibraryDictionary(Listed()).ToDouble()
                       : static_cast<double>(entries_.size());
  }
  std::int32_t Compare(IVarDataGuts* other) override {
    if (KitDictionary* same = SameClass(other)) return CompareEntries(Listed(), same->Listed());
    if (Reentrant()) {
      return LibraryDictionary(Listed()).Compare(LibraryDictionary(EntriesOf(other)));
    }
    return CompareEntries(Listed(), EntriesOf(other));
  }

#if QVD_MSVC_SLOT_FORMS
  // A module of a GNU compiler on Windows implements the slots; the
  // library's QvdAbi functions call them for its callers of that compiler,
  // so its own exceptions serve.
  void SetSlot(const VarData& key, const VarData& value) override { Store(key, value); }
  VarData& GetEntry(const VarData& key) override { return Entry(key); }
  VarData& GetOrAddSlot(const VarData& key) override { return entries_.try_emplace(key).first->second; }
#else
  void Set(const VarData& key, const VarData& value) override { Store(key, value); }
  VarData& Get(const VarData& key) override { return Entry(key); }
  VarData& GetOrAdd(const VarData& key) override { return entries_.try_emplace(key).first->second; }
#endif
  void Store(const VarData& key, const VarData& value) {
    VarData copy(value);  // `value` may be an entry of this very dictionary
    entries_.try_emplace(key).first->second = static_cast<VarData&&>(copy);
  }
  VarData& Entry(const VarData& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) throw KeyErrorException();
    return found->second;
  }
  IVarDataIterator* Begin() override { return Iterator(entries_.begin()); }
  IVarDataIterator* End() override { return Iterator(entries_.end()); }
  IVarDataIterator* Find(const VarData& key) override { return Iterator(entries_.find(key)); }
  void Remove(const VarData& key) override { entries_.erase(key); }
  bool HasKey(const VarData& key) override { return entries_.find(key) != entries_.end(); }
  IVarDataDictionary* Clone() override { return new KitDictionary(variation_, Listed()); }
  qvd_wchar* ToText() override {
    const Wide text = Render();
    auto* result = static_cast<qvd_wchar*>(
        qvd_malloc(static_cast<std::uint32_t>((text.size() + 1) * sizeof(qvd_wchar))));
    if (result == nullptr) return nullptr;
    std::memcpy(result, text.c_str(), (text.size() + 1) * sizeof(qvd_wchar));
    return result;
  }
  std::uint32_t GetCount() override { return Counted(entries_.size()); }

 private:
  friend class Direct<KitDictionary, IVarDataDictionary>;
  ~KitDictionary() = default;

  IVarDataIterator* Iterator(EntryMap::iterator at) {
    return new (std::nothrow) KitIterator(&entries_, at);
  }
  Entries Listed() const { return Entries(entries_.begin(), entries_.end()); }

  // {key:value,...} as the library writes it: strings between quotation
  // marks, numbers and booleans as ChangeType writes them, dictionaries in
  // place, every other item as nothing.
  Wide Render() {
    Wide out;
    Rendering& rendering = t_rendering;
    for (std::size_t i = 0; i < rendering.depth; ++i) {
      if (rendering.open[i] == this) {
        AppendAscii(out, "{...}");
        return out;
      }
    }
    if (rendering.depth >= kMaxNestingDepth) {
      AppendAscii(out, "{...}");
      return out;
    }
    rendering.open[rendering.depth++] = this;
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : entries_) {
      if (!first) out.push_back(',');
      first = false;
      Item(out, key);
      out.push_back(':');
      Item(out, value);
    }
    out.push_back('}');
    --t_rendering.depth;
    return out;
  }
  static void Item(Wide& out, const VarData& item) {
    switch (item.Type()) {
      case VarDataType::Bool:
      case VarDataType::Double: {
        VarData text = item;
        text.ChangeType(VarDataType::Unicode);
        AppendText(out, text);
        return;
      }
      case VarDataType::Ansi: {
        VarData text = item;
        text.ChangeType(VarDataType::Unicode);
        out.push_back('"');
        AppendText(out, text);
        out.push_back('"');
        return;
      }
      case VarDataType::Unicode:
        out.push_back('"');
        AppendText(out, item);
        out.push_back('"');
        return;
      case VarDataType::Dictionary: {
        if (item.Guts() == nullptr) {
          AppendAscii(out, "{}");
          return;
        }
        Look<IVarDataDictionary> nested(item.Guts());
        if (!nested) return;
        if (qvd_wchar* text = nested->ToText()) {
          out += text;
          qvd_free(text);
        }
        return;
      }
      default:
        return;
    }
  }

  EntryMap entries_;
};

// ---- Forwarding: aggregation and tear-offs ------------------------------------------

// Every operation of I forwarded to `target_`. A Clone (of the kinds that
// have one) is handed to Wrap, which gives it the forwarding object's form.
template <class I>
class Forward;

template <>
class Forward<IVarDataAnsi> : public IVarDataAnsi {
 public:
  bool ToBool() override { return target_->ToBool(); }
  double ToDouble() override { return target_->ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override { return target_->Compare(other); }
  const char* GetText() override { return target_->GetText(); }
  std::uint32_t GetLength() override { return target_->GetLength(); }

 protected:
  explicit Forward(IVarDataAnsi* target) : target_(target) {}
  ~Forward() = default;
  virtual IVarDataAnsi* Wrap(IVarDataAnsi* clone) = 0;
  IVarDataAnsi* const target_;
};

template <>
class Forward<IVarDataUnicode> : public IVarDataUnicode {
 public:
  bool ToBool() override { return target_->ToBool(); }
  double ToDouble() override { return target_->ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override { return target_->Compare(other); }
  const qvd_wchar* GetText() override { return target_->GetText(); }
  std::uint32_t GetLength() override { return target_->GetLength(); }

 protected:
  explicit Forward(IVarDataUnicode* target) : target_(target) {}
  ~Forward() = default;
  virtual IVarDataUnicode* Wrap(IVarDataUnicode* clone) = 0;
  IVarDataUnicode* const target_;
};

template <>
class Forward<IVarDataSequence> : public IVarDataSequence {
 public:
  bool ToBool() override { return target_->ToBool(); }
  double ToDouble() override { return target_->ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override { return target_->Compare(other); }
#if QVD_MSVC_SLOT_FORMS
  VarDataImage* GetAtSlot(VarDataImage* result, std::uint32_t index) override {
    return target_->GetAtSlot(result, index);
  }
  void SetAtSlot(std::uint32_t index, VarDataImage value) override {
    target_->SetAtSlot(index, value);
  }
#else
  VarData GetAt(std::uint32_t index) override { return target_->GetAt(index); }
  void SetAt(std::uint32_t index, VarData value) override {
    target_->SetAt(index, static_cast<VarData&&>(value));
  }
#endif
  std::uint32_t GetCount() override { return target_->GetCount(); }
  IVarDataSequence* Clone() override {
    IVarDataSequence* clone = target_->Clone();
    return clone != nullptr ? Wrap(clone) : nullptr;
  }

 protected:
  explicit Forward(IVarDataSequence* target) : target_(target) {}
  ~Forward() = default;
  virtual IVarDataSequence* Wrap(IVarDataSequence* clone) = 0;
  IVarDataSequence* const target_;
};

template <>
class Forward<IVarDataRaw> : public IVarDataRaw {
 public:
  bool ToBool() override { return target_->ToBool(); }
  double ToDouble() override { return target_->ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override { return target_->Compare(other); }
  bool GetData(const std::uint8_t** data, std::uint32_t* length) override {
    return target_->GetData(data, length);
  }

 protected:
  explicit Forward(IVarDataRaw* target) : target_(target) {}
  ~Forward() = default;
  virtual IVarDataRaw* Wrap(IVarDataRaw* clone) = 0;
  IVarDataRaw* const target_;
};

template <>
class Forward<IVarDataCell> : public IVarDataCell {
 public:
  bool ToBool() override { return target_->ToBool(); }
  double ToDouble() override { return target_->ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override { return target_->Compare(other); }
  void GetContents(std::uint16_t* first, std::uint16_t* second, VarData* value) override {
    target_->GetContents(first, second, value);
  }

 protected:
  explicit Forward(IVarDataCell* target) : target_(target) {}
  ~Forward() = default;
  virtual IVarDataCell* Wrap(IVarDataCell* clone) = 0;
  IVarDataCell* const target_;
};

template <>
class Forward<IVarDataDictionary> : public IVarDataDictionary {
 public:
  bool ToBool() override { return target_->ToBool(); }
  double ToDouble() override { return target_->ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override { return target_->Compare(other); }
  // Through the inline members: on Windows the library's slots raise
  // MSVC's form, which this module's code could not catch.
#if QVD_MSVC_SLOT_FORMS
  void SetSlot(const VarData& key, const VarData& value) override { target_->Set(key, value); }
  VarData& GetEntry(const VarData& key) override { return target_->Get(key); }
  VarData& GetOrAddSlot(const VarData& key) override { return target_->GetOrAdd(key); }
#else
  void Set(const VarData& key, const VarData& value) override { target_->Set(key, value); }
  VarData& Get(const VarData& key) override { return target_->Get(key); }
  VarData& GetOrAdd(const VarData& key) override { return target_->GetOrAdd(key); }
#endif
  IVarDataIterator* Begin() override { return target_->Begin(); }
  IVarDataIterator* End() override { return target_->End(); }
  IVarDataIterator* Find(const VarData& key) override { return target_->Find(key); }
  void Remove(const VarData& key) override { target_->Remove(key); }
  bool HasKey(const VarData& key) override { return target_->HasKey(key); }
  IVarDataDictionary* Clone() override {
    IVarDataDictionary* clone = target_->Clone();
    return clone != nullptr ? Wrap(clone) : nullptr;
  }
  qvd_wchar* ToText() override { return target_->ToText(); }
  std::uint32_t GetCount() override { return target_->GetCount(); }

 protected:
  explicit Forward(IVarDataDictionary* target) : target_(target) {}
  ~Forward() = default;
  virtual IVarDataDictionary* Wrap(IVarDataDictionary* clone) = 0;
  IVarDataDictionary* const target_;
};

// The outer object of an aggregation: its own count, its own IUnknown,
// IVarDataGuts and kind interface (each call forwarded to the library object
// inside), and every other identifier handed on to the inner object's
// QueryInterface as it is.
template <class I>
class Aggregate final : public Forward<I> {
 public:
  explicit Aggregate(I* inner) : Forward<I>(inner) {}

  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IVarDataGuts) ||
        SameIid(iid, KindOf<I>::Iid())) {
      *object = static_cast<I*>(this);
      count_.Up();
      return S_OK;
    }
    return this->target_->QueryInterface(iid, object);  // blind delegation
  }
  qvd_ulong QVD_COMCALL AddRef() override { return count_.Up(); }
  qvd_ulong QVD_COMCALL Release() override {
    const qvd_ulong count = count_.Down();
    if (count == 0) {
      this->target_->Release();
      delete this;
    }
    return count;
  }

 private:
  ~Aggregate() = default;
  I* Wrap(I* clone) override { return new Aggregate<I>(clone); }

  Count count_;
  LiveCount live_;
};

template <class I>
class TearOffPrimary;

// A tear-off: the kind interface of a TearOffPrimary, with its own count, a
// reference on the primary object, and every call forwarded to the
// primary's body. Its IUnknown is the primary's.
template <class I>
class TearOff final : public Forward<I> {
 public:
  TearOff(IVarDataGuts* primary, I* body) : Forward<I>(body), primary_(primary) {
    primary_->AddRef();
  }

  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (SameIid(iid, KindOf<I>::Iid())) {
      *object = static_cast<I*>(this);
      count_.Up();
      return S_OK;
    }
    return primary_->QueryInterface(iid, object);
  }
  qvd_ulong QVD_COMCALL AddRef() override { return count_.Up(); }
  qvd_ulong QVD_COMCALL Release() override {
    const qvd_ulong count = count_.Down();
    if (count == 0) {
      IVarDataGuts* primary = primary_;
      delete this;
      primary->Release();
    }
    return count;
  }

 private:
  ~TearOff() = default;
  I* Wrap(I* clone) override;

  IVarDataGuts* const primary_;
  Count count_;
  LiveCount live_;
};

// The object behind tear-offs: it answers IUnknown and IVarDataGuts itself,
// forwarding its readings to its body (a Minimal kit object that nothing else
// reaches), and makes a new tear-off for each query of the kind interface.
template <class I>
class TearOffPrimary final : public IVarDataGuts {
 public:
  explicit TearOffPrimary(I* body) : body_(body) {}

  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IVarDataGuts)) {
      *object = static_cast<IVarDataGuts*>(this);
      count_.Up();
      return S_OK;
    }
    if (SameIid(iid, KindOf<I>::Iid())) {
      *object = static_cast<I*>(new TearOff<I>(this, body_));
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  qvd_ulong QVD_COMCALL AddRef() override { return count_.Up(); }
  qvd_ulong QVD_COMCALL Release() override {
    const qvd_ulong count = count_.Down();
    if (count == 0) {
      body_->Release();
      delete this;
    }
    return count;
  }
  bool ToBool() override { return body_->ToBool(); }
  double ToDouble() override { return body_->ToDouble(); }
  std::int32_t Compare(IVarDataGuts* other) override { return body_->Compare(other); }

 private:
  ~TearOffPrimary() = default;

  I* const body_;
  Count count_;
  LiveCount live_;
};

// A clone of a tear-off is a tear-off of a new primary object around the
// body's clone: the caller's reference is the tear-off's.
template <class I>
I* TearOff<I>::Wrap(I* clone) {
  auto* primary = new TearOffPrimary<I>(clone);
  void* part = nullptr;
  primary->QueryInterface(KindOf<I>::Iid(), &part);
  primary->Release();  // the tear-off holds it
  return static_cast<I*>(part);
}

// A value of the variation: the direct kit object `direct(variation)`, an
// aggregate around `inner()`, or a tear-off primary around a Minimal body.
template <class I, class MakeDirect, class MakeInner>
VarData Make(Variation variation, MakeDirect direct, MakeInner inner) {
  constexpr VarDataType type = KindOf<I>::kType;
  switch (variation) {
    case Variation::Aggregate: {
      I* library = inner();
      if (library == nullptr) return VarData::Adopt(type, nullptr);
      return VarData::Adopt(type, new Aggregate<I>(library));
    }
    case Variation::TearOff:
      return VarData::Adopt(type, new TearOffPrimary<I>(direct(Variation::Minimal)));
    default:
      return VarData::Adopt(type, direct(variation));
  }
}

}  // namespace

const char* NameOf(Variation variation) {
  switch (variation) {
    case Variation::Plain: return "Plain";
    case Variation::Minimal: return "Minimal";
    case Variation::Aggregate: return "Aggregate";
    case Variation::TearOff: return "TearOff";
    case Variation::Reentrant: return "Reentrant";
    case Variation::Shifting: return "Shifting";
  }
  return "?";
}

long LiveObjects() { return g_live.load(); }

Wide Widen(const std::string& text) {
  Wide wide;
  wide.reserve(text.size());
  for (char c : text) wide.push_back(static_cast<qvd_wchar>(static_cast<unsigned char>(c)));
  return wide;
}

VarData Ansi(Variation variation, const std::string& text) {
  return Make<IVarDataAnsi>(
      variation,
      [&](Variation v) { return static_cast<IVarDataAnsi*>(new KitAnsi(v, text)); },
      [&] { return NewAnsiGuts(UpToNul(text).c_str()); });
}

VarData Unicode(Variation variation, const Wide& text) {
  return Make<IVarDataUnicode>(
      variation,
      [&](Variation v) { return static_cast<IVarDataUnicode*>(new KitUnicode(v, text)); },
      [&] { return NewUnicodeGuts(UpToNul(text).c_str()); });
}

VarData Sequence(Variation variation, const std::vector<VarData>& elements) {
  return Make<IVarDataSequence>(
      variation,
      [&](Variation v) { return static_cast<IVarDataSequence*>(new KitSequence(v, elements)); },
      [&] {
        IVarDataSequence* sequence = NewVectorGuts();
        if (sequence != nullptr) {
          for (std::size_t i = 0; i < elements.size(); ++i) {
            StoreKeeping(sequence, static_cast<std::uint32_t>(i), elements[i]);
          }
        }
        return sequence;
      });
}

VarData Raw(Variation variation, const std::vector<std::uint8_t>& bytes) {
  return Make<IVarDataRaw>(
      variation, [&](Variation v) { return static_cast<IVarDataRaw*>(new KitRaw(v, bytes)); },
      [&] { return NewRawGuts(bytes.data(), static_cast<std::uint32_t>(bytes.size())); });
}

VarData Cell(Variation variation, std::uint16_t first, std::uint16_t second,
             const VarData& value) {
  return Make<IVarDataCell>(
      variation,
      [&](Variation v) { return static_cast<IVarDataCell*>(new KitCell(v, first, second, value)); },
      [&] { return NewCellGuts(first, second, value); });
}

VarData Dictionary(Variation variation, const Entries& entries) {
  return Make<IVarDataDictionary>(
      variation,
      [&](Variation v) {
        return static_cast<IVarDataDictionary*>(new KitDictionary(v, entries));
      },
      [&] {
        IVarDataDictionary* dictionary = NewVarDataDictionary();
        if (dictionary != nullptr) {
          for (const auto& [key, value] : entries) dictionary->Set(key, value);
        }
        return dictionary;
      });
}

VarData LibrarySequence(const std::vector<VarData>& elements) {
  IVarDataSequence* sequence = NewVectorGuts();
  if (sequence != nullptr) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      StoreKeeping(sequence, static_cast<std::uint32_t>(i), elements[i]);
    }
  }
  return VarData::Adopt(VarDataType::Sequence, sequence);
}

VarData LibraryDictionary(const Entries& entries) {
  IVarDataDictionary* dictionary = NewVarDataDictionary();
  if (dictionary != nullptr) {
    for (const auto& [key, value] : entries) dictionary->Set(key, value);
  }
  return VarData::Adopt(VarDataType::Dictionary, dictionary);
}

// ---- Shapes ---------------------------------------------------------------------

Shape Shape::Of(VarDataType type) {
  Shape shape;
  shape.type = type;
  return shape;
}
Shape Shape::Flag(bool flag) {
  Shape shape = Of(VarDataType::Bool);
  shape.flag = flag;
  return shape;
}
Shape Shape::Number(double number) {
  Shape shape = Of(VarDataType::Double);
  shape.number = number;
  return shape;
}
Shape Shape::Integer(std::uint64_t integer) {
  Shape shape = Of(VarDataType::UInt64);
  shape.integer = integer;
  return shape;
}
Shape Shape::Text(std::string text) {
  Shape shape = Of(VarDataType::Ansi);
  shape.text = std::move(text);
  return shape;
}
Shape Shape::WideText(std::string text) {
  Shape shape = Of(VarDataType::Unicode);
  shape.text = std::move(text);
  return shape;
}
Shape Shape::Bytes(std::vector<std::uint8_t> bytes) {
  Shape shape = Of(VarDataType::Raw);
  shape.bytes = std::move(bytes);
  return shape;
}
Shape Shape::CellOf(Shape held, std::uint16_t first, std::uint16_t second) {
  Shape shape = Of(VarDataType::Cell);
  shape.first = first;
  shape.second = second;
  shape.items.push_back(std::move(held));
  return shape;
}
Shape Shape::List(std::vector<Shape> elements) {
  Shape shape = Of(VarDataType::Sequence);
  shape.items = std::move(elements);
  return shape;
}
Shape Shape::Dict(std::vector<std::pair<Shape, Shape>> entries) {
  Shape shape = Of(VarDataType::Dictionary);
  for (auto& [key, value] : entries) {
    shape.items.push_back(std::move(key));
    shape.items.push_back(std::move(value));
  }
  return shape;
}

Shape MadeBy(Shape shape, int maker, bool deep) {
  if (HasGuts(shape.type)) shape.maker = maker;
  if (deep) {
    for (Shape& item : shape.items) item = MadeBy(std::move(item), maker, true);
  }
  return shape;
}

namespace {

VarData BuildAs(const Shape& shape, bool library_only) {
  const bool library = library_only || shape.maker == kLibrary;
  const auto variation = static_cast<Variation>(shape.maker < 0 ? 0 : shape.maker);
  std::vector<VarData> items;
  items.reserve(shape.items.size());
  for (const Shape& item : shape.items) items.push_back(BuildAs(item, library_only));
  switch (shape.type) {
    case VarDataType::Empty:
      return VarData();
    case VarDataType::Bool:
      return VarData(shape.flag);
    case VarDataType::Double:
      return VarData(shape.number);
    case VarDataType::UInt64:
      return VarData(shape.integer);
    case VarDataType::Ansi:
      if (library) {
        return VarData::Adopt(VarDataType::Ansi, NewAnsiGuts(UpToNul(shape.text).c_str()));
      }
      return Ansi(variation, shape.text);
    case VarDataType::Unicode:
      if (library) {
        return VarData::Adopt(VarDataType::Unicode,
                              NewUnicodeGuts(UpToNul(Widen(shape.text)).c_str()));
      }
      return Unicode(variation, Widen(shape.text));
    case VarDataType::Raw:
      if (library) {
        return LibraryRaw(shape.bytes.data(), static_cast<std::uint32_t>(shape.bytes.size()));
      }
      return Raw(variation, shape.bytes);
    case VarDataType::Cell: {
      const VarData held = items.empty() ? VarData() : items[0];
      if (library) {
        return VarData::Adopt(VarDataType::Cell, NewCellGuts(shape.first, shape.second, held));
      }
      return Cell(variation, shape.first, shape.second, held);
    }
    case VarDataType::Sequence:
      return library ? LibrarySequence(items) : Sequence(variation, items);
    case VarDataType::Dictionary: {
      Entries entries;
      for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        entries.emplace_back(items[i], items[i + 1]);
      }
      return library ? LibraryDictionary(entries) : Dictionary(variation, entries);
    }
    default: {
      VarData value;
      value.ChangeType(shape.type);  // a tag without contents
      return value;
    }
  }
}

void Describe(const Shape& shape, std::string& out) {
  if (HasGuts(shape.type) && shape.maker != kLibrary) {
    out += NameOf(static_cast<Variation>(shape.maker))[0];
  }
  switch (shape.type) {
    case VarDataType::Empty:
      out += "Empty";
      return;
    case VarDataType::Bool:
      out += shape.flag ? "true" : "false";
      return;
    case VarDataType::Double: {
      char number[kNumberTextSize];
      number[0] = '\0';
      RenderDouble(shape.number, 0, number, sizeof number);
      out += number;
      return;
    }
    case VarDataType::UInt64:
      out += std::to_string(shape.integer) + "u";
      return;
    case VarDataType::Ansi:
      out += "\"" + shape.text + "\"";
      return;
    case VarDataType::Unicode:
      out += "L\"" + shape.text + "\"";
      return;
    case VarDataType::Raw:
      out += "raw(" + std::to_string(shape.bytes.size()) + ")";
      return;
    case VarDataType::Cell:
      out += "cell(";
      if (!shape.items.empty()) Describe(shape.items[0], out);
      out += ")";
      return;
    case VarDataType::Sequence:
      out += "[";
      for (std::size_t i = 0; i < shape.items.size(); ++i) {
        if (i != 0) out += ",";
        Describe(shape.items[i], out);
      }
      out += "]";
      return;
    case VarDataType::Dictionary:
      out += "{";
      for (std::size_t i = 0; i + 1 < shape.items.size(); i += 2) {
        if (i != 0) out += ",";
        Describe(shape.items[i], out);
        out += ":";
        Describe(shape.items[i + 1], out);
      }
      out += "}";
      return;
    default:
      out += "tag" + std::to_string(TagNumber(shape.type));
      return;
  }
}

}  // namespace

VarData Build(const Shape& shape) { return BuildAs(shape, false); }
VarData BuildLibrary(const Shape& shape) { return BuildAs(shape, true); }

std::string Describe(const Shape& shape) {
  std::string out;
  Describe(shape, out);
  return out;
}

}  // namespace kit
