// vardata render: numbers under the display formats (RenderDouble).
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "text_table.h"

namespace vardata {

namespace {

// A value from the command line: a number written as C writes it (read
// exactly, correctly rounded), else what the library's number reader or
// date-time reader makes of it (0x1F, 1e400, 12/31/2001 18:00, 1:30).
double ParseValue(const std::string& text) {
  // Tries the exact reading first and falls back to the library's readers on the unchanged text,
  // throwing UnusableInput when none of them takes it.
  std::string_view digits = text;
  // std::from_chars does not accept a leading plus sign, so it is cut off here. A plus sign alone
  // is left as it is and fails below.
  if (digits.size() > 1 && digits.front() == '+') digits.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must use up the whole text. For 12/31/2001 the parse stops after 12, and for 0x1F
  // after the 0, so both go on to the readers below; 1e400 goes there because it is out of range
  // for a double.
  if (error == std::errc() && end == digits.data() + digits.size()) return value;
  // The number reader comes before the date-time reader, and whichever succeeds overwrites what a
  // partial parse left in value.
  if (ReadNumber(text.c_str(), &value) || ReadDateTime(text.c_str(), &value)) return value;
  throw UnusableInput("render: the value \"" + text +
                      "\" is no number and no date-time text");
}

// Takes a decimal integer with nothing before or after it, so 3x, an empty text and a plus sign
// are all refused. The range is not checked: a code such as 74 is passed on, and CodeLabel tells
// the user how it is treated.
std::int32_t ParseCode(const std::string& text) {
  std::int32_t code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UnusableInput("render: the display format code \"" + text +
                        "\" is no integer (0 to 73)");
  }
  return code;
}

// Adds a remark for a code outside the known ones, so that the user sees why the output looks like
// that of code 0.
std::string CodeLabel(std::int32_t code) {
  std::string label = std::string(DisplayFormatName(code));
  if (code < 0 || code >= kDisplayFormatCount) label += ", as code 0: the code is outside 0 to 73";
  return label;
}

// Renders one or more values under a single code. The first argument is the code and the rest are
// values, which is why at least two are needed.
int RenderOne(const RenderOptions& options) {
  if (options.arguments.size() < 2) {
    throw UnusableInput("render: give a display format code and at least one value "
                        "(render CODE VALUE...), or --all and one value");
  }
  const std::int32_t code = ParseCode(options.arguments[0]);
  const std::vector<std::string> inputs = WithStandardInputLines(
      std::vector<std::string>(options.arguments.begin() + 1, options.arguments.end()));
  std::vector<double> values;
  // Every value is parsed before any output, so one unusable value ends the command without a
  // half-printed table. The order is kept, and values[i] belongs to inputs[i] in both loops below.
  for (const std::string& input : inputs) values.push_back(ParseValue(input));

  if (options.json) {
    Json renderings = Json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Each rendering gets the buffer size that the user chose, so a small size shows what the
      // library does when the text does not fit.
      const Rendering r = Render(values[i], code, options.size);
      renderings.push_back(Json{{"input", inputs[i]},
                                {"value", NumberJson(values[i])},
                                {"result", r.result},
                                {"text", r.text}});
    }
    PrintJson(Json{{"code", code},
                   {"name", DisplayFormatName(code)},
                   {"size", options.size},
                   {"renderings", std::move(renderings)}});
    return kExitPass;
  }
  std::printf("display format %d (%s), a buffer of %u bytes\n", static_cast<int>(code),
              CodeLabel(code).c_str(), static_cast<unsigned>(options.size));
  TextTable table({"input", "value", "result", "text"}, {false, false, true, false});
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Rendering r = Render(values[i], code, options.size);
    table.Add({inputs[i], NumberText(values[i]), std::to_string(r.result), "\"" + r.text + "\""});
  }
  table.Print();
  return kExitPass;
}

// Renders one value under each code from 0 up to kDisplayFormatCount. No code is given here, so
// the single argument is the value itself.
int RenderAll(const RenderOptions& options) {
  if (options.arguments.size() != 1) {
    throw UnusableInput("render: --all takes exactly one value, not " +
                        std::to_string(options.arguments.size()));
  }
  const std::string& input = options.arguments[0];
  const double value = ParseValue(input);
  if (options.json) {
    Json renderings = Json::array();
    for (std::int32_t code = 0; code < kDisplayFormatCount; ++code) {
      const Rendering r = Render(value, code, options.size);
      renderings.push_back(Json{{"code", code},
                                {"name", DisplayFormatName(code)},
                                {"result", r.result},
                                {"text", r.text}});
    }
    PrintJson(Json{{"input", input},
                   {"value", NumberJson(value)},
                   {"size", options.size},
                   {"renderings", std::move(renderings)}});
    return kExitPass;
  }
  const std::string shown = NumberText(value);
  // The input is repeated in parentheses only when it differs from the number as shown, as a date
  // text does. The temporary string behind c_str lives until the printf call has ended.
  std::printf("the value %s%s under every display format, a buffer of %u bytes\n",
              shown.c_str(), shown == input ? "" : (" (" + input + ")").c_str(),
              static_cast<unsigned>(options.size));
  TextTable table({"code", "name", "result", "text"}, {true, false, true, false});
  for (std::int32_t code = 0; code < kDisplayFormatCount; ++code) {
    const Rendering r = Render(value, code, options.size);
    table.Add({std::to_string(code), DisplayFormatName(code), std::to_string(r.result),
               "\"" + r.text + "\""});
  }
  table.Print();
  return kExitPass;
}

}  // namespace

int RunRender(const RenderOptions& options) {
  // The two modes read the arguments differently: with --all the first one is a value, otherwise
  // it is a display format code.
  return options.all ? RenderAll(options) : RenderOne(options);
}

}  // namespace vardata
