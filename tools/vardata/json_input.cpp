#include "json_input.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "common.h"

namespace vardata {

namespace {

// The bytes of the text as the parser asks for them: the text in memory,
// followed, for a file, by the file's bytes, taken one at a time through the
// stream's buffer and kept in the text, so that nothing is read beyond the
// byte the parser stops at. The parser takes a NUL byte for the end of its
// input wherever a value could start, so the feed ends at one itself and
// notes where; it also ends before the byte beyond `max_size`.
class Feed {
 public:
  Feed(JsonDocument& document, std::FILE* file, std::uint64_t max_size,
       const std::function<void(std::uint64_t)>* progress)
      : document_(document), file_(file), max_size_(max_size), progress_(progress) {}

  const JsonDocument& document() const { return document_; }
  std::size_t nul_offset() const { return nul_offset_; }
  bool found_nul() const { return nul_offset_ != std::string::npos; }
  bool too_long() const { return too_long_; }
  bool read_failed() const { return read_failed_; }
  int read_error() const { return read_error_; }
  // The count of bytes in the text: those kept and those dropped before.
  std::size_t size() const { return document_.text_base + document_.text.size(); }

  // Whether there is a byte at `offset` for the parser (the bytes before it
  // were all given out).
  bool Has(std::size_t offset) {
    if (offset >= size() && !ReadOne()) return false;
    if (document_.At(offset) == '\0') {
      if (!found_nul()) nul_offset_ = offset;
      return false;
    }
    return true;
  }

 private:
  // Appends the file's next byte to the text.
  bool ReadOne() {
    if (file_ == nullptr || ended_) return false;
    const int byte = std::getc(file_);
    if (byte == EOF) {
      ended_ = true;
      if (std::ferror(file_) != 0) {
        read_failed_ = true;
        read_error_ = errno;
      }
      return false;
    }
    if (size() >= max_size_) {
      ended_ = true;
      too_long_ = true;
      return false;
    }
    document_.text.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
    if (progress_ != nullptr && *progress_ && size() % kProgressStep == 0) (*progress_)(size());
    return true;
  }

  static constexpr std::size_t kProgressStep = 64 * 1024;

  JsonDocument& document_;
  std::FILE* file_;
  std::uint64_t max_size_;
  const std::function<void(std::uint64_t)>* progress_;
  bool ended_ = false;
  bool too_long_ = false;
  bool read_failed_ = false;
  int read_error_ = 0;
  std::size_t nul_offset_ = std::string::npos;
};

// An iterator over the feed that tells the event handler how far the parser
// has read: every step forward is written to `cursor`. The default iterator
// is the end, which another iterator equals when its feed has no byte for
// it.
class FeedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  FeedIterator() = default;
  FeedIterator(Feed* feed, std::size_t* cursor) : feed_(feed), cursor_(cursor) {}
  value_type operator*() const { return feed_->document().At(at_); }
  FeedIterator& operator++() {
    ++at_;
    *cursor_ = at_;
    return *this;
  }
  FeedIterator operator++(int) {
    FeedIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const FeedIterator& other) const {
    if (feed_ == other.feed_) return at_ == other.at_;
    const FeedIterator& live = feed_ != nullptr ? *this : other;
    return !live.feed_->Has(live.at_);
  }
  bool operator!=(const FeedIterator& other) const { return !(*this == other); }

 private:
  Feed* feed_ = nullptr;
  std::size_t* cursor_ = nullptr;
  std::size_t at_ = 0;
};

// Builds the tree from the parser's events. Each value starts at the first
// character after the previous event's end that is no blank, comma or
// colon: the parser reports a value only once it has read it whole (a
// number with one character of look-ahead, which is always a blank or a
// delimiter).
class TreeBuilder {
 public:
  using Json = nlohmann::json;

  TreeBuilder(JsonDocument& document, const std::size_t* cursor, const StreamOptions& options)
      : document_(document),
        cursor_(cursor),
        element_(&options.element),
        row_(&options.row) {}

  // What the element receiver raised, which ended the parse.
  const std::exception_ptr& element_error() const { return element_error_; }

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
    // A number too large for a double is named by its first characters
    // and placed where it starts, not echoed whole at its end.
    if (message.rfind("number overflow parsing '", 0) == 0) {
      const std::size_t start = NextValue(last_end_);
      const std::size_t quote = std::strlen("number overflow parsing '");
      std::string number = message.substr(quote, message.size() - quote - 1);
      return Fail(start, "the number " + Shortened(number) + " is out of range for a double");
    }
    // The parser counts the characters read, so its position is one past
    // the character it stopped at.
    return Fail(position == 0 ? 0 : position - 1, message);
  }

 private:
  std::size_t Cursor() const { return *cursor_; }

  // The first character from `at` on that is no blank, comma or colon.
  std::size_t NextValue(std::size_t at) const {
    for (char c = document_.At(at); c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
                                    c == ',' || c == ':';
         c = document_.At(at)) {
      ++at;
    }
    return at;
  }

  // Where the value of the current event starts.
  std::size_t Start() {
    const std::size_t at = NextValue(last_end_);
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
    return Handed();
  }

  // With an element receiver, hands on an element of the root array that is
  // now read whole, then drops it and the text before its end; with a row
  // receiver, the same for a row of a table.
  bool Handed() {
    if (row_ != nullptr && *row_ && InRows()) {
      JsonNode& rows = *open_.back();
      return HandOn(rows, [&] { (*row_)(document_, *open_[open_.size() - 2], rows.items.back()); });
    }
    if (element_ == nullptr || !*element_ || open_.size() != 1 ||
        root_.kind != JsonNode::Kind::Array || root_.items.empty()) {
      return true;
    }
    return HandOn(root_, [&] { (*element_)(document_, root_.items.back(), elements_++); });
  }

  // Calls `receive` on the last item of `parent`, then drops that item and
  // the text before its end; false, keeping the receiver's exception for
  // later, when it raises.
  template <class Receive>
  bool HandOn(JsonNode& parent, Receive receive) {
    try {
      receive();
    } catch (...) {
      element_error_ = std::current_exception();
      return false;
    }
    parent.items.pop_back();
    document_.DropTextBefore(last_end_);
    return true;
  }

  // Whether the innermost open value is the "rows" array of an object that
  // is the root or an element of the root array, and holds an element.
  bool InRows() const {
    const std::size_t depth = open_.size();
    if (depth != 2 && !(depth == 3 && root_.kind == JsonNode::Kind::Array)) return false;
    const JsonNode& rows = *open_.back();
    const JsonNode& table = *open_[depth - 2];
    return rows.kind == JsonNode::Kind::Array && !rows.items.empty() &&
           table.kind == JsonNode::Kind::Object && !table.members.empty() &&
           table.members.back().key == "rows" && &table.members.back().value == &rows;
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
    return Handed();
  }

  JsonDocument& document_;
  const std::size_t* cursor_;
  const std::function<void(const JsonDocument&, const JsonNode&, std::size_t)>* element_;
  const std::function<void(const JsonDocument&, const JsonNode&, const JsonNode&)>* row_;
  std::size_t elements_ = 0;
  std::exception_ptr element_error_;
  std::size_t last_end_ = 0;
  JsonNode root_;
  std::vector<JsonNode*> open_;  // the open arrays and objects, innermost last
  std::vector<std::unordered_set<std::string>> keys_;  // the keys of each open object
  bool failed_ = false;
  std::size_t error_offset_ = 0;
  std::string error_;
};

}  // namespace

std::string Shortened(const std::string& text) {
  constexpr std::size_t kWhole = 40;
  constexpr std::size_t kKept = 32;
  if (text.size() <= kWhole) return text;
  std::size_t end = kKept;
  // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
}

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

JsonDocument::Place JsonDocument::PlaceOf(std::size_t offset) const {
  if (offset > text_base + text.size()) offset = text_base + text.size();
  Place place{base_line, 0};
  std::size_t line_start = base_line_start;
  for (std::size_t i = text_base; i < offset; ++i) {
    if (text[i - text_base] == '\n') {
      ++place.line;
      line_start = i + 1;
    }
  }
  place.column = offset - line_start + 1;
  return place;
}

std::string JsonDocument::Where(std::size_t offset) const {
  const Place place = PlaceOf(offset);
  return source + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

void JsonDocument::Fail(std::size_t offset, const std::string& message) const {
  const Place place = PlaceOf(offset);
  throw UnusableInput(source, place.line, place.column, message);
}

void JsonDocument::FailAt(const Place& place, const std::string& message) const {
  throw UnusableInput(source, place.line, place.column, message);
}

void JsonDocument::DropTextBefore(std::size_t offset) {
  if (offset <= text_base) return;
  const std::size_t count = std::min(offset - text_base, text.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] == '\n') {
      ++base_line;
      base_line_start = text_base + i + 1;
    }
  }
  text.erase(0, count);
  text_base += count;
}

namespace {

// Parses what `feed` gives into `document`. A stop of the feed (a NUL byte,
// the largest size, a read error) decides before the parser's complaint, to
// which it led.
void Parse(JsonDocument& document, Feed& feed, std::uint64_t max_size,
           const StreamOptions& options) {
  std::size_t cursor = 0;
  TreeBuilder builder(document, &cursor, options);
  const bool parsed =
      nlohmann::json::sax_parse(FeedIterator(&feed, &cursor), FeedIterator(), &builder);
  if (feed.read_failed()) {
    throw UnusableInput(document.source, 0, 0,
                        std::string("cannot read: ") + std::strerror(feed.read_error()));
  }
  // A complaint about an element comes before what the text holds beyond it.
  if (builder.element_error()) std::rethrow_exception(builder.element_error());
  if (feed.found_nul()) {
    document.Fail(feed.nul_offset(),
                  "a NUL byte, which no JSON text holds (in a string it is written \\u0000)");
  }
  if (feed.too_long()) {
    document.Fail(feed.size(), "the input is longer than " + std::to_string(max_size) +
                                   (max_size == 1 ? " byte" : " bytes") + " (the limit that "
                                   "--max-input-size sets)");
  }
  if (!parsed || builder.failed()) {
    document.Fail(builder.failed() ? builder.error_offset() : 0,
                  builder.failed() ? builder.error() : "no JSON text");
  }
  document.root = std::move(builder.root());
}

}  // namespace

JsonDocument ParseJson(std::string source, std::string text) {
  JsonDocument document;
  document.source = std::move(source);
  document.text = std::move(text);
  Feed feed(document, nullptr, std::numeric_limits<std::uint64_t>::max(), nullptr);
  Parse(document, feed, std::numeric_limits<std::uint64_t>::max(), StreamOptions{});
  return document;
}

JsonDocument ReadJsonStream(std::FILE* file, std::string source, std::uint64_t max_size,
                            const StreamOptions& options) {
  JsonDocument document;
  document.source = std::move(source);
  Feed feed(document, file, max_size, &options.progress);
  Parse(document, feed, max_size, options);
  return document;
}

JsonDocument ReadJsonFile(const std::string& path, std::uint64_t max_size,
                          const StreamOptions& options) {
  const bool standard_input = path == "-";
  const std::string source = standard_input ? "<stdin>" : path;
  if (standard_input) {
#if defined(_WIN32)
    // In text mode the C library would end the input at a Ctrl-Z byte and
    // drop the CR of each CRLF: the text would not be the bytes given.
    if (_setmode(_fileno(stdin), _O_BINARY) == -1) {
      throw UnusableInput(source, 0, 0,
                          std::string("cannot read in binary mode: ") + std::strerror(errno));
    }
#endif
    return ReadJsonStream(stdin, source, max_size, options);
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw UnusableInput(source, 0, 0, std::string("cannot open: ") + std::strerror(errno));
  }
  struct Close {
    std::FILE* file;
    ~Close() { std::fclose(file); }
  } close{file};
  return ReadJsonStream(file, source, max_size, options);
}

}  // namespace vardata
