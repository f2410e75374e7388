// Guts objects as the product's other modules make them: strings, sequences,
// raw blocks, cells and dictionaries with their own counts and their own
// storage, reached by the library only through the public interfaces, in the
// legal COM variations a module may choose (aggregation with blind
// delegation, tear-off interfaces, no optional identifiers, reentrant
// readings, counts that change between calls). The unit tests and the fuzz
// targets build values from these and from the library's factories alike,
// and check that the library treats both the same.
//
// Shape describes a value independently of who makes its guts, so that one
// description gives the mixed value and its model made by the library alone.
#ifndef QVDYNAMIC_TESTS_KIT_MODULE_OBJECTS_H
#define QVDYNAMIC_TESTS_KIT_MODULE_OBJECTS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvdynamic.h"

namespace kit {

// How a kit object is made. Every variation holds the same contents and
// gives the same answers as the library's object of that kind would.
enum class Variation : std::uint8_t {
  // One object answering IUnknown, IVarDataGuts and its kind interface, an
  // 8-bit string IAnsiGuts too, and an identifier of the kit's own with which
  // Compare recognises another object of its class and reads it directly.
  Plain,
  // Answers IUnknown, IVarDataGuts and its kind interface only, and reads
  // every other object through the public interfaces.
  Minimal,
  // An outer object that forwards every call to a library object inside it
  // (made by the library's factory) and every identifier it does not know to
  // that object's QueryInterface (blind delegation), with a count of its own.
  Aggregate,
  // The object itself answers IUnknown and IVarDataGuts only; each query for
  // the kind interface gives a new tear-off with a count of its own, which
  // holds a reference on the object and is freed by its last Release. The
  // value holds the object's IVarDataGuts pointer.
  TearOff,
  // Compare, the readings, a string's GetText and a sequence's GetAt call
  // back into VarData operations on temporary library values: a cell's
  // Compare compares two new library sequences holding the two held values.
  Reentrant,
  // A sequence's and a dictionary's GetCount alternates between the true
  // count and kShiftExtra more (the elements past the end read Empty), so
  // that the counts read one after the other differ. Other kinds as Minimal.
  // The Empty elements are no difference to Compare except against a Void
  // element (before which [] orders but [Empty] does not): sequences holding
  // Void may compare otherwise than with the true count.
  Shifting,
};

inline constexpr Variation kVariations[] = {Variation::Plain,     Variation::Minimal,
                                            Variation::Aggregate, Variation::TearOff,
                                            Variation::Reentrant, Variation::Shifting};
inline constexpr std::uint32_t kShiftExtra = 2;

const char* NameOf(Variation variation);

// The kit objects alive now: every object, tear-off and iterator the kit
// made and has not destroyed.
long LiveObjects();

using Wide = std::basic_string<qvd_wchar>;
using Entries = std::vector<std::pair<VarData, VarData>>;

// Values whose guts are a new kit object of the variation (count 1, the
// value's). A text is taken up to its first NUL.
VarData Ansi(Variation variation, const std::string& text);
VarData Unicode(Variation variation, const Wide& text);
VarData Sequence(Variation variation, const std::vector<VarData>& elements);
VarData Raw(Variation variation, const std::vector<std::uint8_t>& bytes);
VarData Cell(Variation variation, std::uint16_t first, std::uint16_t second,
             const VarData& value);
// The entries in key order (VarData::Compare); a later key that compares
// equal to an earlier one replaces its value and keeps the first key.
VarData Dictionary(Variation variation, const Entries& entries);

// The same contents in the library's own objects, made by its factories. A
// sequence keeps every element given, trailing Empty ones included.
VarData LibrarySequence(const std::vector<VarData>& elements);
VarData LibraryDictionary(const Entries& entries);

// The text widened byte by byte (0 to 255), as a 16-bit string holds it.
Wide Widen(const std::string& text);

// Who makes a Shape's guts: the library, or a kit variation.
inline constexpr int kLibrary = -1;
inline constexpr int MakerOf(Variation variation) { return static_cast<int>(variation); }

// A value described by its contents. `items` holds a sequence's elements,
// a cell's held value, or a dictionary's keys and values alternately.
struct Shape {
  VarDataType type = VarDataType::Empty;
  bool flag = false;
  double number = 0.0;
  std::uint64_t integer = 0;
  std::string text;                 // Ansi; Unicode holds it widened (Widen)
  std::vector<std::uint8_t> bytes;  // Raw
  std::uint16_t first = 0;          // Cell
  std::uint16_t second = 0;         // Cell
  std::vector<Shape> items;
  int maker = kLibrary;  // for the kinds with guts

  static Shape Of(VarDataType type);  // a tag without contents (Empty, Void, ...)
  static Shape Flag(bool flag);
  static Shape Number(double number);
  static Shape Integer(std::uint64_t integer);
  static Shape Text(std::string text);
  static Shape WideText(std::string text);
  static Shape Bytes(std::vector<std::uint8_t> bytes);
  static Shape CellOf(Shape held, std::uint16_t first = 0, std::uint16_t second = 0);
  static Shape List(std::vector<Shape> elements);
  static Shape Dict(std::vector<std::pair<Shape, Shape>> entries);
};

// The shape with its top node made by `maker`, and with `deep` every node
// with guts below it, dictionary keys included.
Shape MadeBy(Shape shape, int maker, bool deep);
// The value, each node's guts made by its maker.
VarData Build(const Shape& shape);
// The value with every guts object made by the library: the model.
VarData BuildLibrary(const Shape& shape);
// A short text of the shape for messages: [1,"a",{k:v}], kit nodes marked
// with their variation's initial.
std::string Describe(const Shape& shape);

}  // namespace kit

#endif  // QVDYNAMIC_TESTS_KIT_MODULE_OBJECTS_H
