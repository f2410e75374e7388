#include "common.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace vardata {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Checks nothing itself: the caller passes a code up to U+10FFFF that is no surrogate, as
// WideToUtf8 does by replacing unpaired halves first. For example, U+20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string Hex(const std::uint8_t* data, std::uint32_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Widened before doubling, so that where size_t has 64 bits a length of 2^31 or more does not
  // wrap round.
  hex.reserve(std::size_t{length} * 2);
  for (std::uint32_t i = 0; i < length; ++i) {
    hex.push_back(kDigits[data[i] >> 4]);
    hex.push_back(kDigits[data[i] & 0x0F]);
  }
  return hex;
}

// The guts of `value` through interface `iid`, with a reference that the
// holder releases.
template <class Interface>
class GutsAs {
 public:
  // Without guts, or when QueryInterface gives anything but S_OK, the holder stays empty and tests
  // false, so callers must test it before using ->. `iid` must be the identifier of `Interface`,
  // because the cast from void* checks nothing.
  GutsAs(const VarData& value, const IID& iid) {
    void* object = nullptr;
    if (IVarDataGuts* guts = value.Guts(); guts != nullptr &&
                                           guts->QueryInterface(iid, &object) == S_OK) {
      interface_ = static_cast<Interface*>(object);
    }
  }
  ~GutsAs() {
    if (interface_ != nullptr) interface_->Release();
  }
  // A copy would release the same reference a second time.
  GutsAs(const GutsAs&) = delete;
  GutsAs& operator=(const GutsAs&) = delete;
  Interface* operator->() const { return interface_; }
  explicit operator bool() const { return interface_ != nullptr; }

 private:
  Interface* interface_ = nullptr;
};

// An iterator of a dictionary, ended with its Destroy.
struct IteratorEnd {
  void operator()(IVarDataIterator* iterator) const {
    if (iterator != nullptr) iterator->Destroy();
  }
};
using Iterator = std::unique_ptr<IVarDataIterator, IteratorEnd>;

// Asks for 8-bit text first and for 16-bit text only if that fails. The 8-bit bytes go into the
// JSON unconverted, so they need not be valid UTF-8; dumping such JSON needs the `replace` error
// handler, without which it would throw.
Json TextJson(const VarData& value) {
  const char* text = nullptr;
  if (value.GetText(&text)) return Json(std::string(text));
  const qvd_wchar* wide = nullptr;
  if (value.GetText(&wide)) return Json(WideToUtf8(wide));
  return Json("");
}

}  // namespace

WideString Utf8ToWide(std::string_view text) {
  WideString out;
  // Enough for any input: no sequence gives more 16-bit units than it has bytes.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Malformed is the starting assumption, and only a sequence that passes every test below
    // changes it. With length 1, decoding resumes at the very next byte, so a cut-off E2 82 gives
    // two replacements, one per byte.
    char32_t code = kReplacement;
    std::size_t length = 1;
    if (byte < 0x80) {
      code = byte;
    } else {
      std::size_t extra = 0;
      char32_t first = 0;
      if ((byte & 0xE0) == 0xC0) {
        extra = 1;
        first = byte & 0x1F;
      } else if ((byte & 0xF0) == 0xE0) {
        extra = 2;
        first = byte & 0x0F;
      } else if ((byte & 0xF8) == 0xF0) {
        extra = 3;
        first = byte & 0x07;
      }
      // The sequence's continuation bytes must all be there.
      if (extra != 0 && extra < text.size() - i) {
        char32_t value = first;
        bool ok = true;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
          const auto next = static_cast<unsigned char>(text[i + k]);
          ok = (next & 0xC0) == 0x80;
          value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and codes beyond U+10FFFF are malformed.
        static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
        // `extra` is also the index of the smallest code that needs that many continuation bytes.
        // C0 80 decodes to 0, which is below 0x80, and is refused as overlong.
        if (ok && value >= kSmallest[extra] && value <= 0x10FFFF &&
            !(value >= 0xD800 && value <= 0xDFFF)) {
          code = value;
          length = extra + 1;
        }
      }
    }
    if (code >= 0x10000) {
      // For U+1F600 the offset is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      const char32_t offset = code - 0x10000;
      out.push_back(static_cast<qvd_wchar>(0xD800 + (offset >> 10)));
      out.push_back(static_cast<qvd_wchar>(0xDC00 + (offset & 0x3FF)));
    } else {
      out.push_back(static_cast<qvd_wchar>(code));
    }
    i += length;
  }
  return out;
}

std::string WideToUtf8(const qvd_wchar* text) {
  std::string out;
  // Null gives an empty text. Otherwise the text must end with a zero unit, which is the only
  // thing that stops the loop.
  if (text == nullptr) return out;
  for (const qvd_wchar* p = text; *p != 0; ++p) {
    const char32_t unit = static_cast<std::uint16_t>(*p);
    char32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The unit at `p` is not zero, so p[1] is at worst the terminator, which is no low surrogate
      // and leads to the replacement.
      const char32_t low = static_cast<std::uint16_t>(p[1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        // Skips the low half here; the loop's own step then moves past the pair.
        ++p;
      } else {
        code = kReplacement;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::string Printable(std::string_view text) {
  std::string line;
  std::size_t i = 0;
  const auto escape = [&line](unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
    line += escaped;
  };
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        escape(byte);
      } else {
        line.push_back(static_cast<char>(byte));
      }
      ++i;
      continue;
    }
    // A sequence is valid when the decoder takes it whole as one character
    // other than the replacement that it gives for a malformed one.
    std::size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                       : (byte & 0xF8) == 0xF0 ? 4 : 1;
    if (length > text.size() - i) length = 1;
    const std::string_view sequence = text.substr(i, length);
    const WideString decoded = Utf8ToWide(sequence);
    if (length > 1 && (static_cast<std::uint16_t>(decoded[0]) != 0xFFFD ||
                       sequence == "\xEF\xBF\xBD")) {
      line.append(sequence);
      i += length;
      continue;
    }
    escape(byte);
    ++i;
  }
  return line;
}

std::string OneLine(std::string_view text) {
  std::string line = Printable(text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string NumberText(double value) {
  // NaN and the infinities are settled first, since to_chars would spell them "nan" and "inf".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "?";
  return std::string(buffer, end);
}

Json NumberJson(double value) {
  // The JSON library would write a number that is not finite as null, and NaN and the infinities
  // could no longer be told apart.
  if (std::isfinite(value)) return Json(value);
  return Json(NumberText(value));
}

std::string TagText(VarDataType type) {
  if (const char* name = VarDataTypeName(type)) return name;
  char text[16];
  std::snprintf(text, sizeof text, "tag 0x%04X", static_cast<unsigned>(TagNumber(type)));
  return text;
}

// The result is an object with exactly one member, and Describe relies on this when it reads the
// first member without looking further.
Json ValueJson(const VarData& value) {
  const VarDataType type = value.Type();
  Json payload;
  switch (type) {
    case VarDataType::Void:
    case VarDataType::Empty:
    case VarDataType::Reserved8:
    case VarDataType::Reserved11:
      payload = nullptr;
      break;
    case VarDataType::Bool:
      payload = value.ToBool();
      break;
    case VarDataType::Double:
      payload = NumberJson(value.ToDouble());
      break;
    case VarDataType::UInt64: {
      // No conversion gives the integer exactly (ToDouble reads it as days),
      // so it is read from the payload, at the offset that the layout
      // contract of VarData fixes for every module.
      std::uint64_t number = 0;
      // Copying the bytes avoids reading the payload through a pointer of another type, which the
      // aliasing rules forbid.
      std::memcpy(&number,
                  reinterpret_cast<const unsigned char*>(&value) + VarDataLayout::kPayloadOffset,
                  sizeof number);
      // Beyond 2^53 a double no longer holds every integer: such a number is
      // written as its digits, which every JSON reader keeps exactly.
      if (number > kLargestExactJsonInteger) {
        // 9007199254740992 (2^53) is still written as a number; 9007199254740993 becomes a string.
        payload = std::to_string(number);
      } else {
        payload = number;
      }
      break;
    }
    case VarDataType::Ansi:
    case VarDataType::Unicode:
      payload = TextJson(value);
      break;
    case VarDataType::Sequence: {
      // One look at the sequence for all its elements, instead of one
      // QueryInterface (and two count changes) per element.
      payload = Json::array();
      GutsAs<IVarDataSequence> sequence(value, IID_IVarDataSequence);
      if (sequence) {
        const std::uint32_t count = sequence->GetCount();
        for (std::uint32_t i = 0; i < count; ++i) payload.push_back(ValueJson(sequence->GetAt(i)));
      }
      break;
    }
    case VarDataType::Dictionary: {
      payload = Json::array();
      GutsAs<IVarDataDictionary> dictionary(value, IID_IVarDataDictionary);
      if (dictionary) {
        Iterator at(dictionary->Begin());
        Iterator end(dictionary->End());
        // If either iterator is null the loop does not run and the array stays empty.
        for (; at && end && !at->Equals(end.get()); at->Next()) {
          // Entries are [key, value] pairs because a key is itself a typed value, while a JSON
          // object takes only strings as keys.
          payload.push_back(Json::array({ValueJson(at->Key()), ValueJson(at->ConstValue())}));
        }
      }
      break;
    }
    case VarDataType::Raw: {
      // Stays the empty string when the interface or its data cannot be had.
      payload = "";
      GutsAs<IVarDataRaw> raw(value, IID_IVarDataRaw);
      const std::uint8_t* data = nullptr;
      std::uint32_t length = 0;
      if (raw && raw->GetData(&data, &length)) payload = Hex(data, length);
      break;
    }
    case VarDataType::Cell: {
      std::uint16_t first = 0;
      std::uint16_t second = 0;
      VarData held;
      GutsAs<IVarDataCell> cell(value, IID_IVarDataCell);
      // If the cell cannot be reached, both numbers stay 0 and `held` stays as constructed, and
      // these are what is written.
      if (cell) cell->GetContents(&first, &second, &held);
      payload = Json{{"first", first}, {"second", second}, {"value", ValueJson(held)}};
      break;
    }
    default:
      // Returns at once, so that the key is the fixed word "Tag" with the number as its value, not
      // the text from TagText. Describe recognises this key.
      return Json{{"Tag", TagNumber(type)}};
  }
  Json json = Json::object();
  json[TagText(type)] = std::move(payload);
  return json;
}

std::string Describe(const VarData& value) {
  const VarDataType type = value.Type();
  const Json json = ValueJson(value);
  // Refers into `json`, which must therefore outlive it.
  const Json& payload = json.begin().value();
  if (payload.is_null()) return TagText(type);
  if (json.begin().key() == "Tag") return TagText(type);
  // Formatted from the value, not from the payload: 5 shows as "5" where the JSON dump gives
  // "5.0", and NaN appears without quotes.
  if (type == VarDataType::Double) return TagText(type) + " " + NumberText(value.ToDouble());
  if (type == VarDataType::UInt64 && payload.is_string()) {
    // A number beyond 2^53 is a string in the payload; taking its text leaves out the quotes that
    // a dump would add.
    return TagText(type) + " " + payload.get<std::string>();
  }
  return TagText(type) + " " + payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Rendering Render(double value, std::int32_t code, std::uint32_t size) {
  // The buffer starts zero-filled, and the loop below stops at the first NUL or at the buffer's
  // end, so a rendering that fills it without a terminator is still read within bounds. With size
  // 0 the renderer gets a null pointer and the text is empty.
  std::vector<char> buffer(size);
  const std::int32_t result = RenderDouble(value, code, size == 0 ? nullptr : buffer.data(), size);
  std::string text;
  for (char c : buffer) {
    if (c == '\0') break;
    text.push_back(c);
  }
  return {text, result};
}

std::string UnusableInput::PlacedMessage(const std::string& file, std::size_t line,
                                         std::size_t column, const std::string& message) {
  std::string placed = file;
  if (line != 0) {
    placed.append(":").append(std::to_string(line));
    placed.append(":").append(std::to_string(column));
  }
  placed.append(": ").append(message);
  return placed;
}

Json ErrorJson(const UnusableInput& error) {
  Json json = Json::object();
  json["file"] = error.file().empty() ? Json(nullptr) : Json(error.file());
  json["line"] = error.line() == 0 ? Json(nullptr) : Json(error.line());
  // Follows the line, not the column's own value: without a line the column means nothing.
  json["column"] = error.line() == 0 ? Json(nullptr) : Json(error.column());
  json["message"] = error.message();
  return json;
}

void PrintComplaint(const std::string& what) {
  // What standard output holds comes first; a failure to write it is kept
  // for the end of the run.
  FlushOutput();
  std::fprintf(stderr, "vardata: %s\n", OneLine(what).c_str());
  std::fflush(stderr);
}

std::vector<std::string> WithStandardInputLines(const std::vector<std::string>& arguments) {
  std::vector<std::string> result;
  bool read = false;
  for (const std::string& argument : arguments) {
    if (argument != "-") {
      result.push_back(argument);
      continue;
    }
    if (read) continue;
    read = true;
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::string line;
    bool open_line = false;
    std::size_t line_number = 1;
    for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
      if (c == '\0') {
        // The library's texts end at a NUL: the line would be cut short.
        throw UnusableInput("<stdin>", line_number, line.size() + 1,
                            "a NUL byte, which no value or text holds (the library's texts "
                            "end at one)");
      }
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(std::move(line));
        line.clear();
        open_line = false;
        ++line_number;
      } else {
        line.push_back(static_cast<char>(static_cast<unsigned char>(c)));
        open_line = true;
      }
    }
    if (std::ferror(stdin) != 0) {
      throw UnusableInput("<stdin>", 0, 0, std::string("cannot read: ") + std::strerror(errno));
    }
    if (open_line) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.push_back(std::move(line));
    }
  }
  return result;
}

namespace {

// Whether a write of standard output failed, and errno then (0 when the
// failure was seen only in the stream's error state).
bool output_failed = false;
int output_error = 0;

void NoteOutputFailure() {
  if (output_failed) return;
  output_failed = true;
  output_error = errno;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void WriteOutput(std::string_view text) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) NoteOutputFailure();
}

void PrintJson(const Json& json) {
  std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
  text.push_back('\n');
  WriteOutput(text);
}

std::string FlushOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) NoteOutputFailure();
  if (std::ferror(stdout) != 0) NoteOutputFailure();
  if (!output_failed) return "";
  if (output_error == 0) return "cannot write the output";
  return std::string("cannot write the output: ") + std::strerror(output_error);
}

std::string DecimalProblem(std::string_view text, std::uint64_t min, std::uint64_t max,
                           bool bytes, std::uint64_t& value) {
  if (text.empty()) return "is not a number";
  if (AllDigits(text)) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < min ||
        number > max) {
      return "is out of range";
    }
    value = number;
    return "";
  }
  if ((text[0] == '+' || text[0] == '-') && AllDigits(text.substr(1))) {
    // Below the smallest value, which is never negative here.
    if (text[0] == '-' && text.substr(1).find_first_not_of('0') != std::string_view::npos) {
      return "is out of range";
    }
    return "has a sign (digits alone are read)";
  }
  if (text.size() > 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X' || text[1] == 'b' || text[1] == 'B' ||
       text[1] == 'o' || text[1] == 'O')) {
    return "is not a decimal number (digits alone are read)";
  }
  // A number with a fraction or an exponent (1.5, 1e3, -2.0), but no word
  // that the number reader also takes (inf, nan).
  bool only_number_characters = true;
  for (char c : text) {
    if (IsLetter(c) && c != 'e' && c != 'E') only_number_characters = false;
  }
  double number = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (only_number_characters && end == text.data() + text.size() &&
      (error == std::errc() || error == std::errc::result_out_of_range)) {
    if (error == std::errc() && std::floor(number) == number) {
      return "is not a decimal number (digits alone are read)";
    }
    // Beyond a double's range: too large, or too near 0 (1e-400).
    const bool tiny = text.find("e-") != std::string_view::npos ||
                      text.find("E-") != std::string_view::npos;
    return error == std::errc() || tiny ? "is not an integer" : "is out of range";
  }
  // A count with a unit: 16M, 64KiB, 1.5G.
  if (bytes) {
    const std::size_t unit = text.find_first_not_of("0123456789.");
    if (unit != 0 && unit != std::string_view::npos) {
      bool letters = true;
      for (char c : text.substr(unit)) letters = letters && IsLetter(c);
      if (letters) return "is not a number of bytes (digits alone: 16 MiB is 16777216)";
    }
  }
  return "is not a number";
}

std::string DecimalComplaint(std::string_view text, const std::string& problem,
                             const std::string& subject, std::uint64_t min, std::uint64_t max,
                             bool bytes) {
  std::string complaint = "\"";
  complaint.append(text).append("\" ").append(problem).append("; ").append(subject);
  complaint.append(bytes ? " is a number of bytes from " : " is an integer from ");
  complaint.append(std::to_string(min)).append(" to ").append(std::to_string(max));
  return complaint;
}

}  // namespace vardata
