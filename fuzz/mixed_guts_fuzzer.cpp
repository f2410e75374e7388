// Values built from library objects and other modules' objects (the test
// kit's, in every COM variation) mixed at random, each against the same
// value built from library objects only, its model: a program of steps
// compares, reads, converts and stores into the mixed values and the models
// alike, and each step must give the mixed value what it gives the model.
// A second model, a library value of its own, stands for "the same contents
// in another object", so that a NaN (which Compare puts before everything,
// itself included) orders the same on both sides. Stores into a value leave
// its copies as they were. When the program ends, every kit object and every
// library guts object is gone.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "qvdynamic.h"
#include "tests/kit/module_objects.h"

namespace {

using kit::Shape;

// What the failing input was doing, written before a failed check stops it.
std::string g_context;

// The condition is evaluated once: a count that shifts between calls
// would read otherwise the second time.
#define MIXED_CHECK(condition)                                                          \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s\n%s:%d: check failed: %s\n", g_context.c_str(), __FILE__, \
                   __LINE__, #condition);                                               \
      std::fflush(stderr);                                                              \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

constexpr int kMaxDepth = 4;
constexpr int kMaxNodes = 40;
constexpr int kValues = 3;
constexpr int kMaxSteps = 32;

const double kNumbers[] = {0.0, -0.0, 1.0, -1.0, 2.5, 1e-5, 123456789.0, 1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
// Keys are finite and not NaN: Compare orders neither consistently (an
// infinity minus itself is NaN), and the kit's dictionaries order their keys
// by Compare.
constexpr std::uint32_t kKeyNumbers = 8;
const char kLetters[] = "aAbBzZ1.:- yn";

// Each input has Void values or Shifting kit objects, never both: the Empty
// elements that a shifting count adds past a sequence's end are no
// difference to Compare except against a Void element, before which []
// orders but [Empty] does not.
bool g_void = false;

// A shape of at most kMaxDepth levels. `key`: no Void and no NaN or infinity
// at any depth, so that Compare and the library's key order agree on it.
Shape Generate(fuzz::Input& in, int depth, bool key, int& budget) {
  --budget;
  const bool leaf = depth >= kMaxDepth || budget <= 0;
  const std::uint32_t kind = in.Below(leaf ? 8 : 11);
  Shape shape;
  switch (kind) {
    case 0:
      shape = Shape::Of(VarDataType::Empty);
      break;
    case 1:
      shape = Shape::Flag((in.Byte() & 1) != 0);
      break;
    case 2:
      shape = Shape::Number(kNumbers[in.Below(key ? kKeyNumbers : std::size(kNumbers))]);
      break;
    case 3:
      shape = Shape::Integer(in.Below(4) == 0 ? in.U64() : in.Below(100));
      break;
    case 4:
    case 5: {
      std::string text;
      const std::uint32_t length = in.Below(5);
      for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t byte = in.Byte();
        // Now and then a byte of its own, outside ASCII too (never 0).
        text.push_back(byte >= 0xF0 ? static_cast<char>(byte)
                                    : kLetters[byte % (sizeof kLetters - 1)]);
      }
      shape = kind == 4 ? Shape::Text(text) : Shape::WideText(text);
      break;
    }
    case 6: {
      std::vector<std::uint8_t> bytes;
      const std::uint32_t length = in.Below(5);
      for (std::uint32_t i = 0; i < length; ++i) bytes.push_back(in.Byte());
      shape = Shape::Bytes(bytes);
      break;
    }
    case 7:
      shape = Shape::Of(key || !g_void ? VarDataType::Empty : VarDataType::Void);
      break;
    case 8: {
      const std::uint16_t first = in.U16();
      shape = Shape::CellOf(Generate(in, depth + 1, key, budget), first, in.U16());
      break;
    }
    case 9: {
      std::vector<Shape> elements;
      const std::uint32_t count = in.Below(5);
      for (std::uint32_t i = 0; i < count; ++i) elements.push_back(Generate(in, depth + 1, key, budget));
      shape = Shape::List(elements);
      break;
    }
    default: {
      std::vector<std::pair<Shape, Shape>> entries;
      const std::uint32_t count = in.Below(5);
      for (std::uint32_t i = 0; i < count; ++i) {
        Shape entry_key = Generate(in, depth + 1, true, budget);
        entries.emplace_back(std::move(entry_key), Generate(in, depth + 1, key, budget));
      }
      shape = Shape::Dict(entries);
      break;
    }
  }
  // Who makes the guts: the library, or one of the kit's variations.
  shape.maker = static_cast<int>(in.Below(1 + std::size(kit::kVariations))) - 1;
  if (g_void && shape.maker == kit::MakerOf(kit::Variation::Shifting)) shape.maker = kit::kLibrary;
  return shape;
}

Shape Generate(fuzz::Input& in, bool key) {
  int budget = kMaxNodes;
  return Generate(in, 0, key, budget);
}

int Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// A value three times: with kit objects mixed in, and twice in library
// objects only (two objects of the same contents).
struct Triple {
  VarData mixed;
  VarData model;
  VarData other;
};

Triple Make(const Shape& shape) {
  return {kit::Build(shape), kit::BuildLibrary(shape), kit::BuildLibrary(shape)};
}

// `mixed` orders against `model` as `other` does, both ways round: the same
// contents, whatever they hold.
void CheckSameContents(const VarData& mixed, const VarData& model, const VarData& other) {
  MIXED_CHECK(mixed.Type() == model.Type());
  MIXED_CHECK(Sign(mixed.Compare(model)) == Sign(other.Compare(model)));
  MIXED_CHECK(Sign(model.Compare(mixed)) == Sign(model.Compare(other)));
}

IVarDataDictionary* DictionaryOf(const VarData& value) {
  IVarDataDictionary* dictionary = nullptr;
  if (value.Type() != VarDataType::Dictionary || value.Guts() == nullptr ||
      value.Guts()->QueryInterface(IID_IVarDataDictionary,
                                   reinterpret_cast<void**>(&dictionary)) != S_OK) {
    return nullptr;
  }
  return dictionary;  // the caller releases it
}

kit::Wide TextOf(const VarData& value) {
  IVarDataDictionary* dictionary = DictionaryOf(value);
  if (dictionary == nullptr) return kit::Wide();
  qvd_wchar* text = dictionary->ToText();
  kit::Wide result = text != nullptr ? kit::Wide(text) : kit::Wide();
  qvd_free(text);
  dictionary->Release();
  return result;
}

void CheckReadings(const Triple& t) {
  const VarData& m = t.mixed;
  const VarData& l = t.model;
  MIXED_CHECK(m.ToBool() == l.ToBool());
  MIXED_CHECK(SameDouble(m.ToDouble(), l.ToDouble()));
  const char* a = nullptr;
  const char* b = nullptr;
  MIXED_CHECK(m.GetText(&a) == l.GetText(&b));
  if (b != nullptr) MIXED_CHECK(std::strcmp(a, b) == 0);
  const qvd_wchar* u = nullptr;
  const qvd_wchar* w = nullptr;
  MIXED_CHECK(m.GetText(&u) == l.GetText(&w));
  if (w != nullptr) MIXED_CHECK(kit::Wide(u) == kit::Wide(w));
  // A shifting count reads the true one or kShiftExtra more.
  const std::uint32_t size = l.Size();
  const std::uint32_t read = m.Size();
  MIXED_CHECK(read == size || read == size + kit::kShiftExtra);
  if (l.Type() == VarDataType::Dictionary) MIXED_CHECK(TextOf(m) == TextOf(l));
}

void CheckElements(const Triple& t) {
  const std::uint32_t size = t.model.Size();
  for (std::uint32_t i = 0; i <= size && i < 6; ++i) {
    CheckSameContents(t.mixed.GetElement(i), t.model.GetElement(i), t.other.GetElement(i));
    for (std::uint32_t j = 0; j < 3; ++j) {
      CheckSameContents(t.mixed.GetElement(i, j), t.model.GetElement(i, j),
                        t.other.GetElement(i, j));
    }
  }
}

void CheckAll(const std::vector<Triple>& values) {
  for (const Triple& t : values) {
    CheckSameContents(t.mixed, t.model, t.other);
    CheckReadings(t);
  }
  for (const Triple& s : values) {
    for (const Triple& t : values) {
      const int want = Sign(s.model.Compare(t.other));
      MIXED_CHECK(Sign(s.mixed.Compare(t.model)) == want);
      MIXED_CHECK(Sign(s.model.Compare(t.mixed)) == want);
      if (&s != &t) MIXED_CHECK(Sign(s.mixed.Compare(t.mixed)) == Sign(s.model.Compare(t.model)));
    }
  }
}

const VarDataType kTargets[] = {
    VarDataType::Void,       VarDataType::Empty,   VarDataType::Bool,     VarDataType::Double,
    VarDataType::UInt64,     VarDataType::Ansi,    VarDataType::Unicode,  VarDataType::Dictionary,
    VarDataType::Sequence,   VarDataType::Raw,     VarDataType::Cell,     VarDataType::Reserved8};

// A store into each of the three, with copies of each made first: every
// copy keeps what it held.
void Store(fuzz::Input& in, Triple& t) {
  const bool two_levels = (in.Byte() & 1) != 0;
  const std::uint32_t row = in.Below(t.model.Size() + 3);
  const std::uint32_t column = in.Below(4);
  const Shape value = Generate(in, false);
  g_context += " store" + std::string(two_levels ? "2" : "1") + "(" + std::to_string(row) + "," +
               std::to_string(column) + "," + kit::Describe(value) + ")";
  const Triple before = t;
  const Triple stored = Make(value);
  if (two_levels) {
    t.mixed.SetElement(row, column, stored.mixed);
    t.model.SetElement(row, column, stored.model);
    t.other.SetElement(row, column, stored.other);
  } else {
    t.mixed.SetElement(row, stored.mixed);
    t.model.SetElement(row, stored.model);
    t.other.SetElement(row, stored.other);
  }
  CheckSameContents(t.mixed, t.model, t.other);
  CheckSameContents(before.mixed, before.model, before.other);
  CheckElements(t);
}

// Set, GetOrAdd, Remove and HasKey with one key on the three dictionaries.
void ChangeDictionary(fuzz::Input& in, Triple& t) {
  const Shape key = Generate(in, true);
  const Shape value = Generate(in, false);
  const std::uint32_t operation = in.Below(3);
  g_context += " dict" + std::to_string(operation) + "(" + kit::Describe(key) + "," +
               kit::Describe(value) + ")";
  IVarDataDictionary* m = DictionaryOf(t.mixed);
  IVarDataDictionary* l = DictionaryOf(t.model);
  IVarDataDictionary* o = DictionaryOf(t.other);
  if (m != nullptr && l != nullptr && o != nullptr) {
    const Triple keys = Make(key);
    const Triple values = Make(value);
    MIXED_CHECK(m->HasKey(keys.mixed) == l->HasKey(keys.model));
    MIXED_CHECK(m->HasKey(keys.model) == l->HasKey(keys.model));
    switch (operation) {
      case 0:
        m->Set(keys.mixed, values.mixed);
        l->Set(keys.model, values.model);
        o->Set(keys.other, values.other);
        break;
      case 1:
        m->GetOrAdd(keys.mixed) = values.mixed;
        l->GetOrAdd(keys.model) = values.model;
        o->GetOrAdd(keys.other) = values.other;
        break;
      default:
        m->Remove(keys.mixed);
        l->Remove(keys.model);
        o->Remove(keys.other);
        break;
    }
    MIXED_CHECK(m->HasKey(keys.model) == l->HasKey(keys.model));
    if (l->HasKey(keys.model)) {
      CheckSameContents(m->Get(keys.model), l->Get(keys.model), o->Get(keys.other));
    }
    CheckSameContents(t.mixed, t.model, t.other);
  }
  if (m != nullptr) m->Release();
  if (l != nullptr) l->Release();
  if (o != nullptr) o->Release();
}

void Run(fuzz::Input& in) {
  std::vector<Triple> values;
  g_void = (in.Byte() & 1) != 0;
  g_context = g_void ? "with Void, values:" : "values:";
  for (int i = 0; i < kValues; ++i) {
    const Shape shape = Generate(in, false);
    g_context += ' ';
    g_context += kit::Describe(shape);
    values.push_back(Make(shape));
  }
  g_context += "; steps:";
  CheckAll(values);
  for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
    Triple& t = values[in.Below(kValues)];
    switch (in.Below(5)) {
      case 0:
        g_context += " elements";
        CheckElements(t);
        break;
      case 1:
      case 2:
        Store(in, t);
        break;
      case 3: {
        const VarDataType target = kTargets[in.Below(std::size(kTargets))];
        g_context += " to" + std::to_string(TagNumber(target));
        Triple changed = t;
        changed.mixed.ChangeType(target);
        changed.model.ChangeType(target);
        changed.other.ChangeType(target);
        CheckSameContents(changed.mixed, changed.model, changed.other);
        CheckReadings(changed);
        CheckSameContents(t.mixed, t.model, t.other);
        break;
      }
      default:
        ChangeDictionary(in, t);
        break;
    }
  }
  CheckAll(values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const long kit_before = kit::LiveObjects();
  {
    const fuzz::LiveGutsCheck live;
    fuzz::Input in(data, size);
    Run(in);
  }
  MIXED_CHECK(kit::LiveObjects() == kit_before);
  return 0;
}
