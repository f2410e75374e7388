#include "table_json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vardata {

namespace {

using Kind = JsonNode::Kind;

// What a type name in a typed cell selects. This is separate from VarDataType because Tag stands
// for no single type: its number becomes the type.
enum class Form {
  Empty, Void, Reserved8, Reserved11, Bool, Double, UInt64, Ansi, Unicode, Sequence,
  Dictionary, Raw, Cell, Tag
};

struct FormName {
  const char* name;
  Form form;
};

// The order here is the order in which TypeNameList names the types in a complaint. A Form added
// to the enum needs a row here to be reachable and a case in TypedValue.
constexpr FormName kForms[] = {
    {"Empty", Form::Empty},         {"Void", Form::Void},
    {"Bool", Form::Bool},           {"Double", Form::Double},
    {"UInt64", Form::UInt64},       {"Ansi", Form::Ansi},
    {"Unicode", Form::Unicode},     {"Sequence", Form::Sequence},
    {"Dictionary", Form::Dictionary}, {"Raw", Form::Raw},
    {"Cell", Form::Cell},           {"Reserved8", Form::Reserved8},
    {"Reserved11", Form::Reserved11}, {"Tag", Form::Tag},
};

constexpr const char* kUInt64Range = "0 to 18446744073709551615";

// Folds A to Z alone, whatever the locale. The bytes of a multi-byte UTF-8 character lie outside
// that range and pass unchanged, so accented letters in different case stay different.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

std::string TypeNameList() {
  std::string list;
  const std::size_t count = std::size(kForms);
  for (std::size_t i = 0; i < count; ++i) {
    // The last name gets " and " and the ones between get a comma: three names would read "A, B
    // and C".
    if (i != 0) list += i + 1 == count ? " and " : ", ";
    list += kForms[i].name;
  }
  return list;
}

// The number as it was written, for messages.
std::string Written(const JsonNode& node) {
  switch (node.kind) {
    case Kind::Integer: return std::to_string(node.integer);
    case Kind::Unsigned: return std::to_string(node.unsigned_number);
    case Kind::Float: return Shortened(node.text);
    default: return node.KindName();
  }
}

class CellReader {
 public:
  explicit CellReader(const JsonDocument& document) : document_(document) {}

  // Plain numbers become doubles, whole ones too, so 9007199254740993 is read as 9007199254740992;
  // {"UInt64": 9007199254740993} keeps the last digit. Nesting makes this method call itself
  // through Sequence, Dictionary and Cell, to a depth that the parser's kMaxJsonDepth limits.
  VarData Read(const JsonNode& node) const {
    switch (node.kind) {
      case Kind::Null: return VarData();
      case Kind::Boolean: return VarData(node.boolean);
      case Kind::Integer:
      case Kind::Unsigned:
      case Kind::Float: return VarData(AsDouble(node));
      case Kind::String: return Text(node, Form::Unicode);
      case Kind::Array: return Sequence(node);
      case Kind::Object: return Typed(node);
    }
    return VarData();
  }

  // A text without NUL characters, for names and cells.
  const std::string& CheckedText(const JsonNode& node, const char* what) const {
    if (node.kind != Kind::String) {
      document_.Fail(node.offset, std::string(what) + " is a string, not " + node.KindName());
    }
    if (node.text.find('\0') != std::string::npos) {
      document_.Fail(node.offset, std::string(what) +
                                      " holds a NUL character (\\u0000): 8-bit and 16-bit "
                                      "texts end at one");
    }
    return node.text;
  }

 private:
  // Expects a node for which IsNumber() holds. The look at the source byte works in a streaming
  // read too, because an element's text is dropped only after its callback has returned.
  double AsDouble(const JsonNode& node) const {
    switch (node.kind) {
      case Kind::Integer: return static_cast<double>(node.integer);
      case Kind::Unsigned:
        // "-0" arrives as the integer 0; it is the double -0.
        if (node.unsigned_number == 0 && document_.At(node.offset) == '-') {
          return -0.0;
        }
        return static_cast<double>(node.unsigned_number);
      default: return node.number;
    }
  }

  // Never returns, so a method may end with a call to it and needs no value after it, as Double
  // and UInt64 do.
  [[noreturn]] void Expect(const JsonNode& node, const char* type, const char* takes) const {
    document_.Fail(node.offset, std::string("\"") + type + "\" takes " + takes + ", not " +
                                    node.KindName());
  }

  VarData Typed(const JsonNode& node) const {
    // Both {} and an object with two type names stop here, which is also what makes front() below
    // valid.
    if (node.members.size() != 1) {
      document_.Fail(node.offset,
                     "a cell written as an object has exactly one key, its type name (as in "
                     "{\"UInt64\": 5}); this one has " +
                         std::to_string(node.members.size()));
    }
    const JsonMember& member = node.members.front();
    for (const FormName& form : kForms) {
      if (member.key == form.name) return TypedValue(form, member.value);
    }
    // This second pass only improves the message. Type names are case-sensitive, so "uint64" is
    // still refused, but with "UInt64" as the suggestion.
    for (const FormName& form : kForms) {
      if (Folded(member.key) == Folded(form.name)) {
        document_.Fail(member.key_offset, "unknown type name \"" + member.key +
                                              "\" (did you mean \"" + form.name + "\"?)");
      }
    }
    document_.Fail(member.key_offset, "unknown type name \"" + member.key +
                                          "\"; the type names are " + TypeNameList());
  }

  // Checks that the JSON kind suits the type name, then builds the value. The checks come first
  // because the builders read the node field of one kind: a string given to Sequence, for example,
  // would look like an empty array.
  VarData TypedValue(const FormName& form, const JsonNode& value) const {
    switch (form.form) {
      case Form::Empty:
      case Form::Void:
      case Form::Reserved8:
      case Form::Reserved11: {
        if (value.kind != Kind::Null) Expect(value, form.name, "null");
        // A fresh VarData already serves Empty; the other three names change its type and give it
        // no content.
        VarData result;
        if (form.form == Form::Void) result.ChangeType(VarDataType::Void);
        if (form.form == Form::Reserved8) result.ChangeType(VarDataType::Reserved8);
        if (form.form == Form::Reserved11) result.ChangeType(VarDataType::Reserved11);
        return result;
      }
      case Form::Bool:
        if (value.kind != Kind::Boolean) Expect(value, form.name, "true or false");
        return VarData(value.boolean);
      case Form::Double: return Double(value);
      case Form::UInt64: return VarData(UInt64(value));
      case Form::Ansi:
      case Form::Unicode:
        // Null is let through before the string check, since a null text is a value of its own,
        // distinct from "".
        if (value.kind == Kind::Null) return Text(value, form.form);
        if (value.kind != Kind::String) Expect(value, form.name, "a string or null");
        return Text(value, form.form);
      case Form::Sequence:
        if (value.kind != Kind::Array) Expect(value, form.name, "an array of cells");
        return Sequence(value);
      case Form::Dictionary: return Dictionary(value);
      case Form::Raw: return Raw(value);
      case Form::Cell: return Cell(value);
      case Form::Tag: {
        // The limit makes the narrowing below lossless; without it 65536 would wrap to type 0.
        const std::uint64_t tag = Bounded(value, "Tag", 0xFFFF, "0 to 65535");
        VarData result;
        result.ChangeType(static_cast<VarDataType>(static_cast<std::uint16_t>(tag)));
        return result;
      }
    }
    return VarData();
  }

  // JSON has no literals for NaN and the infinities, so they come as words, in any letter case.
  // Other strings are refused, including "2.5" and "inf".
  VarData Double(const JsonNode& value) const {
    if (value.IsNumber()) return VarData(AsDouble(value));
    if (value.kind == Kind::String) {
      const std::string word = Folded(value.text);
      if (word == "nan") return VarData(std::numeric_limits<double>::quiet_NaN());
      if (word == "infinity") return VarData(HUGE_VAL);
      if (word == "-infinity") return VarData(-HUGE_VAL);
    }
    Expect(value, "Double", "a number or \"NaN\", \"Infinity\" or \"-Infinity\"");
  }

  std::uint64_t UInt64(const JsonNode& value) const {
    switch (value.kind) {
      case Kind::Unsigned:
        // "-0" arrives as the integer 0: a sign is refused as for -1.
        if (value.unsigned_number == 0 && document_.At(value.offset) == '-') {
          document_.Fail(value.offset, "the number -0 is out of range for UInt64 (" +
                                           std::string(kUInt64Range) + ", without a sign)");
        }
        return value.unsigned_number;
      case Kind::String: {
        // The digits of the integer, as the writer gives a number beyond 2^53:
        // decimal digits without a sign or a leading zero, as a JSON number.
        const std::string& digits = value.text;
        const bool all_digits =
            !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
            (digits.size() == 1 || digits[0] != '0');
        if (!all_digits) {
          document_.Fail(value.offset, "\"UInt64\" takes an integer from " +
                                           std::string(kUInt64Range) +
                                           ", as a number or as a string of its decimal "
                                           "digits without a leading zero, not the string \"" +
                                           Shortened(digits) + "\"");
        }
        std::uint64_t number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size()) {
          document_.Fail(value.offset, "the number " + Shortened(digits) +
                                           " is out of range for UInt64 (" + kUInt64Range + ")");
        }
        return number;
      }
      case Kind::Integer:
        document_.Fail(value.offset, "the number " + Written(value) +
                                         " is out of range for UInt64 (" + kUInt64Range + ")");
      case Kind::Float:
        // The parser gives integers beyond 64 bits as doubles.
        if (std::fabs(value.number) >= 18446744073709551616.0 || value.number < 0) {
          document_.Fail(value.offset, "the number " + Written(value) +
                                           " is out of range for UInt64 (" + kUInt64Range + ")");
        }
        document_.Fail(value.offset, "the number " + Written(value) +
                                         " is no integer: UInt64 takes an integer from " +
                                         kUInt64Range);
      default:
        Expect(value, "UInt64",
               "an integer from 0 to 18446744073709551615 (or its decimal digits as a string)");
    }
  }

  // An integer from 0 to `largest`.
  std::uint64_t Bounded(const JsonNode& value, const char* what, std::uint64_t largest,
                        const char* range) const {
    // Requiring Kind::Unsigned shuts out negative numbers and those with a fraction before the
    // limit is compared. With a limit of 65535, both -1 and 65536 go on to the range message, and
    // a string or null to the one after it.
    if (value.kind == Kind::Unsigned && value.unsigned_number <= largest) {
      return value.unsigned_number;
    }
    if (value.IsNumber()) {
      document_.Fail(value.offset, "the number " + Written(value) + " is out of range for " +
                                       what + " (" + range + ")");
    }
    document_.Fail(value.offset, std::string("\"") + what + "\" takes an integer from " + range +
                                     ", not " + value.KindName());
  }

  // Makes a text of the width that `form` names: 8-bit for Ansi, 16-bit for anything else. Null
  // gives a null text, and the casts are what tell the constructor its width.
  VarData Text(const JsonNode& node, Form form) const {
    if (node.kind == Kind::Null) {
      if (form == Form::Ansi) return VarData(static_cast<const char*>(nullptr));
      return VarData(static_cast<const qvd_wchar*>(nullptr));
    }
    const std::string& text = CheckedText(node, "the text");
    if (form == Form::Ansi) return VarData(text.c_str());
    return VarData(Utf8ToWide(text).c_str());
  }

  // Sets the elements in written order from index 0 without gaps. An empty array gives a sequence
  // to which no element is added.
  VarData Sequence(const JsonNode& node) const {
    VarData sequence = VarData::Adopt(VarDataType::Sequence, NewVectorGuts());
    std::uint32_t index = 0;
    for (const JsonNode& item : node.items) sequence.SetElement(index++, Read(item));
    return sequence;
  }

  VarData Dictionary(const JsonNode& value) const {
    if (value.kind != Kind::Array && value.kind != Kind::Object) {
      Expect(value, "Dictionary", "an array of [key, value] pairs or an object");
    }
    VarData dictionary = VarData::NewDictionary();
    IVarDataDictionary* entries = nullptr;
    IVarDataGuts* guts = dictionary.Guts();
    if (guts == nullptr || guts->QueryInterface(IID_IVarDataDictionary,
                                                reinterpret_cast<void**>(&entries)) != S_OK) {
      throw std::bad_alloc();
    }
    struct Release {
      IVarDataDictionary* entries;
      ~Release() { entries->Release(); }
    } release{entries};
    // The dictionary's keys ignore letter case, so two keys that differ
    // only in it, or two equal keys, would be one entry: refused.
    const auto add = [&](const VarData& key, std::size_t offset, const VarData& item) {
      if (entries->HasKey(key)) {
        document_.Fail(offset, "this key is given twice in one dictionary (an earlier key equals "
                               "it; text keys ignore letter case)");
      }
      entries->Set(key, item);
    };
    if (value.kind == Kind::Object) {
      for (const JsonMember& member : value.members) {
        JsonNode key;
        key.kind = Kind::String;
        key.text = member.key;
        key.offset = member.key_offset;
        add(Text(key, Form::Unicode), member.key_offset, Read(member.value));
      }
      return dictionary;
    }
    for (const JsonNode& pair : value.items) {
      if (pair.kind != Kind::Array || pair.items.size() != 2) {
        document_.Fail(pair.offset, std::string("a dictionary entry is a [key, value] pair, not ") +
                                        (pair.kind == Kind::Array ? "an array of " +
                                                                        std::to_string(pair.items.size())
                                                                  : std::string(pair.KindName())));
      }
      add(Read(pair.items[0]), pair.items[0].offset, Read(pair.items[1]));
    }
    return dictionary;
  }

  VarData Raw(const JsonNode& value) const {
    if (value.kind != Kind::String) Expect(value, "Raw", "its bytes in hexadecimal (\"00ff\")");
    const std::string& hex = value.text;
    // The even length is what keeps hex[i + 1] inside the string in the loop below, and the second
    // test keeps the byte count within the 32 bits it is cast to.
    if (hex.size() % 2 != 0 || hex.size() / 2 > 0xFFFFFFFFu) {
      document_.Fail(value.offset, "\"Raw\" takes an even number of hexadecimal digits");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const int high = HexDigit(hex[i]);
      const int low = HexDigit(hex[i + 1]);
      if (high < 0 || low < 0) {
        document_.Fail(value.offset, "\"Raw\" takes hexadecimal digits only, 0 to 9 and a to f");
      }
      // Two digits make one byte, the high one first: "ff" is 15 * 16 + 15 = 255.
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return VarData::Adopt(VarDataType::Raw,
                          NewRawGuts(bytes.empty() ? nullptr : bytes.data(),
                                     static_cast<std::uint32_t>(bytes.size())));
  }

  // Returns -1 for a character that is no digit, which the caller must test before combining two
  // results.
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The three keys may come in any order and any may be left out: {"second": 7} gives the numbers
  // 0 and 7 and holds an empty value.
  VarData Cell(const JsonNode& value) const {
    if (value.kind != Kind::Object) {
      Expect(value, "Cell", "an object {\"first\": 0, \"second\": 0, \"value\": cell}");
    }
    std::uint16_t numbers[2] = {0, 0};
    VarData held;
    for (const JsonMember& member : value.members) {
      if (member.key == "first" || member.key == "second") {
        numbers[member.key == "first" ? 0 : 1] = static_cast<std::uint16_t>(
            Bounded(member.value, member.key.c_str(), 0xFFFF, "0 to 65535"));
      } else if (member.key == "value") {
        held = Read(member.value);
      } else {
        document_.Fail(member.key_offset, "unknown key \"" + member.key +
                                              "\" in a cell; a cell has \"first\", \"second\" "
                                              "and \"value\"");
      }
    }
    return VarData::Adopt(VarDataType::Cell, NewCellGuts(numbers[0], numbers[1], held));
  }

  const JsonDocument& document_;
};

// A table read from its tree: whole, or row by row as a streaming read
// hands the rows on (StreamOptions::row) and then the rest of the table.
// Complaints come in the order of the text: the members before "rows" are
// looked at when the first row arrives, while their text is still there.
class TableReader {
 public:
  // Header cell 0 holds the name, which may come after the rows: it is
  // held by an empty name until the table is read whole.
  TableReader() { table_.SetName(AString("")); }

  // A row of `node`, the table as read so far.
  void Row(const JsonDocument& document, const JsonNode& node, const JsonNode& row) {
    if (!begun_) {
      Begin(document, node);
      // The text of the table's start goes with the rows: its place is
      // found now, for a complaint about the table at its end.
      start_ = document.PlaceOf(node.offset);
      start_found_ = true;
    }
    AddRow(document, row);
  }

  // The table, its tree now read whole (without the rows handed on).
  VarDataTable Finish(const JsonDocument& document, const JsonNode& node) {
    if (!begun_) Begin(document, node);
    CheckMembers(document, node, node.members.size());
    if (!named_) {
      if (start_found_) document.FailAt(start_, "the table has no \"name\"");
      document.Fail(node.offset, "the table has no \"name\"");
    }
    table_.SetName(AString(name_.c_str()));
    return std::move(table_);
  }

 private:
  void Begin(const JsonDocument& document, const JsonNode& node) {
    begun_ = true;
    if (node.kind != Kind::Object) {
      document.Fail(node.offset, std::string("a table is an object {\"name\": ..., \"rows\": "
                                             "[...]}, not ") + node.KindName());
    }
    // The members before the one being read ("rows", whose rows come next).
    CheckMembers(document, node, node.members.empty() ? 0 : node.members.size() - 1);
  }

  // Looks at the members not yet looked at, up to `end`.
  void CheckMembers(const JsonDocument& document, const JsonNode& node, std::size_t end) {
    const CellReader cells(document);
    for (; checked_ < end; ++checked_) {
      const JsonMember& member = node.members[checked_];
      if (member.key == "name") {
        name_ = cells.CheckedText(member.value, "the table's name");
        named_ = true;
      } else if (member.key == "rows") {
        if (member.value.kind != Kind::Array) {
          document.Fail(member.value.offset, std::string("\"rows\" is an array of rows, not ") +
                                                 member.value.KindName());
        }
        for (const JsonNode& row : member.value.items) AddRow(document, row);
      } else {
        document.Fail(member.key_offset, "unknown key \"" + member.key +
                                             "\" in a table; a table has \"name\" and \"rows\"");
      }
    }
  }

  void AddRow(const JsonDocument& document, const JsonNode& row) {
    const CellReader cells(document);
    if (row.kind != Kind::Object) {
      document.Fail(row.offset, std::string("a row is an object from column name to cell, not ") +
                                    row.KindName());
    }
    if (rows_ == std::numeric_limits<std::int32_t>::max()) {
      document.Fail(row.offset, "a table holds at most 2147483647 data rows");
    }
    std::unordered_set<std::string> columns;
    for (const JsonMember& member : row.members) {
      JsonNode key;
      key.kind = Kind::String;
      key.text = member.key;
      key.offset = member.key_offset;
      const std::string& column = cells.CheckedText(key, "a column name");
      if (!columns.insert(Folded(column)).second) {
        document.Fail(member.key_offset, "the column \"" + Shortened(column) +
                                             "\" appears twice in this row (column names "
                                             "ignore letter case)");
      }
      table_.SetCell(rows_, AString(column.c_str()), cells.Read(member.value));
    }
    ++rows_;
  }

  VarDataTable table_;
  std::int32_t rows_ = 0;
  std::size_t checked_ = 0;  // the members looked at
  bool begun_ = false;
  bool named_ = false;
  std::string name_;
  JsonDocument::Place start_{1, 1};
  bool start_found_ = false;
};

VarDataTable ReadTable(const JsonDocument& document, const JsonNode& node) {
  return TableReader().Finish(document, node);
}

}  // namespace

VarData ReadCell(const JsonDocument& document, const JsonNode& node) {
  return CellReader(document).Read(node);
}

namespace {

// The name of element `index` of a document's array of tables.
std::string ElementName(const JsonDocument& document, std::size_t index) {
  return document.source + "[" + std::to_string(index) + "]";
}

// The tables of a document's root: the root itself when it is an object
// (its rows, when a streaming read handed them on, in `reader`), else each
// element of the array (unless a streaming read has taken them already);
// any other root is refused.
void TakeRootTables(const JsonDocument& document, bool elements_taken, TableReader& reader,
                    const std::function<void(NamedTable&&)>& take) {
  const JsonNode& root = document.root;
  if (root.kind == Kind::Object) {
    take(NamedTable{document.source, reader.Finish(document, root)});
    return;
  }
  if (root.kind != Kind::Array) {
    document.Fail(root.offset, std::string("a table file holds a table (an object) or an array "
                                           "of tables, not ") + root.KindName());
  }
  if (elements_taken) return;
  std::size_t index = 0;
  for (const JsonNode& item : root.items) {
    take(NamedTable{ElementName(document, index++), ReadTable(document, item)});
  }
}

// The streaming read of tables around `read`, which reads the document with
// the options given.
template <class Read>
void StreamTables(const Read& read, const std::function<void(NamedTable&&)>& take,
                  const std::function<void(std::uint64_t)>& progress) {
  // The table being read: its rows are added as they are read.
  TableReader reader;
  StreamOptions options;
  options.progress = progress;
  options.row = [&reader](const JsonDocument& document, const JsonNode& table,
                          const JsonNode& row) { reader.Row(document, table, row); };
  options.element = [&take, &reader](const JsonDocument& document, const JsonNode& node,
                                     std::size_t index) {
    TableReader done = std::move(reader);
    reader = TableReader();
    take(NamedTable{ElementName(document, index), done.Finish(document, node)});
  };
  TakeRootTables(read(options), true, reader, take);
}

}  // namespace

std::vector<NamedTable> ReadTables(const JsonDocument& document) {
  std::vector<NamedTable> tables;
  TableReader reader;
  TakeRootTables(document, false, reader,
                 [&tables](NamedTable&& table) { tables.push_back(std::move(table)); });
  return tables;
}

// Tables reach `take` while the file is still being parsed. If the third element is faulty, the
// first two have been taken before the complaint is raised, so a caller must not read their
// arrival as approval of the whole file.
void ReadTableFile(const std::string& path, std::uint64_t max_size,
                   const std::function<void(NamedTable&&)>& take,
                   const std::function<void(std::uint64_t)>& progress) {
  StreamTables([&](const StreamOptions& options) { return ReadJsonFile(path, max_size, options); },
               take, progress);
}

// Works as ReadTableFile does, on a stream that the caller has opened and still has to close.
void ReadTableStream(std::FILE* file, const std::string& source, std::uint64_t max_size,
                     const std::function<void(NamedTable&&)>& take,
                     const std::function<void(std::uint64_t)>& progress) {
  StreamTables(
      [&](const StreamOptions& options) {
        return ReadJsonStream(file, source, max_size, options);
      },
      take, progress);
}

namespace {

// The columns of a table as its JSON rows name them: each name once, in
// header order, and where column c's cell goes in a row. A name given twice
// keeps its first place and its last cell, as a lookup would.
struct RowLayout {
  std::vector<std::string> names;
  std::vector<std::size_t> places;

  explicit RowLayout(const VarDataTable& table) {
    const std::vector<AString> columns = table.ColumnNames();
    std::unordered_map<std::string, std::size_t> first_place;
    names.reserve(columns.size());
    places.reserve(columns.size());
    for (const AString& column : columns) {
      std::string name = column.c_str();
      const auto [at, added] = first_place.emplace(name, names.size());
      places.push_back(at->second);
      if (added) names.push_back(std::move(name));
    }
  }

  // Data row r. The members are appended in column order: looking each name
  // up in the ordered object (a linear search) would make a wide row
  // quadratic.
  Json Row(const VarDataTable& table, std::uint32_t r) const {
    Json row = Json::object();
    Json::object_t& members = row.get_ref<Json::object_t&>();
    members.reserve(names.size());
    for (const std::string& name : names) members.emplace_back(name, Json());
    for (std::size_t c = 0; c < places.size(); ++c) {
      std::next(members.begin(), static_cast<std::ptrdiff_t>(places[c]))->second =
          ValueJson(table.GetCell(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)));
    }
    return row;
  }
};

}  // namespace

std::string DumpIndented(const Json& json, std::size_t indent) {
  std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
  if (indent == 0) return text;
  std::string pad(1 + indent, ' ');
  pad[0] = '\n';
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += pad;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Json TableJson(const VarDataTable& table) {
  Json json = Json::object();
  json["name"] = std::string(table.GetName().c_str());
  Json rows = Json::array();
  const RowLayout layout(table);
  for (std::uint32_t r = 0; r < table.RowCount(); ++r) rows.push_back(layout.Row(table, r));
  json["rows"] = std::move(rows);
  return json;
}

void WriteTableJson(const VarDataTable& table, std::size_t indent,
                    const std::function<void(const std::string&)>& write) {
  const std::string pad(indent, ' ');
  write("{\n" + pad + "  \"name\": " + DumpIndented(Json(std::string(table.GetName().c_str())), 0) +
        ",\n" + pad + "  \"rows\": ");
  const std::uint32_t count = table.RowCount();
  if (count == 0) {
    write("[]\n" + pad + "}");
    return;
  }
  write("[\n");
  const RowLayout layout(table);
  for (std::uint32_t r = 0; r < count; ++r) {
    write(pad + "    " + DumpIndented(layout.Row(table, r), indent + 4) +
          (r + 1 < count ? ",\n" : "\n"));
  }
  write(pad + "  ]\n" + pad + "}");
}

}  // namespace vardata
