#include "json_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "common.h"

namespace vardata {

namespace {

// An iterator over the text that tells the event handler how far the parser
// has read: every step forward is written to `cursor`.
class TrackedIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedIterator() = default;
  TrackedIterator(const char* at, const char** cursor) : at_(at), cursor_(cursor) {}
  reference operator*() const { return *at_; }
  TrackedIterator& operator++() {
    ++at_;
    if (cursor_ != nullptr) *cursor_ = at_;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedIterator& other) const { return at_ == other.at_; }
  bool operator!=(const TrackedIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_ = nullptr;
  const char** cursor_ = nullptr;
};

// Builds the tree from the parser's events. Each value starts at the first
// character after the previous event's end that is no blank, comma or
// colon: the parser reports a value only once it has read it whole (a
// number with one character of look-ahead, which is always a blank or a
// delimiter).
class TreeBuilder {
 public:
  using Json = nlohmann::json;

  TreeBuilder(const JsonDocument& document, const char** cursor)
      : document_(document), begin_(document.text.data()), cursor_(cursor) {}

  JsonNode& root() { return root_; }
  bool failed() const { return failed_; }
  std::size_t error_offset() const { return error_offset_; }
  const std::string& error() const { return error_; }

  bool null() { return Add(JsonNode{}); }
  bool boolean(bool value) {
    JsonNode node;
    node.kind = JsonNode::Kind::Boolean;
    node.boolean = value;
    return Add(std::move(node));
  }
  bool number_integer(Json::number_integer_t value) {
    JsonNode node;
    if (value < 0) {
      node.kind = JsonNode::Kind::Integer;
      node.integer = value;
    } else {
      node.kind = JsonNode::Kind::Unsigned;
      node.unsigned_number = static_cast<std::uint64_t>(value);
    }
    return Add(std::move(node));
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    JsonNode node;
    node.kind = JsonNode::Kind::Unsigned;
    node.unsigned_number = value;
    return Add(std::move(node));
  }
  bool number_float(Json::number_float_t value, const Json::string_t& written) {
    JsonNode node;
    node.kind = JsonNode::Kind::Float;
    node.number = value;
    node.text = written;
    return Add(std::move(node));
  }
  bool string(Json::string_t& value) {
    JsonNode node;
    node.kind = JsonNode::Kind::String;
    node.text = std::move(value);
    return Add(std::move(node));
  }
  bool binary(Json::binary_t&) { return Fail(Start(), "binary values are no JSON text"); }
  bool start_object(std::size_t) {
    JsonNode node;
    node.kind = JsonNode::Kind::Object;
    return Open(std::move(node));
  }
  bool key(Json::string_t& key) {
    const std::size_t offset = Start();
    if (!keys_.back().insert(key).second) {
      return Fail(offset, "the key \"" + key + "\" appears twice in one object");
    }
    JsonMember member;
    member.key = std::move(key);
    member.key_offset = offset;
    open_.back()->members.push_back(std::move(member));
    return true;
  }
  bool end_object() {
    keys_.pop_back();
    return Close();
  }
  bool start_array(std::size_t) {
    JsonNode node;
    node.kind = JsonNode::Kind::Array;
    return Open(std::move(node));
  }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) {
    // "[json.exception.parse_error.101] parse error at line 1, column 5:
    // syntax error ..." becomes "syntax error ..." at the parser's place.
    std::string message = error.what();
    if (const std::size_t bracket = message.find("] "); bracket != std::string::npos) {
      message.erase(0, bracket + 2);
    }
    if (message.rfind("parse error at line ", 0) == 0) {
      if (const std::size_t colon = message.find(": "); colon != std::string::npos) {
        message.erase(0, colon + 2);
      }
    }
    // The parser counts the characters read, so its position is one past
    // the character it stopped at.
    return Fail(position == 0 ? 0 : position - 1, message);
  }

 private:
  std::size_t Cursor() const { return static_cast<std::size_t>(*cursor_ - begin_); }

  // Where the value of the current event starts.
  std::size_t Start() {
    std::size_t at = last_end_;
    const std::string& text = document_.text;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' ||
                                text[at] == '\n' || text[at] == ',' || text[at] == ':')) {
      ++at;
    }
    last_end_ = Cursor();
    return at;
  }

  bool Fail(std::size_t offset, std::string message) {
    if (!failed_) {
      failed_ = true;
      error_offset_ = offset;
      error_ = std::move(message);
    }
    return false;
  }

  // Places `node` in the open array or object, or as the root. Returns
  // where it went.
  JsonNode* Place(JsonNode&& node) {
    if (open_.empty()) {
      root_ = std::move(node);
      return &root_;
    }
    JsonNode* parent = open_.back();
    if (parent->kind == JsonNode::Kind::Array) {
      parent->items.push_back(std::move(node));
      return &parent->items.back();
    }
    parent->members.back().value = std::move(node);
    return &parent->members.back().value;
  }

  bool Add(JsonNode&& node) {
    node.offset = Start();
    Place(std::move(node));
    return true;
  }

  bool Open(JsonNode&& node) {
    node.offset = Start();
    if (open_.size() >= kMaxJsonDepth) {
      return Fail(node.offset, "arrays and objects nest deeper than " +
                                   std::to_string(kMaxJsonDepth) + " levels");
    }
    const bool object = node.kind == JsonNode::Kind::Object;
    open_.push_back(Place(std::move(node)));
    if (object) keys_.emplace_back();
    return true;
  }

  bool Close() {
    last_end_ = Cursor();
    open_.pop_back();
    return true;
  }

  const JsonDocument& document_;
  const char* begin_;
  const char** cursor_;
  std::size_t last_end_ = 0;
  JsonNode root_;
  std::vector<JsonNode*> open_;  // the open arrays and objects, innermost last
  std::vector<std::unordered_set<std::string>> keys_;  // the keys of each open object
  bool failed_ = false;
  std::size_t error_offset_ = 0;
  std::string error_;
};

}  // namespace

const char* JsonNode::KindName() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "a boolean";
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Float: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  return "a value";
}

std::string JsonDocument::Where(std::size_t offset) const {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return source + ":" + std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

void JsonDocument::Fail(std::size_t offset, const std::string& message) const {
  throw UnusableInput(Where(offset) + ": " + message);
}

JsonDocument ParseJson(std::string source, std::string text) {
  JsonDocument document;
  document.source = std::move(source);
  document.text = std::move(text);
  const char* begin = document.text.data();
  const char* end = begin + document.text.size();
  const char* cursor = begin;
  TreeBuilder builder(document, &cursor);
  const bool parsed = nlohmann::json::sax_parse(TrackedIterator(begin, &cursor),
                                                TrackedIterator(end, nullptr), &builder);
  if (!parsed || builder.failed()) {
    document.Fail(builder.failed() ? builder.error_offset() : 0,
                  builder.failed() ? builder.error() : "no JSON text");
  }
  document.root = std::move(builder.root());
  return document;
}

JsonDocument ReadJsonFile(const std::string& path) {
  const bool standard_input = path == "-";
  const std::string source = standard_input ? "<stdin>" : path;
  std::FILE* file = standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw UnusableInput(source + ": cannot open: " + std::strerror(errno));
  }
  std::string text;
  char chunk[65536];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, count);
  const bool failed = std::ferror(file) != 0;
  if (!standard_input) std::fclose(file);
  if (failed) throw UnusableInput(source + ": cannot read");
  return ParseJson(source, std::move(text));
}

}  // namespace vardata
