// The value core against a model: a program of operations runs on VarData
// values and on plain models of them (sequences as std::vector, so that a
// copy is a copy); the values a step used agree with their models after it,
// every value every four steps and at the end; when the program ends every
// guts object is gone.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/reading_model.h"
#include "qvdynamic.h"
#include "tests/test_support.h"

namespace {

using Wide = WideString;

constexpr std::uint16_t kEmpty = TagNumber(VarDataType::Empty);
constexpr std::uint16_t kBool = TagNumber(VarDataType::Bool);
constexpr std::uint16_t kDouble = TagNumber(VarDataType::Double);
constexpr std::uint16_t kUInt64 = TagNumber(VarDataType::UInt64);
constexpr std::uint16_t kAnsi = TagNumber(VarDataType::Ansi);
constexpr std::uint16_t kUnicode = TagNumber(VarDataType::Unicode);
constexpr std::uint16_t kDictionary = TagNumber(VarDataType::Dictionary);
constexpr std::uint16_t kSequence = TagNumber(VarDataType::Sequence);

// A value as plain data. Strings are ASCII, so that conversions do not
// depend on the locale; a dictionary is always a new, empty one.
struct Model {
  std::uint16_t tag = kEmpty;
  bool flag = false;
  double number = 0.0;
  std::uint64_t integer = 0;
  std::string ansi;
  Wide unicode;
  bool null_guts = false;  // a sequence tag with a null pointer
  std::vector<Model> items;
  // Which sequence object a sequence with guts is (copies share it), so that
  // one object is known to equal itself without a walk, NaNs and all.
  std::uint64_t object = 0;
};

std::uint64_t g_objects = 0;

constexpr std::size_t kSlots = 6;
// Models grow by copying; programs that would build more nodes skip the step.
constexpr std::size_t kMaxNodes = 400;

std::size_t Nodes(const Model& m) {
  std::size_t n = 1;
  for (const Model& item : m.items) n += Nodes(item);
  return n;
}

bool HasSequenceGuts(const Model& m) { return m.tag == kSequence && !m.null_guts; }

bool NullGuts(const Model& m) {
  if ((m.tag & GutsFlag) == 0) return false;
  if (m.tag == kAnsi) return m.ansi.empty();
  if (m.tag == kUnicode) return m.unicode.empty();
  if (m.tag == kDictionary) return false;
  if (m.tag == kSequence) return m.null_guts;
  return true;  // cleared to a tag the model knows no contents of
}

Model Cleared(std::uint16_t tag) {
  Model m;
  m.tag = tag;
  m.null_guts = tag == kSequence;
  return m;
}

std::string RenderGeneral(double d) {
  char text[kNumberTextSize];
  text[0] = '\0';
  RenderDouble(d, 0, text, sizeof text);
  return text;
}

std::string Narrow(const Wide& w) {
  std::string s;
  for (qvd_wchar c : w) s.push_back(static_cast<char>(c));
  return s;
}

bool ModelBool(const Model& m) {
  switch (m.tag) {
    case kBool: return m.flag;
    case kDouble: return !(m.number == 0.0 || std::isnan(m.number));
    case kUInt64: return m.integer != 0;
    case kAnsi: return fuzz::TruthReading(m.ansi);
    case kUnicode: return fuzz::TruthReading(fuzz::AsciiOf(m.unicode));
    case kSequence: return HasSequenceGuts(m) && !m.items.empty() && ModelBool(m.items[0]);
    default: return false;  // an empty dictionary, and every other tag
  }
}

double ModelDouble(const Model& m) {
  switch (m.tag) {
    case kBool: return m.flag ? 1.0 : 0.0;
    case kDouble: return m.number;
    case kUInt64: {
      // The 53 most significant bits, truncated, as nanoseconds in days.
      std::uint64_t n = m.integer;
      while (n >= (std::uint64_t{1} << 53)) n >>= 1;
      int dropped = 0;
      for (std::uint64_t rest = m.integer; rest >= (std::uint64_t{1} << 53); rest >>= 1) ++dropped;
      return std::ldexp(static_cast<double>(n), dropped) / 86400000000000.0;
    }
    case kAnsi: return fuzz::NumberReading(m.ansi);
    case kUnicode: return fuzz::NumberReading(fuzz::AsciiOf(m.unicode));
    case kSequence: return HasSequenceGuts(m) && !m.items.empty() ? ModelDouble(m.items[0]) : 0.0;
    default: return 0.0;
  }
}

std::uint32_t ModelSize(const Model& m) {
  if (NullGuts(m)) return 0;
  switch (m.tag) {
    case kAnsi: return static_cast<std::uint32_t>(m.ansi.size());
    case kUnicode: return static_cast<std::uint32_t>(m.unicode.size());
    case kSequence: return static_cast<std::uint32_t>(m.items.size());
    default: return 0;
  }
}

template <class Text>
int CompareNoCase(const Text& a, const Text& b) {
  auto fold = [](std::int32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (std::size_t i = 0;; ++i) {
    const std::int32_t fa = i < a.size() ? fold(static_cast<std::int32_t>(a[i])) : 0;
    const std::int32_t fb = i < b.size() ? fold(static_cast<std::int32_t>(b[i])) : 0;
    if (fa != fb || fa == 0) return fuzz::Sign(fa - fb);
  }
}

int ModelCompare(const Model& a, const Model& b) {
  if (a.tag != b.tag) return a.tag < b.tag ? -1 : 1;
  switch (a.tag) {
    case kBool: return fuzz::Sign(int{a.flag} - int{b.flag});
    case kDouble: {
      const double d = a.number - b.number;
      return d > 0.0 ? 1 : (d == 0.0 ? 0 : -1);
    }
    case kUInt64: return a.integer < b.integer ? -1 : (a.integer == b.integer ? 0 : 1);
    default: break;
  }
  if ((a.tag & GutsFlag) == 0) return 0;
  const bool a_null = NullGuts(a);
  const bool b_null = NullGuts(b);
  if (a_null || b_null) return a_null == b_null ? 0 : (a_null ? -1 : 1);
  switch (a.tag) {
    case kAnsi: return CompareNoCase(a.ansi, b.ansi);
    case kUnicode: return CompareNoCase(a.unicode, b.unicode);
    case kSequence: {
      if (a.object == b.object) return 0;
      const std::size_t k = std::min(a.items.size(), b.items.size());
      for (std::size_t i = 0; i < k; ++i) {
        const int c = ModelCompare(a.items[i], b.items[i]);
        if (c != 0) return c;
      }
      for (std::size_t i = k; i < b.items.size(); ++i) {
        if (b.items[i].tag != kEmpty) return -1;
      }
      for (std::size_t i = k; i < a.items.size(); ++i) {
        if (a.items[i].tag != kEmpty) return 1;
      }
      return 0;
    }
    default: return 0;  // two empty dictionaries
  }
}

Model ModelElement(const Model& m, std::uint32_t index) {
  if (!HasSequenceGuts(m) || index >= m.items.size()) return Model();
  return m.items[index];
}

// False when the store cannot be made (nothing is stored at the last index).
bool ModelSetAt(Model& sequence, std::uint32_t index, Model value) {
  if (index >= sequence.items.size()) {
    if (value.tag == kEmpty) return true;
    if (index == 0xFFFFFFFFu) return false;
    sequence.items.resize(std::size_t{index} + 1);
  }
  sequence.items[index] = std::move(value);
  return true;
}

// A store is all or nothing: one that cannot be made leaves the value as it
// was, also when it would have turned the value into a sequence.
bool ModelSetElement(Model& m, std::uint32_t index, Model value) {
  Model stored = m;
  if (!HasSequenceGuts(stored)) {
    Model former = std::move(stored);
    stored = Model();
    stored.tag = kSequence;
    ModelSetAt(stored, 0, std::move(former));
  }
  if (!ModelSetAt(stored, index, std::move(value))) return false;
  // A changed sequence is another object: a shared one was cloned, and one
  // written in place had no other holder.
  stored.object = ++g_objects;
  m = std::move(stored);
  return true;
}

void ModelSetElement(Model& m, std::uint32_t row, std::uint32_t column, Model value) {
  Model local_row = ModelElement(m, row);
  if (ModelCompare(ModelElement(local_row, column), value) == 0) return;
  if (!ModelSetElement(local_row, column, std::move(value))) return;
  ModelSetElement(m, row, std::move(local_row));
}

Model AnsiModel(std::string text) {
  Model m;
  m.tag = kAnsi;
  m.ansi = std::move(text);
  return m;
}

Model UnicodeModel(Wide text) {
  Model m;
  m.tag = kUnicode;
  m.unicode = std::move(text);
  return m;
}

void ModelChangeType(Model& m, std::uint16_t target) {
  if (m.tag == target) return;
  Model result;
  switch (target) {
    case kBool:
      result.tag = kBool;
      result.flag = ModelBool(m);
      break;
    case kDouble:
      result.tag = kDouble;
      result.number = ModelDouble(m);
      break;
    case kAnsi:
      switch (m.tag) {
        case kUnicode: result = AnsiModel(Narrow(m.unicode)); break;
        case kBool: result = AnsiModel(m.flag ? "on" : "off"); break;
        case kDouble: result = AnsiModel(RenderGeneral(m.number)); break;
        case kDictionary: result = AnsiModel("{}"); break;
        default: result = AnsiModel(""); break;
      }
      break;
    case kUnicode:
      switch (m.tag) {
        case kAnsi: result = UnicodeModel(Widen(m.ansi)); break;
        case kBool: result = UnicodeModel(Widen(m.flag ? "on" : "off")); break;
        case kDouble: result = UnicodeModel(Widen(RenderGeneral(m.number))); break;
        case kDictionary: result = UnicodeModel(Widen("{}")); break;
        default: result = UnicodeModel(Wide()); break;
      }
      break;
    case kDictionary:
      result.tag = kDictionary;
      break;
    default:
      result = Cleared(target);
      break;
  }
  m = std::move(result);
}

bool SameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Whether the value shows exactly what the model holds.
void CheckAgrees(const VarData& v, const Model& m) {
  FUZZ_CHECK(TagNumber(v.Type()) == m.tag);
  FUZZ_CHECK(v.Size() == ModelSize(m));
  if ((m.tag & GutsFlag) != 0) FUZZ_CHECK((v.Guts() == nullptr) == NullGuts(m));
  FUZZ_CHECK(v.ToBool() == ModelBool(m));
  FUZZ_CHECK(SameDouble(v.ToDouble(), ModelDouble(m)));
  switch (m.tag) {
    case kAnsi: {
      const char* text = nullptr;
      FUZZ_CHECK(v.GetText(&text));
      FUZZ_CHECK(text == m.ansi);
      break;
    }
    case kUnicode: {
      const qvd_wchar* text = nullptr;
      FUZZ_CHECK(v.GetText(&text));
      FUZZ_CHECK(text == m.unicode);
      break;
    }
    case kUInt64:
      FUZZ_CHECK(v.Compare(VarData(m.integer)) == 0);
      break;
    case kSequence:
      for (std::uint32_t i = 0; i < m.items.size(); ++i) CheckAgrees(v.GetElement(i), m.items[i]);
      FUZZ_CHECK(v.GetElement(static_cast<std::uint32_t>(m.items.size())).Type() ==
                 VarDataType::Empty);
      break;
    default:
      break;
  }
}

// An ASCII text without NULs.
std::string AsciiText(fuzz::Input& input) {
  std::string text = input.Text(12);
  for (char& c : text) {
    c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
    if (c == '\0') c = ' ';
  }
  return text;
}

// A value and its model made from the input.
std::pair<VarData, Model> Construct(fuzz::Input& input) {
  Model m;
  switch (input.Below(7)) {
    case 0:
      return {VarData(), m};
    case 1:
      m.tag = kBool;
      m.flag = (input.Byte() & 1) != 0;
      return {VarData(m.flag), m};
    case 2: {
      m.tag = kDouble;
      // Small integers and halves often, so that values meet; any bits too.
      const std::uint8_t kind = input.Byte();
      m.number = (kind & 1) != 0 ? input.Double() : (static_cast<int>(kind) - 128) / 4.0;
      return {VarData(m.number), m};
    }
    case 3:
      m.tag = kUInt64;
      m.integer = (input.Byte() & 1) != 0 ? input.U64() : input.Byte();
      return {VarData(m.integer), m};
    case 4: {
      m = AnsiModel(AsciiText(input));
      return {VarData(m.ansi.c_str()), m};
    }
    case 5: {
      m = UnicodeModel(Widen(AsciiText(input)));
      return {VarData(m.unicode.c_str()), m};
    }
    default: {
      m.tag = kDictionary;
      return {VarData::NewDictionary(), m};
    }
  }
}

std::uint32_t Index(fuzz::Input& input) {
  const std::uint8_t b = input.Byte();
  return b == 0xFF ? 0xFFFFFFFFu : b % 12;
}

std::uint16_t Target(fuzz::Input& input) {
  static constexpr std::uint16_t kTargets[] = {
      TagNumber(VarDataType::Void), kEmpty, kBool, kDouble, kUInt64, kAnsi, kUnicode,
      kDictionary, kSequence, TagNumber(VarDataType::Reserved8),
      TagNumber(VarDataType::Reserved11), TagNumber(VarDataType::Raw),
      TagNumber(VarDataType::Cell)};
  const std::uint8_t b = input.Byte();
  if (b < 0xF0) return kTargets[b % (sizeof kTargets / sizeof kTargets[0])];
  return input.U16();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::LiveGutsCheck live;
  fuzz::Input input(data, size);
  VarData values[kSlots];
  Model models[kSlots];
  for (int step = 0; step < 200 && !input.Empty(); ++step) {
    const std::uint8_t op = input.Byte();
    const std::size_t i = input.Below(kSlots);
    const std::size_t j = input.Below(kSlots);
    switch (op % 12) {
      case 0: {
        auto made = Construct(input);
        values[i] = std::move(made.first);
        models[i] = std::move(made.second);
        break;
      }
      case 1:  // copy construction, then a move into the slot
        values[i] = VarData(values[j]);
        models[i] = models[j];
        break;
      case 2:
        values[i] = values[j];
        models[i] = models[j];
        break;
      case 3:
        values[i].Clear();
        models[i] = Model();
        break;
      case 4: {
        const std::uint32_t index = Index(input);
        if (Nodes(models[i]) + Nodes(models[j]) > kMaxNodes) break;
        values[i].SetElement(index, values[j]);
        ModelSetElement(models[i], index, models[j]);
        break;
      }
      case 5: {
        const std::uint32_t index = Index(input);
        values[j] = values[i].GetElement(index);
        models[j] = ModelElement(models[i], index);
        break;
      }
      case 6: {
        const std::uint32_t row = Index(input);
        const std::uint32_t column = Index(input);
        if (Nodes(models[i]) + Nodes(models[j]) > kMaxNodes) break;
        values[i].SetElement(row, column, values[j]);
        ModelSetElement(models[i], row, column, models[j]);
        break;
      }
      case 7: {
        const std::uint32_t row = Index(input);
        const std::uint32_t column = Index(input);
        values[j] = values[i].GetElement(row, column);
        models[j] = ModelElement(ModelElement(models[i], row), column);
        break;
      }
      case 8: {
        const std::uint16_t target = Target(input);
        values[i].ChangeType(static_cast<VarDataType>(target));
        ModelChangeType(models[i], target);
        break;
      }
      case 9:
        FUZZ_CHECK(fuzz::Sign(values[i].Compare(values[j])) == ModelCompare(models[i], models[j]));
        break;
      case 10: {
        // A value moved out and back in stays what it was.
        VarData taken(std::move(values[i]));
        FUZZ_CHECK(values[i].Type() == VarDataType::Empty);
        values[i] = std::move(taken);
        break;
      }
      default:
        // Self-assignment and storing a value into itself.
        {
          const VarData& alias = values[i];
          values[i] = alias;
        }
        if (Nodes(models[i]) * 2 > kMaxNodes) break;
        values[i].SetElement(1, values[i]);
        ModelSetElement(models[i], 1, Model(models[i]));
        break;
    }
    // The values just used after every step; every value, those that share
    // guts with them included, every few steps and at the end.
    CheckAgrees(values[i], models[i]);
    CheckAgrees(values[j], models[j]);
    if (step % 4 == 3) {
      for (std::size_t k = 0; k < kSlots; ++k) CheckAgrees(values[k], models[k]);
    }
  }
  for (std::size_t k = 0; k < kSlots; ++k) CheckAgrees(values[k], models[k]);
  return 0;
}
