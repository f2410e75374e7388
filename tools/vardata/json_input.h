// JSON input with the place of every value: the tree that the table reader
// walks, so that each of its complaints can say file, line and column.
//
// The text is parsed by nlohmann/json's event (SAX) parser into JsonNode
// values that keep their byte offset. Besides what the parser rejects
// (reported with its own wording), the reader rejects arrays and objects
// nested deeper than kMaxJsonDepth and a key given twice in one object.
#ifndef VARDATA_JSON_INPUT_H
#define VARDATA_JSON_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vardata {

// The deepest nesting of arrays and objects that the reader accepts; the
// top-level value counts as depth 1.
inline constexpr std::size_t kMaxJsonDepth = 1000;

struct JsonMember;

struct JsonNode {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;    // Kind::Integer: a negative integer
  std::uint64_t unsigned_number = 0;  // Kind::Unsigned: 0 to 2^64 - 1
  double number = 0.0;         // Kind::Float
  std::string text;            // Kind::String: the string; Kind::Float: the number as written
  std::vector<JsonNode> items;        // Kind::Array
  std::vector<JsonMember> members;    // Kind::Object, in written order
  std::size_t offset = 0;      // where the value starts in the text

  bool IsNumber() const {
    return kind == Kind::Integer || kind == Kind::Unsigned || kind == Kind::Float;
  }
  // "null", "a number", "a string" ... for messages.
  const char* KindName() const;
};

struct JsonMember {
  std::string key;
  std::size_t key_offset = 0;
  JsonNode value;
};

// One input text, its name for messages ("tables.json", "<stdin>") and its
// tree.
struct JsonDocument {
  std::string source;
  std::string text;
  JsonNode root;

  // "source:line:column" of a byte offset (lines and columns from 1).
  std::string Where(std::size_t offset) const;
  // Raises UnusableInput with "source:line:column: message".
  [[noreturn]] void Fail(std::size_t offset, const std::string& message) const;
};

// Parses `text`; raises UnusableInput (common.h) when it is no JSON text,
// nests too deep or repeats a key.
JsonDocument ParseJson(std::string source, std::string text);

// Reads a whole file ("-" is standard input) and parses it. Raises
// UnusableInput when the file cannot be read.
JsonDocument ReadJsonFile(const std::string& path);

}  // namespace vardata

#endif  // VARDATA_JSON_INPUT_H
