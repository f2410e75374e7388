// The dictionary against a std::map model with its own key order: random
// Set, GetOrAdd, Get, Remove, Find, HasKey, iteration both ways, Clone,
// Compare and ToText over keys of mixed types. Every guts object is gone
// when the program ends.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "qvdynamic.h"
#include "tests/test_support.h"

namespace {

using Wide = WideString;

enum class Kind { Empty, Bool, Double, UInt64, Ansi, Unicode, Sequence };

// A key or value as plain data: strings are ASCII, a sequence holds scalars.
struct Item {
  Kind kind = Kind::Empty;
  bool flag = false;
  double number = 0.0;
  std::uint64_t integer = 0;
  std::string text;            // Ansi and Unicode (widened) alike
  std::vector<Item> elements;  // Sequence, at least one element
  // For a value stored in a dictionary: which store made its guts (0: none),
  // so that values sharing one sequence object are known to compare equal.
  std::uint64_t origin = 0;
};

std::uint64_t g_stores = 0;

// The value as a dictionary keeps it: with the origin of a new store.
Item Stored(Item value) {
  value.origin = ++g_stores;
  return value;
}

std::uint16_t Tag(Kind kind) {
  switch (kind) {
    case Kind::Empty: return TagNumber(VarDataType::Empty);
    case Kind::Bool: return TagNumber(VarDataType::Bool);
    case Kind::Double: return TagNumber(VarDataType::Double);
    case Kind::UInt64: return TagNumber(VarDataType::UInt64);
    case Kind::Ansi: return TagNumber(VarDataType::Ansi);
    case Kind::Unicode: return TagNumber(VarDataType::Unicode);
    case Kind::Sequence: return TagNumber(VarDataType::Sequence);
  }
  return 0;
}

VarData ToValue(const Item& item) {
  switch (item.kind) {
    case Kind::Empty: return VarData();
    case Kind::Bool: return VarData(item.flag);
    case Kind::Double: return VarData(item.number);
    case Kind::UInt64: return VarData(item.integer);
    case Kind::Ansi: return VarData(item.text.c_str());
    case Kind::Unicode: return VarData(Widen(item.text).c_str());
    case Kind::Sequence: {
      VarData v;
      for (std::uint32_t i = 0; i < item.elements.size(); ++i) {
        v.SetElement(i, ToValue(item.elements[i]));
      }
      return v;
    }
  }
  return VarData();
}

int Fold(char c) {
  const int u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

// The key order, written from its rules: tags first; all NaNs one key
// before the other doubles; strings without regard to case (a null string,
// the empty one, first); sequences element by element, trailing Empty
// elements not counted (a missing element counts as Empty).
int KeyOrder(const Item& a, const Item& b) {
  if (a.kind != b.kind) return Tag(a.kind) < Tag(b.kind) ? -1 : 1;
  switch (a.kind) {
    case Kind::Empty: return 0;
    case Kind::Bool: return int{a.flag} - int{b.flag};
    case Kind::Double: {
      const bool an = std::isnan(a.number), bn = std::isnan(b.number);
      if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
      return a.number == b.number ? 0 : (a.number < b.number ? -1 : 1);
    }
    case Kind::UInt64: return a.integer == b.integer ? 0 : (a.integer < b.integer ? -1 : 1);
    case Kind::Ansi:
    case Kind::Unicode: {
      for (std::size_t i = 0;; ++i) {
        const int fa = i < a.text.size() ? Fold(a.text[i]) : 0;
        const int fb = i < b.text.size() ? Fold(b.text[i]) : 0;
        if (fa != fb || fa == 0) return fuzz::Sign(fa - fb);
      }
    }
    case Kind::Sequence: {
      // A missing element counts as Empty.
      const Item none;
      for (std::size_t i = 0; i < std::max(a.elements.size(), b.elements.size()); ++i) {
        const int c = KeyOrder(i < a.elements.size() ? a.elements[i] : none,
                               i < b.elements.size() ? b.elements[i] : none);
        if (c != 0) return c;
      }
      return 0;
    }
  }
  return 0;
}

struct ModelLess {
  bool operator()(const Item& a, const Item& b) const { return KeyOrder(a, b) < 0; }
};
using ModelMap = std::map<Item, Item, ModelLess>;

std::string General(double d) {
  char text[kNumberTextSize];
  text[0] = '\0';
  RenderDouble(d, 0, text, sizeof text);
  return text;
}

// An item as ToText writes it.
std::string ItemText(const Item& item) {
  switch (item.kind) {
    case Kind::Bool: return item.flag ? "on" : "off";
    case Kind::Double: return General(item.number);
    case Kind::Ansi:
    case Kind::Unicode: return "\"" + item.text + "\"";
    default: return "";  // Empty, UInt64 and sequences have no text
  }
}

std::string ModelText(const ModelMap& map) {
  std::string text = "{";
  for (const auto& [key, value] : map) {
    if (text.size() > 1) text += ',';
    text += ItemText(key) + ":" + ItemText(value);
  }
  return text + "}";
}

std::string AsciiText(fuzz::Input& input) {
  std::string text = input.Text(6);
  // A small alphabet with both letter cases, so that keys meet.
  static constexpr char kLetters[] = "aAbB0_ Z";
  for (char& c : text) c = kLetters[static_cast<unsigned char>(c) % 8];
  return text;
}

Item MakeItem(fuzz::Input& input, bool nested = false) {
  Item item;
  switch (input.Below(nested ? 6 : 7)) {
    case 0: break;
    case 1:
      item.kind = Kind::Bool;
      item.flag = (input.Byte() & 1) != 0;
      break;
    case 2: {
      item.kind = Kind::Double;
      static const double kSpecial[] = {0.0, -0.0, 1.0, -1.5, INFINITY, -INFINITY, NAN, -NAN};
      const std::uint8_t b = input.Byte();
      item.number = b < 0x80 ? kSpecial[b % 8] : (b == 0xFF ? input.Double() : (b - 0xC0) / 2.0);
      break;
    }
    case 3:
      item.kind = Kind::UInt64;
      item.integer = input.Byte();
      break;
    case 4:
      item.kind = Kind::Ansi;
      item.text = AsciiText(input);
      break;
    case 5:
      item.kind = Kind::Unicode;
      item.text = AsciiText(input);
      break;
    default: {
      item.kind = Kind::Sequence;
      const std::uint32_t count = 1 + input.Below(3);
      for (std::uint32_t i = 0; i < count; ++i) item.elements.push_back(MakeItem(input, true));
      // A sequence value exists only when some element is stored.
      if (item.elements.back().kind == Kind::Empty) item.elements.back().kind = Kind::Bool;
      break;
    }
  }
  return item;
}

// Whether a value holds what the model item holds: the same tag, and the
// same bits or a Compare of 0.
bool Same(const VarData& v, const Item& item) {
  const VarData expected = ToValue(item);
  if (v.Type() != expected.Type()) return false;
  if (item.kind == Kind::Sequence) {
    // Element by element: a NaN element compares before itself.
    if (v.Size() != item.elements.size()) return false;
    for (std::uint32_t i = 0; i < item.elements.size(); ++i) {
      if (!Same(v.GetElement(i), item.elements[i])) return false;
    }
    return true;
  }
  if (item.kind == Kind::Double) {
    const double d = v.ToDouble();
    return std::memcmp(&d, &item.number, sizeof d) == 0 ||
           (std::isnan(d) && std::isnan(item.number));
  }
  return v.Compare(expected) == 0;
}

IVarDataDictionary* DictionaryOf(const VarData& v) {
  IVarDataDictionary* d = nullptr;
  FUZZ_CHECK(v.Guts()->QueryInterface(IID_IVarDataDictionary, reinterpret_cast<void**>(&d)) == S_OK);
  d->Release();  // the value keeps its own reference
  return d;
}

void CheckIteration(IVarDataDictionary* d, const ModelMap& map) {
  FUZZ_CHECK(d->GetCount() == map.size());
  IVarDataIterator* it = d->Begin();
  IVarDataIterator* end = d->End();
  for (const auto& [key, value] : map) {
    FUZZ_CHECK(!it->Equals(end));
    FUZZ_CHECK(Same(it->Key(), key));
    FUZZ_CHECK(Same(it->ConstValue(), value));
    it->Next();
  }
  FUZZ_CHECK(it->Equals(end));
  // Backwards from the end.
  for (auto p = map.rbegin(); p != map.rend(); ++p) {
    it->Prev();
    FUZZ_CHECK(Same(it->Key(), p->first));
  }
  it->Destroy();
  end->Destroy();
}

void CheckText(IVarDataDictionary* d, const ModelMap& map) {
  qvd_wchar* text = d->ToText();
  FUZZ_CHECK(text != nullptr);
  FUZZ_CHECK(Wide(text) == Widen(ModelText(map)));
  qvd_free(text);
}

int ModelValueCompare(const Item& a, const Item& b) {
  // VarData::Compare of two values: NaN orders before everything.
  if (a.kind == Kind::Double && b.kind == Kind::Double) {
    const double d = a.number - b.number;
    return d > 0.0 ? 1 : (d == 0.0 ? 0 : -1);
  }
  // One sequence object equals itself without a walk, NaNs and all.
  if (a.kind == Kind::Sequence && a.origin != 0 && a.origin == b.origin) return 0;
  return fuzz::Sign(ToValue(a).Compare(ToValue(b)));
}

// The dictionary order, pair by pair.
int ModelDictionaryCompare(const ModelMap& a, const ModelMap& b, bool same_object) {
  if (same_object) return 0;
  auto p = a.begin();
  auto q = b.begin();
  for (; p != a.end() && q != b.end(); ++p, ++q) {
    const int k = KeyOrder(p->first, q->first);
    if (k < 0 || (k == 0 && ModelValueCompare(p->second, q->second) < 0)) return -1;
    if (k > 0 || (k == 0 && ModelValueCompare(q->second, p->second) < 0)) return 1;
  }
  if (p == a.end() && q != b.end()) return -1;
  if (p != a.end()) return 1;
  for (p = a.begin(), q = b.begin(); p != a.end(); ++p, ++q) {
    if (KeyOrder(p->first, q->first) != 0 || ModelValueCompare(p->second, q->second) != 0) return 1;
  }
  return 0;
}

constexpr std::size_t kSlots = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LiveGutsCheck live;
  fuzz::Input input(data, size);
  g_stores = 0;
  VarData values[kSlots];
  ModelMap models[kSlots];
  for (VarData& v : values) v = VarData::NewDictionary();
  for (int step = 0; step < 300 && !input.Empty(); ++step) {
    const std::uint8_t op = input.Byte();
    const std::size_t i = input.Below(kSlots);
    IVarDataDictionary* d = DictionaryOf(values[i]);
    ModelMap& map = models[i];
    switch (op % 10) {
      case 0:
      case 1: {
        const Item key = MakeItem(input);
        const Item value = MakeItem(input);
        d->Set(ToValue(key), ToValue(value));
        map[key] = Stored(value);  // an equal key already there stays
        break;
      }
      case 2: {
        const Item key = MakeItem(input);
        VarData& slot = d->GetOrAdd(ToValue(key));
        Item& model_slot = map[key];
        FUZZ_CHECK(Same(slot, model_slot));
        if ((input.Byte() & 1) != 0) {
          const Item value = MakeItem(input);
          slot = ToValue(value);
          model_slot = Stored(value);
        }
        break;
      }
      case 3: {
        const Item key = MakeItem(input);
        d->Remove(ToValue(key));
        map.erase(key);
        break;
      }
      case 4: {
        const Item key = MakeItem(input);
        const auto found = map.find(key);
        FUZZ_CHECK(d->HasKey(ToValue(key)) == (found != map.end()));
        IVarDataIterator* it = d->Find(ToValue(key));
        IVarDataIterator* end = d->End();
        FUZZ_CHECK(it->Equals(end) == (found == map.end()));
        // From the found entry on, the rest of the entries in order.
        for (auto p = found; p != map.end(); ++p) {
          FUZZ_CHECK(!it->Equals(end));
          FUZZ_CHECK(Same(it->Key(), p->first) && Same(it->Value(), p->second));
          it->Next();
        }
        FUZZ_CHECK(it->Equals(end));
        it->Destroy();
        end->Destroy();
        bool raised = false;
        try {
          const VarData& got = d->Get(ToValue(key));
          FUZZ_CHECK(found != map.end() && Same(got, found->second));
        } catch (const KeyErrorException& e) {
          raised = true;
          FUZZ_CHECK(std::strcmp(e.what(), "key error") == 0);
        }
        FUZZ_CHECK(raised == (found == map.end()));
        break;
      }
      case 5: {
        // A clone into another slot: independent from now on.
        const std::size_t j = input.Below(kSlots);
        IVarDataDictionary* copy = d->Clone();
        FUZZ_CHECK(copy != nullptr);
        values[j] = VarData::Adopt(VarDataType::Dictionary, copy);
        models[j] = ModelMap(map);
        break;
      }
      case 6: {
        // A value that shares the dictionary sees its changes.
        const std::size_t j = input.Below(kSlots);
        values[j] = values[i];
        models[j] = map;
        if (i != j) {
          // Sharing ends at the next clone: make it one now, so that the
          // models stay value-like.
          values[j] = VarData::Adopt(VarDataType::Dictionary, DictionaryOf(values[j])->Clone());
        }
        break;
      }
      case 7:
        CheckIteration(d, map);
        break;
      case 8:
        CheckText(d, map);
        break;
      default: {
        const std::size_t j = input.Below(kSlots);
        FUZZ_CHECK(fuzz::Sign(values[i].Compare(values[j])) ==
                   ModelDictionaryCompare(map, models[j], i == j));
        break;
      }
    }
    FUZZ_CHECK(DictionaryOf(values[i])->GetCount() == models[i].size());
  }
  for (std::size_t k = 0; k < kSlots; ++k) CheckIteration(DictionaryOf(values[k]), models[k]);
  return 0;
}
