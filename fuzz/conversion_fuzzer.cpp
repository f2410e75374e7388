// Conversions, derived strings and dictionary invariants, in a UTF-8 locale.
//
// A program of steps over values of every kind (scalars with NaN, infinities
// and -0.0, 8-bit texts with non-ASCII and malformed bytes, 16-bit texts with
// lone surrogates, sequences, dictionaries, raw blocks, cells, nested):
//  - ChangeType to any 16-bit tag, checked against a model of the value, in
//    chains, with a copy that shares the guts and must not change;
//  - the IAnsiGuts derived strings and comparisons against std::string;
//  - a dictionary with keys of mixed kinds (NaNs deep inside cells,
//    sequences and dictionaries among them): GetCount equals the entries an
//    iteration visits both ways, every visited key is found, a key is found
//    right after its Set and gone right after its Remove.
// Every guts object is gone when the program ends.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/reading_model.h"
#include "qvdynamic.h"

namespace {

using Wide = std::basic_string<qvd_wchar>;

constexpr std::uint16_t kVoid = TagNumber(VarDataType::Void);
constexpr std::uint16_t kEmpty = TagNumber(VarDataType::Empty);
constexpr std::uint16_t kBool = TagNumber(VarDataType::Bool);
constexpr std::uint16_t kDouble = TagNumber(VarDataType::Double);
constexpr std::uint16_t kUInt64 = TagNumber(VarDataType::UInt64);
constexpr std::uint16_t kAnsi = TagNumber(VarDataType::Ansi);
constexpr std::uint16_t kUnicode = TagNumber(VarDataType::Unicode);
constexpr std::uint16_t kDictionary = TagNumber(VarDataType::Dictionary);
constexpr std::uint16_t kSequence = TagNumber(VarDataType::Sequence);
constexpr std::uint16_t kRaw = TagNumber(VarDataType::Raw);
constexpr std::uint16_t kCell = TagNumber(VarDataType::Cell);

// ---- The locale ----------------------------------------------------------------

// Whether a UTF-8 locale is in force, so that the text conversions have a
// known result for well-formed texts.
bool g_utf8 = false;

// Sets the first UTF-8 locale the C runtime offers, once per process, and
// checks that it converts as UTF-8.
void SetUtf8Locale() {
  static const bool done = [] {
    static const char* const kNames[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8",
                                         ".UTF-8", ".utf8"};
    for (const char* name : kNames) {
      if (std::setlocale(LC_ALL, name) == nullptr) continue;
      wchar_t wide[4] = {};
      if (std::mbstowcs(wide, "\xC3\xA9", 4) == 1 && wide[0] == 0xE9) {
        g_utf8 = true;
        break;
      }
    }
    if (!g_utf8) std::setlocale(LC_ALL, "C");
    return true;
  }();
  (void)done;
}

// ---- Text models ---------------------------------------------------------------

// What converting a text gives: a known text, or (for inputs whose reading
// the C runtime defines for itself) nothing known.
struct Converted {
  bool known = true;
  std::string narrow;
  Wide wide;
};

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}
bool IsAscii(const Wide& w) {
  return std::all_of(w.begin(), w.end(), [](qvd_wchar c) { return c < 0x80; });
}

// 16-bit text to UTF-8; a lone or reversed surrogate makes the whole text
// unconvertible: the empty string.
Converted NarrowModel(const Wide& w) {
  Converted result;
  if (IsAscii(w)) {
    for (qvd_wchar c : w) result.narrow.push_back(static_cast<char>(c));
    return result;
  }
  if (!g_utf8) {
    result.known = false;
    return result;
  }
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDBFF) {
      const std::uint32_t low = i + 1 < w.size() ? static_cast<std::uint16_t>(w[i + 1]) : 0;
      if (low < 0xDC00 || low > 0xDFFF) {
#if defined(_WIN32)
        result.known = false;  // the runtime's own choice
#endif
        return result;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
#if defined(_WIN32)
      result.known = false;
#endif
      return result;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  result.narrow = std::move(out);
  return result;
}

// UTF-8 to 16-bit text, strictly (no overlong forms, no encoded surrogates);
// a malformed text gives the empty string. Lead bytes of code points past
// U+10FFFF are read by some C runtimes as characters of their own: their
// result is not known.
Converted WidenModel(const std::string& s) {
  Converted result;
  if (IsAscii(s)) {
    for (char c : s) result.wide.push_back(static_cast<qvd_wchar>(c));
    return result;
  }
  if (!g_utf8) {
    result.known = false;
    return result;
  }
  Wide out;
  const auto byte = [&s](std::size_t i) -> std::uint32_t {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
  };
  for (std::size_t i = 0; i < s.size();) {
    const std::uint32_t b0 = byte(i);
    std::uint32_t c = 0;
    std::size_t n = 0;
    std::uint32_t low = 0x80, high = 0xBF;  // the second byte's range
    if (b0 < 0x80) {
      c = b0;
      n = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      c = b0 & 0x1F;
      n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      c = b0 & 0x0F;
      n = 3;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      c = b0 & 0x07;
      n = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4 && byte(i + 1) >= 0x90 && byte(i + 1) <= 0xBF) {
        result.known = false;  // past U+10FFFF
        return result;
      }
      if (b0 == 0xF4) high = 0x8F;
    } else if (b0 >= 0xF5) {
      result.known = false;
      return result;
    } else {
      return result;  // a continuation byte, or an overlong lead C0 or C1
    }
    for (std::size_t k = 1; k < n; ++k) {
      const std::uint32_t b = byte(i + k);
      const std::uint32_t lo = k == 1 ? low : 0x80;
      const std::uint32_t hi = k == 1 ? high : 0xBF;
      if (b < lo || b > hi) return result;
      c = (c << 6) | (b & 0x3F);
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<qvd_wchar>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<qvd_wchar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<qvd_wchar>(c));
    }
    i += n;
  }
  result.wide = std::move(out);
  return result;
}

std::string Rendered(double d) {
  char text[kNumberTextSize];
  text[0] = '\0';
  RenderDouble(d, 0, text, sizeof text);
  return text;
}

// ---- Values and their models ---------------------------------------------------

// A value as plain data. `tag` is the value's tag; the fields that tag uses
// hold its contents.
struct Node {
  std::uint16_t tag = kEmpty;
  bool null_guts = false;  // a guts tag without contents
  bool flag = false;
  double number = 0.0;
  std::uint64_t integer = 0;
  std::string ansi;        // Ansi; the bytes of a raw block
  Wide unicode;            // Unicode
  std::vector<Node> items; // sequence elements; the cell's value; dictionary key, value, ...
  std::uint16_t first = 0, second = 0;  // a cell's numbers
  std::uint32_t count = 0;              // a dictionary's entries, as it counts them
};

bool HasGutsTag(std::uint16_t tag) { return (tag & GutsFlag) != 0; }

// The readings of a text: fuzz/reading_model.h.
bool TextBool(const std::string& text) { return fuzz::TruthReading(text); }
double TextDouble(const std::string& text) { return fuzz::NumberReading(text); }
bool TextBool(const Wide& text) { return fuzz::TruthReading(fuzz::AsciiOf(text)); }
double TextDouble(const Wide& text) { return fuzz::NumberReading(fuzz::AsciiOf(text)); }

double NanosecondsInDays(std::uint64_t n) {
  int dropped = 0;
  while ((n >> dropped) >= (std::uint64_t{1} << 53)) ++dropped;
  return std::ldexp(static_cast<double>(n >> dropped), dropped) / 86400000000000.0;
}

bool ModelBool(const Node& m) {
  if (HasGutsTag(m.tag) && m.null_guts) return false;
  switch (m.tag) {
    case kBool: return m.flag;
    case kDouble: return !(m.number == 0.0 || std::isnan(m.number));
    case kUInt64: return m.integer != 0;
    case kAnsi: return TextBool(m.ansi);
    case kUnicode: return TextBool(m.unicode);
    case kSequence: return !m.items.empty() && ModelBool(m.items[0]);
    case kDictionary: return m.count != 0;
    case kRaw: return true;
    case kCell: return ModelBool(m.items[0]);
    default: return false;
  }
}

double ModelDouble(const Node& m) {
  if (HasGutsTag(m.tag) && m.null_guts) return 0.0;
  switch (m.tag) {
    case kBool: return m.flag ? 1.0 : 0.0;
    case kDouble: return m.number;
    case kUInt64: return NanosecondsInDays(m.integer);
    case kAnsi: return TextDouble(m.ansi);
    case kUnicode: return TextDouble(m.unicode);
    case kSequence: return m.items.empty() ? 0.0 : ModelDouble(m.items[0]);
    case kDictionary: return static_cast<double>(m.count);
    case kCell: return ModelDouble(m.items[0]);
    default: return 0.0;  // raw blocks too
  }
}

bool SameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

IVarDataDictionary* DictionaryOf(const VarData& v) {
  IVarDataGuts* guts = v.Guts();
  if (guts == nullptr) return nullptr;
  IVarDataDictionary* d = nullptr;
  FUZZ_CHECK(guts->QueryInterface(IID_IVarDataDictionary, reinterpret_cast<void**>(&d)) == S_OK);
  d->Release();  // the value keeps its own reference
  return d;
}

// The entries an iteration visits, forwards; backwards from the end it must
// visit as many, and (with `lookups`) every visited key must be found again.
std::uint32_t CheckedCount(IVarDataDictionary* d, bool lookups = true) {
  IVarDataIterator* it = d->Begin();
  IVarDataIterator* end = d->End();
  FUZZ_CHECK(it != nullptr && end != nullptr);
  std::uint32_t forwards = 0;
  for (; !it->Equals(end) && forwards <= d->GetCount(); it->Next()) {
    ++forwards;
    if (!lookups) continue;
    const VarData& key = it->Key();
    FUZZ_CHECK(d->HasKey(key));
    FUZZ_CHECK(&d->Get(key) == &it->ConstValue());
  }
  std::uint32_t backwards = 0;
  IVarDataIterator* first = d->Begin();
  FUZZ_CHECK(first != nullptr);
  if (forwards != 0) {
    do {
      it->Prev();
      ++backwards;
    } while (!it->Equals(first) && backwards <= forwards);
  }
  first->Destroy();
  it->Destroy();
  end->Destroy();
  FUZZ_CHECK(forwards == d->GetCount());
  FUZZ_CHECK(backwards == forwards);
  return forwards;
}

VarData Build(Node& m) {
  if (HasGutsTag(m.tag) && m.null_guts) return VarData::Adopt(static_cast<VarDataType>(m.tag), nullptr);
  switch (m.tag) {
    case kBool: return VarData(m.flag);
    case kDouble: return VarData(m.number);
    case kUInt64: return VarData(m.integer);
    case kAnsi: return VarData(m.ansi.c_str());
    case kUnicode: return VarData(m.unicode.c_str());
    case kSequence: {
      IVarDataSequence* s = NewVectorGuts();
      FUZZ_CHECK(s != nullptr);
      VarData v = VarData::Adopt(VarDataType::Sequence, s);
      for (std::uint32_t i = 0; i < m.items.size(); ++i) s->SetAt(i, Build(m.items[i]));
      return v;
    }
    case kDictionary: {
      VarData v = VarData::NewDictionary();
      IVarDataDictionary* d = DictionaryOf(v);
      FUZZ_CHECK(d != nullptr);
      for (std::size_t i = 0; i + 1 < m.items.size(); i += 2) {
        const VarData key = Build(m.items[i]);
        d->Set(key, Build(m.items[i + 1]));
        FUZZ_CHECK(d->HasKey(key));
      }
      m.count = CheckedCount(d);
      return v;
    }
    case kRaw: {
      IVarDataRaw* raw = NewRawGuts(m.ansi.data(), static_cast<std::uint32_t>(m.ansi.size()));
      FUZZ_CHECK(raw != nullptr);
      return VarData::Adopt(VarDataType::Raw, raw);
    }
    case kCell: {
      IVarDataCell* cell = NewCellGuts(m.first, m.second, Build(m.items[0]));
      FUZZ_CHECK(cell != nullptr);
      return VarData::Adopt(VarDataType::Cell, cell);
    }
    default:
      return VarData::Adopt(static_cast<VarDataType>(m.tag), nullptr);
  }
}

// The value shows what its model holds. The readings, which walk down to the
// first leaf, are checked on the top two levels and on the leaves, so that a
// deep chain takes time linear in its depth.
void CheckAgrees(const VarData& v, const Node& m, std::uint32_t depth = 0) {
  FUZZ_CHECK(TagNumber(v.Type()) == m.tag);
  if (HasGutsTag(m.tag)) FUZZ_CHECK((v.Guts() == nullptr) == m.null_guts);
  if (depth < 2 || (m.tag != kSequence && m.tag != kCell)) {
    FUZZ_CHECK(v.ToBool() == ModelBool(m));
    FUZZ_CHECK(SameDouble(v.ToDouble(), ModelDouble(m)));
  }
  if (HasGutsTag(m.tag) && m.null_guts) {
    FUZZ_CHECK(v.Size() == 0);
    return;
  }
  switch (m.tag) {
    case kAnsi: {
      const char* text = nullptr;
      FUZZ_CHECK(v.GetText(&text) && text == m.ansi);
      FUZZ_CHECK(v.Size() == m.ansi.size());
      break;
    }
    case kUnicode: {
      const qvd_wchar* text = nullptr;
      FUZZ_CHECK(v.GetText(&text) && text == m.unicode);
      FUZZ_CHECK(v.Size() == m.unicode.size());
      break;
    }
    case kSequence:
      FUZZ_CHECK(v.Size() == m.items.size());
      for (std::uint32_t i = 0; i < m.items.size(); ++i) CheckAgrees(v.GetElement(i), m.items[i], depth + 1);
      break;
    case kDictionary:
      FUZZ_CHECK(v.Size() == m.count);
      FUZZ_CHECK(CheckedCount(DictionaryOf(v)) == m.count);
      break;
    case kRaw: {
      IVarDataRaw* raw = nullptr;
      FUZZ_CHECK(v.Guts()->QueryInterface(IID_IVarDataRaw, reinterpret_cast<void**>(&raw)) == S_OK);
      const std::uint8_t* data = nullptr;
      std::uint32_t length = 0;
      FUZZ_CHECK(raw->GetData(&data, &length) && data != nullptr);
      FUZZ_CHECK(std::string(reinterpret_cast<const char*>(data), length) == m.ansi);
      raw->Release();
      break;
    }
    case kCell: {
      IVarDataCell* cell = nullptr;
      FUZZ_CHECK(v.Guts()->QueryInterface(IID_IVarDataCell, reinterpret_cast<void**>(&cell)) == S_OK);
      std::uint16_t first = 0, second = 0;
      VarData held(2.5);
      cell->GetContents(&first, &second, &held);
      cell->Release();
      FUZZ_CHECK(first == m.first && second == m.second);
      CheckAgrees(held, m.items[0], depth + 1);
      break;
    }
    default:
      break;
  }
}

// ---- Making models from the input ------------------------------------------------

double SpecialDouble(fuzz::Input& input) {
  static const double kSpecial[] = {0.0, -0.0, 1.0, -1.5, 0.5, 1e300, 5e-324, INFINITY,
                                    -INFINITY, NAN, -NAN, 37256.75, 2.5, 1e15, -1e-7, 123456789.0};
  const std::uint8_t b = input.Byte();
  if (b < 0xC0) return kSpecial[b % (sizeof kSpecial / sizeof kSpecial[0])];
  if (b < 0xF0) return (b - 0xD8) / 4.0;
  return input.Double();
}

// 8-bit texts: readable words, numbers and dates, UTF-8 of characters from
// every plane, and malformed bytes.
std::string AnsiText(fuzz::Input& input) {
  static const char* const kPieces[] = {
      "on", "OFF", "Yes", "nil", "2.5", " 42 ", "1e3", "0x1F", "-0", "12/31/2001", "1:30",
      "2001-12-31 18:00", "abc", "hello wORLD-foo", "3rd place", "_", " ", "\xC3\xA9",
      "\xC3\x89t\xC3\xA9", "\xE2\x82\xAC", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
      "\xC0\x80", "\xED\xA0\x80", "\xE0\x80\xAF", "\x80", "\xC3", "\xF0\x9F\x98", "\xFF",
      "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xE4\xB8\xAD\xE6\x96\x87", "\xCE\xA9"};
  std::string text;
  const std::uint32_t pieces = input.Below(5);
  for (std::uint32_t i = 0; i < pieces; ++i) {
    const std::uint8_t b = input.Byte();
    if (b < 0xC0) {
      const char* piece = kPieces[b % (sizeof kPieces / sizeof kPieces[0])];
      // Appended as a range: GCC 12 warns falsely (-Wrestrict) about += here.
      text.insert(text.end(), piece, piece + std::strlen(piece));
    } else {
      const unsigned char c = input.Byte();
      text.push_back(static_cast<char>(c == 0 ? 'x' : c));
    }
  }
  return text;
}

// 16-bit texts: ASCII, characters of the BMP, surrogate pairs, and lone or
// reversed surrogates.
Wide UnicodeText(fuzz::Input& input) {
  static const qvd_wchar kChars[] = {'a', 'B', 'z', ' ', '1', '.', 'o', 'n', 0xE9, 0xC9, 0x130,
                                     0x3A9, 0x20AC, 0x4E2D, 0xFFFD, 0xFFFF, 0xFEFF, 0xD800,
                                     0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00, 0x80, 0xFF, 0x7F};
  Wide text;
  const std::uint32_t length = input.Below(9);
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint8_t b = input.Byte();
    if (b < 0xE0) {
      text.push_back(kChars[b % (sizeof kChars / sizeof kChars[0])]);
    } else if (b < 0xF0) {
      // A well-formed pair for a character beyond the BMP.
      const std::uint32_t c = 0x10000 + (input.U32() % 0x100000);
      text.push_back(static_cast<qvd_wchar>(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<qvd_wchar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      const std::uint16_t c = input.U16();
      text.push_back(static_cast<qvd_wchar>(c == 0 ? 0xD800 : c));
    }
  }
  return text;
}

std::uint16_t AnyTag(fuzz::Input& input) {
  static constexpr std::uint16_t kTags[] = {kVoid, kEmpty, kBool, kDouble, kUInt64, kAnsi, kUnicode,
                                            kDictionary, kSequence, TagNumber(VarDataType::Reserved8),
                                            TagNumber(VarDataType::Reserved11), kRaw, kCell,
                                            0x1000, 0x2007, 0xFFFF, 0x1FFF, 5, 6, 7};
  const std::uint8_t b = input.Byte();
  if (b < 0xC0) return kTags[b % (sizeof kTags / sizeof kTags[0])];
  return input.U16();
}

// A value with contents of no kind the library reads: its tag alone.
Node TagOnly(std::uint16_t tag) {
  Node m;
  m.tag = tag;
  m.null_guts = HasGutsTag(tag);
  return m;
}

constexpr int kMaxDepth = 4;

Node MakeNode(fuzz::Input& input, int depth) {
  Node m;
  const std::uint32_t kinds = depth < kMaxDepth ? 12 : 8;
  switch (input.Below(kinds)) {
    case 0:
      return TagOnly(AnyTag(input));
    case 1:
      m.tag = kBool;
      m.flag = (input.Byte() & 1) != 0;
      break;
    case 2:
      m.tag = kDouble;
      m.number = SpecialDouble(input);
      break;
    case 3: {
      m.tag = kUInt64;
      const std::uint8_t b = input.Byte();
      m.integer = b < 0x80 ? b : (b < 0xC0 ? 86400000000000ull * (b & 7) : input.U64());
      break;
    }
    case 4:
      m.tag = kAnsi;
      m.ansi = AnsiText(input);
      m.null_guts = m.ansi.empty();
      break;
    case 5:
      m.tag = kUnicode;
      m.unicode = UnicodeText(input);
      m.null_guts = m.unicode.empty();
      break;
    case 6:
      m.tag = kRaw;
      m.ansi = input.Text(8);
      break;
    case 7:
      m.tag = kDouble;
      m.number = NAN;
      break;
    case 8: {
      m.tag = kSequence;
      const std::uint32_t count = input.Below(4);
      for (std::uint32_t i = 0; i < count; ++i) m.items.push_back(MakeNode(input, depth + 1));
      // Storing Empty past the end stores nothing.
      while (!m.items.empty() && m.items.back().tag == kEmpty) m.items.pop_back();
      break;
    }
    case 9:
    case 10:
      m.tag = kCell;
      m.first = input.U16();
      m.second = input.U16();
      m.items.push_back(MakeNode(input, depth + 1));
      break;
    default: {
      m.tag = kDictionary;
      const std::uint32_t entries = input.Below(4);
      for (std::uint32_t i = 0; i < 2 * entries; ++i) m.items.push_back(MakeNode(input, depth + 1));
      break;
    }
  }
  return m;
}

// A chain of cells and one-element sequences around a leaf, up to 900 levels
// deep: within the depth that Compare and the readings follow in full.
Node DeepNode(fuzz::Input& input) {
  const std::uint8_t size = input.Byte();
  const std::uint32_t levels = size < 0xF0 ? 1 + size % 40 : 1 + input.U16() % 900;
  const std::uint8_t pattern = input.Byte();
  Node m = MakeNode(input, kMaxDepth);
  for (std::uint32_t level = 0; level < levels; ++level) {
    Node outer;
    if (((pattern >> (level % 8)) & 1) != 0) {
      outer.tag = kCell;
      outer.first = static_cast<std::uint16_t>(level);
    } else {
      outer.tag = kSequence;
      if (m.tag == kEmpty) {
        m.tag = kBool;  // a sequence holds its first element only when it is stored
      }
    }
    outer.items.push_back(std::move(m));
    m = std::move(outer);
  }
  return m;
}

// ---- ChangeType ----------------------------------------------------------------

Node AnsiNode(std::string text) {
  Node m;
  m.tag = kAnsi;
  m.null_guts = text.empty();
  m.ansi = std::move(text);
  return m;
}

Node UnicodeNode(Wide text) {
  Node m;
  m.tag = kUnicode;
  m.null_guts = text.empty();
  m.unicode = std::move(text);
  return m;
}

// The dictionary's text, read before the conversion.
Wide DictionaryText(const VarData& v) {
  IVarDataDictionary* d = DictionaryOf(v);
  if (d == nullptr) return Wide{'{', '}'};
  qvd_wchar* text = d->ToText();
  FUZZ_CHECK(text != nullptr);
  Wide result(text);
  qvd_free(text);
  return result;
}

// Converts `v` (whose model is `m`) to `target` and checks the result; `m`
// becomes the result's model.
void ConvertAndCheck(VarData& v, Node& m, std::uint16_t target) {
  const VarDataType type = static_cast<VarDataType>(target);
  if (m.tag == target) {
    IVarDataGuts* const before = v.Guts();
    v.ChangeType(type);
    FUZZ_CHECK(v.Guts() == before);
    CheckAgrees(v, m);
    return;
  }
  Node expected;
  Converted text;  // for the text targets
  switch (target) {
    case kBool:
      expected.tag = kBool;
      expected.flag = ModelBool(m);
      break;
    case kDouble:
      expected.tag = kDouble;
      expected.number = ModelDouble(m);
      break;
    case kAnsi:
      switch (m.tag) {
        case kUnicode: text = NarrowModel(m.null_guts ? Wide() : m.unicode); break;
        case kBool: text.narrow = m.flag ? "on" : "off"; break;
        case kDouble: text.narrow = Rendered(m.number); break;
        case kDictionary: text = NarrowModel(DictionaryText(v)); break;
        default: break;
      }
      expected = AnsiNode(text.narrow);
      break;
    case kUnicode:
      switch (m.tag) {
        case kAnsi: text = WidenModel(m.null_guts ? std::string() : m.ansi); break;
        case kBool: text.wide = m.flag ? Wide{'o', 'n'} : Wide{'o', 'f', 'f'}; break;
        case kDouble: text = WidenModel(Rendered(m.number)); break;
        case kDictionary: text.wide = DictionaryText(v); break;
        default: break;
      }
      expected = UnicodeNode(text.wide);
      break;
    case kDictionary:
      expected.tag = kDictionary;
      expected.count = 0;
      break;
    default:
      expected = TagOnly(target);
      break;
  }
  IVarDataGuts* const before = v.Guts();
  v.ChangeType(type);
  FUZZ_CHECK(TagNumber(v.Type()) == target);
  if (target == kDictionary) FUZZ_CHECK(v.Guts() != nullptr && v.Guts() != before);
  if (!text.known) {
    // The runtime's own reading: a text of the target's width, whatever it is.
    if (target == kAnsi) {
      const char* got = nullptr;
      FUZZ_CHECK(v.GetText(&got));
      expected = AnsiNode(got);
    } else {
      const qvd_wchar* got = nullptr;
      FUZZ_CHECK(v.GetText(&got));
      expected = UnicodeNode(got);
    }
  }
  CheckAgrees(v, expected);
  if ((target & GutsFlag) == 0 && target != kBool && target != kDouble) {
    FUZZ_CHECK(v.Compare(VarData::Adopt(type, nullptr)) == 0);
  }
  m = std::move(expected);
}

// ---- IAnsiGuts -------------------------------------------------------------------

// A derived string with its model; owns one reference.
struct Derived {
  IAnsiGuts* guts = nullptr;
  std::string text;
};

struct AnsiPool {
  static constexpr std::size_t kSize = 4;
  Derived slots[kSize];
  ~AnsiPool() {
    for (Derived& d : slots) {
      if (d.guts != nullptr) d.guts->Release();
    }
  }
  void Put(std::size_t i, IAnsiGuts* guts, std::string text) {
    FUZZ_CHECK(guts != nullptr);
    if (slots[i].guts != nullptr) slots[i].guts->Release();
    slots[i].guts = guts;
    slots[i].text = std::move(text);
  }
};

constexpr std::size_t kMaxDerivedLength = 2048;

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool Letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string CapitalizeModel(const std::string& s) {
  std::string out;
  bool in_word = false;  // after a word's first character, within its letters
  bool start = true;     // the next character begins a word
  for (char c : s) {
    if (start) {
      out.push_back(Upper(c));
      start = false;
      in_word = true;
    } else if (in_word && Letter(c)) {
      out.push_back(Lower(c));
    } else if (Letter(c)) {
      out.push_back(Upper(c));
      in_word = true;
    } else {
      out.push_back(c);
      in_word = false;
    }
  }
  return out;
}

std::int32_t NoCaseModel(const std::string& a, const std::string& b) {
  for (std::size_t i = 0;; ++i) {
    const int fa = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : 0;
    const int fb = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : 0;
    if (fa != fb || fa == 0) return fa - fb;
  }
}

std::int32_t ExactModel(const std::string& a, const std::string& b) {
  for (std::size_t i = 0;; ++i) {
    const int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void CheckDerived(const Derived& d) {
  if (d.guts == nullptr) return;
  FUZZ_CHECK(d.guts->GetLength() == d.text.size());
  FUZZ_CHECK(std::string(d.guts->GetText()) == d.text);
  // The same object as an IVarDataAnsi reads as its text does.
  IVarDataAnsi* ansi = nullptr;
  FUZZ_CHECK(d.guts->QueryInterface(IID_IVarDataAnsi, reinterpret_cast<void**>(&ansi)) == S_OK);
  FUZZ_CHECK(ansi->GetText() == d.guts->GetText() && ansi->GetLength() == d.text.size());
  FUZZ_CHECK(ansi->ToBool() == TextBool(d.text));
  FUZZ_CHECK(SameDouble(ansi->ToDouble(), TextDouble(d.text)));
  ansi->Release();
}

// One operation on the pool of derived strings.
void AnsiStep(fuzz::Input& input, AnsiPool& pool) {
  const std::size_t i = input.Below(AnsiPool::kSize);
  const std::size_t j = input.Below(AnsiPool::kSize);
  const std::size_t k = input.Below(AnsiPool::kSize);
  const std::uint8_t op = input.Byte();
  Derived& a = pool.slots[i];
  if (a.guts == nullptr || op % 12 == 0) {
    // A new string through the value core.
    std::string text = AnsiText(input);
    if (text.empty()) text = "x";
    VarData v(text.c_str());
    IAnsiGuts* guts = nullptr;
    FUZZ_CHECK(v.Guts()->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&guts)) == S_OK);
    pool.Put(i, guts, text);
    CheckDerived(pool.slots[i]);
    return;
  }
  const Derived& b = pool.slots[j].guts != nullptr ? pool.slots[j] : a;
  const std::uint32_t length = static_cast<std::uint32_t>(a.text.size());
  auto clamp = [](std::uint32_t n, std::uint32_t limit) { return n < limit ? n : limit; };
  auto count = [&input, length]() -> std::uint32_t {
    const std::uint8_t c = input.Byte();
    return c == 0xFF ? 0xFFFFFFFFu : (c == 0xFE ? length : c % 24);
  };
  switch (op % 12) {
    case 1: pool.Put(k, a.guts->ToLower(), [&] { std::string s = a.text; for (char& c : s) c = Lower(c); return s; }()); break;
    case 2: pool.Put(k, a.guts->ToUpper(), [&] { std::string s = a.text; for (char& c : s) c = Upper(c); return s; }()); break;
    case 3: {
      if (a.text.size() + b.text.size() > kMaxDerivedLength) break;
      const std::string t = a.text + b.text;
      pool.Put(k, a.guts->Concat(b.guts), t);
      break;
    }
    case 4: {
      const bool null_text = (input.Byte() & 3) == 0;
      const std::string extra = null_text ? std::string() : AnsiText(input);
      if (a.text.size() + extra.size() > kMaxDerivedLength) break;
      pool.Put(k, a.guts->Concat(null_text ? nullptr : extra.c_str()), a.text + extra);
      break;
    }
    case 5: {
      const std::uint32_t n = clamp(count(), length);
      pool.Put(k, a.guts->Left(n == length && (op & 0x80) != 0 ? 0xFFFFFFFFu : n), a.text.substr(0, n));
      break;
    }
    case 6: {
      const std::uint32_t requested = count();
      const std::uint32_t n = clamp(requested, length);
      pool.Put(k, a.guts->Right(requested), a.text.substr(length - n));
      break;
    }
    case 7: {
      const std::uint32_t start = count();
      const std::uint32_t requested = count();
      const std::uint32_t from = clamp(start, length);
      const std::uint32_t n = clamp(requested, length - from);
      pool.Put(k, a.guts->Mid(start, requested), a.text.substr(from, n));
      break;
    }
    case 8: pool.Put(k, a.guts->Capitalize(), CapitalizeModel(a.text)); break;
    case 9:
      FUZZ_CHECK(a.guts->CompareNoCase(b.guts) == NoCaseModel(a.text, b.text));
      FUZZ_CHECK(a.guts->CompareExact(b.guts) == ExactModel(a.text, b.text));
      FUZZ_CHECK(fuzz::Sign(a.guts->CompareExact(b.guts)) == -fuzz::Sign(b.guts->CompareExact(a.guts)));
      break;
    case 10: {
      const bool null_text = (input.Byte() & 3) == 0;
      const std::string t = null_text ? std::string() : AnsiText(input);
      const char* arg = null_text ? nullptr : t.c_str();
      FUZZ_CHECK(a.guts->CompareNoCase(arg) == NoCaseModel(a.text, t));
      FUZZ_CHECK(a.guts->CompareExact(arg) == ExactModel(a.text, t));
      break;
    }
    default: {
      // The derived string as a value: conversions of a text that may be
      // empty although its guts exist.
      IVarDataAnsi* ansi = nullptr;
      FUZZ_CHECK(a.guts->QueryInterface(IID_IVarDataAnsi, reinterpret_cast<void**>(&ansi)) == S_OK);
      VarData v = VarData::Adopt(VarDataType::Ansi, ansi);
      Node m = AnsiNode(a.text);
      m.null_guts = false;
      CheckAgrees(v, m);
      ConvertAndCheck(v, m, (op & 0x80) != 0 ? kUnicode : AnyTag(input));
      break;
    }
  }
  for (const Derived& d : pool.slots) CheckDerived(d);
}

// ---- The dictionary ----------------------------------------------------------------

// A key or value for the dictionary: NaNs and infinities deep inside
// containers often.
Node MakeKey(fuzz::Input& input) {
  const std::uint8_t b = input.Byte();
  Node nan;
  nan.tag = kDouble;
  nan.number = (b & 0x40) != 0 ? NAN : ((b & 0x20) != 0 ? INFINITY : -0.0);
  switch (b % 8) {
    case 0: {
      Node cell;
      cell.tag = kCell;
      cell.items.push_back(nan);
      return cell;
    }
    case 1: {
      Node dictionary;
      dictionary.tag = kDictionary;
      Node x;
      x.tag = kAnsi;
      x.ansi = "x";
      dictionary.items.push_back(x);
      dictionary.items.push_back(nan);
      return dictionary;
    }
    case 2: {
      Node sequence;
      sequence.tag = kSequence;
      sequence.items.push_back(MakeNode(input, kMaxDepth - 1));
      sequence.items.push_back(nan);
      return sequence;
    }
    case 3:
      return (b & 0x80) != 0 ? DeepNode(input) : MakeNode(input, 1);
    default:
      return MakeNode(input, 1);
  }
}

// Whether two values hold the same: the same tag and guts, or the same bits.
bool SameValue(const VarData& a, const VarData& b) {
  if (a.Type() != b.Type()) return false;
  if (HasGuts(a.Type())) return a.Guts() == b.Guts();
  return SameDouble(a.ToDouble(), b.ToDouble()) && a.ToBool() == b.ToBool() &&
         (a.Type() != VarDataType::UInt64 || a.Compare(b) == 0);
}

void DictionaryStep(fuzz::Input& input, VarData& dictionary) {
  IVarDataDictionary* d = DictionaryOf(dictionary);
  const std::uint8_t op = input.Byte();
  Node key_model = MakeKey(input);
  const VarData key = Build(key_model);
  const bool had = d->HasKey(key);
  const std::uint32_t before = d->GetCount();
  switch (op % 8) {
    case 0:
    case 1:
    case 2: {
      Node value_model = MakeKey(input);
      const VarData value = Build(value_model);
      d->Set(key, value);
      FUZZ_CHECK(d->HasKey(key));
      // An equal key made anew, which shares no guts with the stored one.
      FUZZ_CHECK(d->HasKey(Build(key_model)));
      FUZZ_CHECK(d->GetCount() == before + (had ? 0 : 1));
      bool raised = false;
      try {
        FUZZ_CHECK(SameValue(d->Get(key), value));
      } catch (const KeyErrorException&) {
        raised = true;
      }
      FUZZ_CHECK(!raised);
      IVarDataIterator* it = d->Find(key);
      IVarDataIterator* end = d->End();
      FUZZ_CHECK(!it->Equals(end));
      FUZZ_CHECK(SameValue(it->ConstValue(), value));
      it->Destroy();
      end->Destroy();
      break;
    }
    case 3: {
      VarData& slot = d->GetOrAdd(key);
      FUZZ_CHECK(had || slot.Type() == VarDataType::Empty);
      FUZZ_CHECK(d->HasKey(key));
      FUZZ_CHECK(d->GetCount() == before + (had ? 0 : 1));
      break;
    }
    case 4:
      d->Remove((op & 0x80) != 0 ? Build(key_model) : key);
      FUZZ_CHECK(!d->HasKey(key));
      FUZZ_CHECK(d->GetCount() == before - (had ? 1 : 0));
      break;
    case 5: {
      IVarDataDictionary* copy = d->Clone();
      FUZZ_CHECK(copy != nullptr);
      const VarData clone = VarData::Adopt(VarDataType::Dictionary, copy);
      FUZZ_CHECK(copy->GetCount() == d->GetCount());
      FUZZ_CHECK(CheckedCount(copy) == d->GetCount());
      FUZZ_CHECK(copy->HasKey(key) == had);
      break;
    }
    case 6: {
      // A conversion of a value that shares the dictionary leaves it whole.
      VarData copy = dictionary;
      Node m;
      m.tag = kDictionary;
      m.count = d->GetCount();
      ConvertAndCheck(copy, m, AnyTag(input));
      break;
    }
    default:
      break;
  }
  // Every key found again now and then: a full pass costs a lookup per entry.
  CheckedCount(d, (op & 0xF0) == 0);
}

// ---- The program ---------------------------------------------------------------------

constexpr std::size_t kSlots = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUtf8Locale();
  fuzz::LiveGutsCheck live;
  fuzz::Input input(data, size);
  VarData values[kSlots];
  Node models[kSlots];
  AnsiPool pool;
  VarData dictionary = VarData::NewDictionary();
  for (int step = 0; step < 200 && !input.Empty(); ++step) {
    const std::uint8_t op = input.Byte();
    const std::size_t i = input.Below(kSlots);
    switch (op % 8) {
      case 0:
        models[i] = (op & 0x80) != 0 ? DeepNode(input) : MakeNode(input, 0);
        values[i] = Build(models[i]);
        CheckAgrees(values[i], models[i]);
        break;
      case 1:
      case 2: {
        // A chain of conversions; a copy made first keeps what it held.
        const bool keep_copy = (op & 0x80) != 0;
        const VarData copy = keep_copy ? values[i] : VarData();
        const Node copy_model = keep_copy ? models[i] : Node();
        const std::uint32_t links = 1 + input.Below(4);
        for (std::uint32_t n = 0; n < links; ++n) ConvertAndCheck(values[i], models[i], AnyTag(input));
        if (keep_copy) CheckAgrees(copy, copy_model);
        break;
      }
      case 3: {
        // A text to the other width and back: a well-formed text comes back.
        const std::uint16_t there = models[i].tag == kAnsi ? kUnicode : kAnsi;
        const std::uint16_t back = models[i].tag == kAnsi ? kAnsi : kUnicode;
        if (models[i].tag != kAnsi && models[i].tag != kUnicode) break;
        const Node original = models[i];
        const bool known = there == kUnicode ? WidenModel(original.ansi).known
                                             : NarrowModel(original.unicode).known;
        ConvertAndCheck(values[i], models[i], there);
        const bool converted = !models[i].null_guts;
        ConvertAndCheck(values[i], models[i], back);
        if (converted && known) {
          FUZZ_CHECK(models[i].ansi == original.ansi && models[i].unicode == original.unicode);
        }
        break;
      }
      case 4:
      case 5:
        AnsiStep(input, pool);
        continue;
      default:
        DictionaryStep(input, dictionary);
        continue;
    }
    CheckAgrees(values[i], models[i]);
  }
  for (std::size_t k = 0; k < kSlots; ++k) CheckAgrees(values[k], models[k]);
  CheckedCount(DictionaryOf(dictionary));
  return 0;
}
