// The JSON form of message tables: what the writer gives, the reader reads
// back as the same table, and the text conversions under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.h"
#include "json_input.h"
#include "progress.h"
#include "table_json.h"

namespace {

using vardata::Json;

#if defined(_WIN32)
#define QW(text) L##text
#else
#define QW(text) u##text
#endif

// Every tag in its typed form and every shorthand, nested forms included.
constexpr const char* kEveryForm = R"({"name": "Mixed", "rows": [
  {"u": "x \u00e9 \ud83d\ude00", "d": 2.5, "b": true, "e": null, "s": [1, "two", [3]],
   "nt": {"Unicode": null}, "an": {"Ansi": "8-bit"}, "i64": {"UInt64": 18446744073709551615},
   "nan": {"Double": "NaN"}, "z": -0, "v": {"Void": null}, "R8": {"Reserved8": null},
   "R11": {"Reserved11": null}, "dict": {"Dictionary": [[{"UInt64": 7}, "seven"], [false, {}]]},
   "dk": {"Dictionary": {"k": {"Sequence": []}}}, "raw": {"Raw": "00ff"},
   "c": {"Cell": {"first": 1, "second": 2, "value": {"Ansi": "held"}}}, "t": {"Tag": 4660}},
  {"u": {"Unicode": "second row"}, "late": {"Bool": false}}
]})";

std::string Written(const VarDataTable& table) {
  return vardata::TableJson(table).dump(-1, ' ', false, Json::error_handler_t::strict);
}

TEST(TableJsonTest, WrittenTablesReadBackUnchanged) {
  // "{}" is no cell: the dictionary holds an empty one only as a typed form.
  std::string text = kEveryForm;
  text.replace(text.find("{}"), 2, R"({"Dictionary": []})");
  std::vector<vardata::NamedTable> first;
  try {
    first = vardata::ReadTables(vardata::ParseJson("mixed.json", text));
  } catch (const vardata::UnusableInput& error) {
    FAIL() << error.what();
  }
  ASSERT_EQ(first.size(), 1u);
  const std::string once = Written(first[0].table);
  const auto second = vardata::ReadTables(vardata::ParseJson("written.json", once));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(Written(second[0].table), once);
  // Columns keep the order in which they were first written.
  const std::vector<AString> columns = first[0].table.ColumnNames();
  ASSERT_EQ(columns.size(), 19u);
  EXPECT_STREQ(columns.front().c_str(), "u");
  EXPECT_STREQ(columns.back().c_str(), "late");
  EXPECT_EQ(first[0].table.RowCount(), 2u);
}

TEST(TableJsonTest, ShorthandAndTypedFormsGiveTheTags) {
  struct Case {
    const char* cell;
    VarDataType type;
  } cases[] = {
      {R"("x")", VarDataType::Unicode},     {R"({"Ansi": "x"})", VarDataType::Ansi},
      {"2", VarDataType::Double},           {R"({"UInt64": 2})", VarDataType::UInt64},
      {"true", VarDataType::Bool},          {"null", VarDataType::Empty},
      {"[1]", VarDataType::Sequence},       {R"({"Dictionary": {}})", VarDataType::Dictionary},
      {R"({"Raw": ""})", VarDataType::Raw}, {R"({"Cell": {}})", VarDataType::Cell},
      {R"({"Void": null})", VarDataType::Void},
  };
  for (const Case& c : cases) {
    const vardata::JsonDocument document = vardata::ParseJson("cell.json", c.cell);
    EXPECT_EQ(vardata::ReadCell(document, document.root).Type(), c.type) << c.cell;
  }
}

// Each rejection names the place: the file, line and column of the value.
TEST(TableJsonTest, RejectionsNameTheirPlace) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"name\": \"A\",\n \"rows\": [{\"t\": {\"UInt64\": -1}}]}",
       "t.json:2:28: the number -1 is out of range for UInt64 (0 to 18446744073709551615)"},
      {"{\"name\": \"A\", \"rows\": [{\"t\": {\"Uint64\": 1}}]}",
       "t.json:1:31: unknown type name \"Uint64\" (did you mean \"UInt64\"?)"},
      {"{\"name\": \"A\", \"name\": \"B\"}", "t.json:1:15: the key \"name\" appears twice in one object"},
      {"[1,\n x]", "t.json:2:2: syntax error while parsing value - invalid literal; last read: "
                   "'1,<U+000A> x'"},
  };
  for (const Case& c : cases) {
    try {
      vardata::ReadTables(vardata::ParseJson("t.json", c.text));
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const vardata::UnusableInput& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(TableJsonTest, NestingStopsAtTheStatedDepth) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_NO_THROW(vardata::ParseJson("deep.json", nested(vardata::kMaxJsonDepth)));
  EXPECT_THROW(vardata::ParseJson("deep.json", nested(vardata::kMaxJsonDepth + 1)),
               vardata::UnusableInput);
}

// The parser takes a NUL byte for the end of its input; the reader rejects
// one wherever it is, so a text is exactly one JSON text, blanks around it
// allowed.
TEST(TableJsonTest, TextIsExactlyOneJsonText) {
  using namespace std::string_literals;
  const std::string nul = ": a NUL byte, which no JSON text holds (in a string it is written "
                          "\\u0000)";
  struct Case {
    std::string text;
    std::string message;  // empty: accepted
  } cases[] = {
      {"{\"name\":\"TraceNames\"}\0garbage"s, "t.json:1:22" + nul},
      {"{\"name\":\"TraceNames\"}\0"s, "t.json:1:22" + nul},
      {"{\"name\":\"TraceNames\"}\n \0"s, "t.json:2:2" + nul},
      {"\0{\"name\":\"TraceNames\"}"s, "t.json:1:1" + nul},
      {"[12\0]"s, "t.json:1:4" + nul},
      {"{\"name\":\"Trace\0Names\"}"s, "t.json:1:15" + nul},
      {"{\"name\":\"TraceNames\"} {}", "t.json:1:23: syntax error while parsing value - unexpected "
                                   "'{'; expected end of input"},
      {"{\"name\":\"TraceNames\"} \t\r\n ", ""},
  };
  for (const Case& c : cases) {
    try {
      vardata::ReadTables(vardata::ParseJson("t.json", c.text));
      EXPECT_EQ(c.message, "") << "accepted: " << vardata::OneLine(c.text);
    } catch (const vardata::UnusableInput& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// A temporary file holding `text`, read from its start.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& text) : file_(std::tmpfile()) {
    if (file_ == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::rewind(file_);
  }
  ~TemporaryFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// A file is read no further than the byte that decides a rejection, and no
// further than one byte beyond the largest size.
TEST(TableJsonTest, ReadingStopsAtTheDecidingByte) {
  const std::string mebibyte_of_brackets(1 << 20, '[');
  const std::string table = R"({"name": "A"})";
  struct Case {
    std::string text;
    std::uint64_t max_size;
    const char* message;  // the start of it; empty: accepted
    long stop;            // where the stream stands after the reading
  } cases[] = {
      {std::string("[1, ") + '\0' + mebibyte_of_brackets, 1 << 30, "f.json:1:5: a NUL byte", 5},
      {"[1, x" + mebibyte_of_brackets, 1 << 30, "f.json:1:5: syntax error", 5},
      {mebibyte_of_brackets, 1 << 30, "f.json:1:1001: arrays and objects nest deeper", 1001},
      {table, table.size(), "", static_cast<long>(table.size())},
      {table, table.size() - 1,
       "f.json:1:13: the input is longer than 12 bytes (the limit that --max-input-size sets)",
       static_cast<long>(table.size())},
      {table + std::string(1 << 20, ' '), 1000, "f.json:1:1001: the input is longer than 1000",
       1001},
  };
  for (const Case& c : cases) {
    TemporaryFile file(c.text);
    ASSERT_NE(file.get(), nullptr);
    std::string message;
    try {
      vardata::ReadJsonStream(file.get(), "f.json", c.max_size);
    } catch (const vardata::UnusableInput& error) {
      message = error.what();
    }
    EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message) << message;
    EXPECT_EQ(message.empty(), *c.message == '\0') << message;
    EXPECT_EQ(std::ftell(file.get()), c.stop) << c.message;
  }
}

// Tables are handed on one at a time as they are read: the text kept stays
// about one table long however long the file, the places named after the
// dropped text are those of the whole text, and a complaint comes after the
// tables before it were handed on.
TEST(TableJsonTest, TablesAreHandedOnAsTheyAreRead) {
  const std::string table = "{\"name\": \"TraceNames\",\n \"rows\": [{\"Traces\": \"x\"}]}";
  std::string text = "[\n";
  const std::size_t count = 2000;
  for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? " " : ",\n ") + table;
  const std::string good = text + "\n]\n";
  const std::string bad = text + ",\n {\"name\": \"A\", \"rows\": [{\"t\": {\"UInt64\": -1}}]}\n]\n";

  TemporaryFile file(good);
  ASSERT_NE(file.get(), nullptr);
  std::size_t handed = 0;
  std::size_t longest_text = 0;
  vardata::StreamOptions options;
  options.element = [&](const vardata::JsonDocument& document, const vardata::JsonNode& node,
                        std::size_t index) {
    EXPECT_EQ(index, handed);
    EXPECT_EQ(node.kind, vardata::JsonNode::Kind::Object);
    EXPECT_TRUE(document.root.items.size() <= 1) << "the elements before were dropped";
    longest_text = std::max(longest_text, document.text.size());
    ++handed;
  };
  std::uint64_t progress = 0;
  options.progress = [&](std::uint64_t bytes) { progress = bytes; };
  const vardata::JsonDocument document =
      vardata::ReadJsonStream(file.get(), "f.json", good.size(), options);
  EXPECT_EQ(handed, count);
  EXPECT_TRUE(document.root.items.empty());
  EXPECT_LT(longest_text, 2 * table.size() + 8) << "the text kept is about one table";
  EXPECT_GT(progress, good.size() - 65536) << "the progress came every 64 KiB";

  // The same complaint as from the whole text at once, after every table
  // before it was handed on.
  std::string whole;
  try {
    vardata::ReadTables(vardata::ParseJson("f.json", bad));
  } catch (const vardata::UnusableInput& error) {
    whole = error.what();
  }
  EXPECT_EQ(whole.rfind("f.json:4002:42: the number -1 is out of range", 0), 0u) << whole;
  TemporaryFile bad_file(bad);
  ASSERT_NE(bad_file.get(), nullptr);
  std::size_t tables = 0;
  try {
    vardata::ReadTableStream(bad_file.get(), "f.json", bad.size(),
                             [&](vardata::NamedTable&& named) {
                               EXPECT_EQ(named.label, "f.json[" + std::to_string(tables) + "]");
                               ++tables;
                             });
    ADD_FAILURE() << "accepted";
  } catch (const vardata::UnusableInput& error) {
    EXPECT_EQ(std::string(error.what()), whole);
    EXPECT_EQ(error.file(), "f.json");
    EXPECT_EQ(error.line(), 4002u);
    EXPECT_EQ(error.column(), 42u);
  }
  EXPECT_EQ(tables, count);
}

// UInt64 beyond 2^53 is written as its digits, which JSON readers that keep
// numbers as doubles keep exactly; both forms read back.
TEST(TableJsonTest, LargeUInt64IsWrittenAsDigits) {
  struct Case {
    std::uint64_t number;
    const char* written;
  } cases[] = {
      {0, R"({"UInt64":0})"},
      {std::uint64_t{1} << 53, R"({"UInt64":9007199254740992})"},
      {(std::uint64_t{1} << 53) + 1, R"({"UInt64":"9007199254740993"})"},
      {18446744073709551615u, R"({"UInt64":"18446744073709551615"})"},
  };
  for (const Case& c : cases) {
    const std::string written = vardata::ValueJson(VarData(c.number)).dump();
    EXPECT_EQ(written, c.written);
    for (const std::string& form :
         {written, std::string(R"({"UInt64":)") + std::to_string(c.number) + "}"}) {
      const vardata::JsonDocument document = vardata::ParseJson("cell.json", form);
      EXPECT_EQ(vardata::ValueJson(vardata::ReadCell(document, document.root)).dump(), written)
          << form;
    }
  }
}

// Progress shows only on a terminal, only after the delay, at most four
// times a second, and is wiped at the end.
TEST(ProgressTest, ShowsAfterTheDelayOnATerminalOnly) {
  using namespace std::chrono_literals;
  vardata::Progress::Clock::time_point now{};
  const auto clock = [&now] { return now; };
  const auto written = [](std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) text.push_back(static_cast<char>(c));
    return text;
  };
  for (const bool terminal : {false, true}) {
    TemporaryFile out("");
    ASSERT_NE(out.get(), nullptr);
    {
      vardata::Progress progress(out.get(), terminal, 1s, clock);
      progress.Start("big.json");
      now += 500ms;
      progress.Update(1000000, 10);
      EXPECT_EQ(written(out.get()), "") << "nothing within the first second";
      now += 600ms;
      std::fseek(out.get(), 0, SEEK_END);
      progress.Update(2500000, 20);
      now += 100ms;
      std::fseek(out.get(), 0, SEEK_END);
      progress.Update(2600000, 21);  // too soon to rewrite
      std::fseek(out.get(), 0, SEEK_END);
      progress.Finish();
    }
    const std::string line = "vardata: big.json: 2.5 MB read, 20 tables checked";
    EXPECT_EQ(written(out.get()),
              terminal ? "\r" + line + "\r" + std::string(line.size(), ' ') + "\r" : "");
  }
}

TEST(TextConversionTest, Utf8AndUtf16RoundTripAndMalformedBytesBecomeReplacements) {
  const vardata::WideString wide = vardata::Utf8ToWide("a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(wide, vardata::WideString(QW("a\u00e9\U0001F600")));
  EXPECT_EQ(vardata::WideToUtf8(wide.c_str()), "a\xC3\xA9\xF0\x9F\x98\x80");
  // A cut sequence, an overlong form and a surrogate written in UTF-8.
  EXPECT_EQ(vardata::Utf8ToWide("\xE2\x82"), vardata::WideString(QW("\uFFFD\uFFFD")));
  EXPECT_EQ(vardata::Utf8ToWide("\xC0\xAF"), vardata::WideString(QW("\uFFFD\uFFFD")));
  EXPECT_EQ(vardata::Utf8ToWide("\xED\xA0\x80").size(), 3u);
  const qvd_wchar lone[] = {0xD800, 'x', 0};
  EXPECT_EQ(vardata::WideToUtf8(lone), "\xEF\xBF\xBDx");
  // Control characters are escaped as invalid bytes are, not dropped.
  EXPECT_EQ(vardata::OneLine("a\nb\xFF\xC3\xA9 "), "a\\x0Ab\\xFF\xC3\xA9");
}

}  // namespace
