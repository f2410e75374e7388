// JSON input with the place of every value: the tree that the table reader
// walks, so that each of its complaints can say file, line and column.
//
// The text is parsed by nlohmann/json's event (SAX) parser into JsonNode
// values that keep their byte offset. Besides what the parser rejects
// (reported with its own wording), the reader rejects arrays and objects
// nested deeper than kMaxJsonDepth, a key given twice in one object, a NUL
// byte anywhere (the parser would take it for the end of the text) and, from
// a file, more bytes than a stated largest size.
//
// A file is read as the parser asks for its bytes, so reading stops at the
// byte that decides a rejection (a NUL, a byte that cannot continue the
// text, the level beyond kMaxJsonDepth, the byte beyond the largest size),
// and an endless stream ends the reading there.
#ifndef VARDATA_JSON_INPUT_H
#define VARDATA_JSON_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vardata {

// The deepest nesting of arrays and objects that the reader accepts; the
// top-level value counts as depth 1.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// The largest input, in bytes, that ReadJsonFile takes unless told
// otherwise: 16 MiB. The tree of a text and the table read from it take up
// to about 70 bytes of memory for each byte of the text (a long array of
// small numbers), so this bounds the memory of one file read whole to about
// 1.2 GB; a streaming read (StreamOptions::element) holds one element.
inline constexpr std::uint64_t kDefaultMaxInputSize = std::uint64_t{16} << 20;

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
// tree. Offsets count bytes from the start of the input. A streaming read
// (StreamOptions::element) keeps only the text from `text_base` on; the
// lines before it are counted in `base_line` and `base_line_start`.
struct JsonDocument {
  std::string source;
  std::string text;  // the input from offset text_base on
  JsonNode root;
  std::size_t text_base = 0;
  std::size_t base_line = 1;        // the line at text_base
  std::size_t base_line_start = 0;  // the offset where that line starts

  // The byte at an offset, or NUL outside the text kept.
  char At(std::size_t offset) const {
    return offset >= text_base && offset - text_base < text.size() ? text[offset - text_base]
                                                                   : '\0';
  }
  // The line and column (from 1) of a byte offset.
  struct Place {
    std::size_t line;
    std::size_t column;
  };
  Place PlaceOf(std::size_t offset) const;
  // "source:line:column" of a byte offset.
  std::string Where(std::size_t offset) const;
  // Raises UnusableInput with "source:line:column: message".
  [[noreturn]] void Fail(std::size_t offset, const std::string& message) const;
  // The same at a place found before the text there was dropped.
  [[noreturn]] void FailAt(const Place& place, const std::string& message) const;
  // Forgets the text before `offset` (counting its lines).
  void DropTextBefore(std::size_t offset);
};

// What a streaming read does besides parsing. `element` receives each
// element of a top-level array as soon as it is read whole, with its index;
// when it returns, the element's tree and the text before its end are
// dropped, so that memory holds one element at a time and the root array
// stays empty. `row` receives, the same way, each element of the array that
// is the value of a "rows" key of an object that is the root or an element
// of a top-level array (a table's rows), with that object as read so far
// (its members before "rows", and "rows" itself without the elements
// handed on); its elements are dropped as they are handed on. What either
// raises ends the read and is raised by the reader. `progress` receives the
// count of bytes read so far, every 64 KiB.
struct StreamOptions {
  std::function<void(const JsonDocument&, const JsonNode&, std::size_t)> element;
  std::function<void(const JsonDocument&, const JsonNode&, const JsonNode&)> row;
  std::function<void(std::uint64_t)> progress;
};

// `text` as a message echoes it: whole up to 40 bytes, else its first 32
// bytes (not cutting a UTF-8 character), "…" and its length in bytes.
std::string Shortened(const std::string& text);

// Parses `text`, which must be exactly one JSON text (blanks around it
// allowed); raises UnusableInput (common.h) when it is not, holds a NUL
// byte, nests too deep or repeats a key.
JsonDocument ParseJson(std::string source, std::string text);

// Reads and parses a file ("-" is standard input). Raises UnusableInput as
// ParseJson does, when the file cannot be opened or read, and when it is
// longer than `max_size` bytes ("source:line:column" then names the first
// byte beyond). Reading stops where the outcome is decided; the rest of the
// file is left unread.
JsonDocument ReadJsonFile(const std::string& path,
                          std::uint64_t max_size = kDefaultMaxInputSize,
                          const StreamOptions& options = {});

// ReadJsonFile's reading of an open stream, named `source` in messages. The
// stream stays open, positioned after the last byte read.
JsonDocument ReadJsonStream(std::FILE* file, std::string source, std::uint64_t max_size,
                            const StreamOptions& options = {});

}  // namespace vardata

#endif  // VARDATA_JSON_INPUT_H
