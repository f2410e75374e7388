// vardata render: numbers under the display formats (RenderDouble).
#include <charconv>
#include <cstdint>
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

// A display format code from the command line: decimal digits, 0 to 73.
// The renderer takes every other code for code 0; the tool refuses it, so
// that a mistyped code does not pass for General.
std::int32_t ParseCode(const std::string& text) {
  std::uint64_t code = 0;
  const std::string problem =
      DecimalProblem(text, 0, static_cast<std::uint64_t>(kDisplayFormatCount - 1), false, code);
  if (!problem.empty()) {
    throw UnusableInput("render: the display format code \"" + text + "\" " + problem +
                        "; the codes are 0 to " + std::to_string(kDisplayFormatCount - 1));
  }
  return static_cast<std::int32_t>(code);
}

// "a buffer of 32 bytes", "a buffer of 1 byte".
std::string BufferText(std::uint32_t size) {
  return "a buffer of " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

int RenderOne(const RenderOptions& options) {
  if (options.arguments.size() < 2) {
    throw UnusableInput("render: give a display format code and at least one value "
                        "(render CODE VALUE...), or --all and one value");
  }
  const std::int32_t code = ParseCode(options.arguments[0]);
  const std::vector<std::string> inputs = WithStandardInputLines(
      std::vector<std::string>(options.arguments.begin() + 1, options.arguments.end()));
  std::vector<double> values;
  for (const std::string& input : inputs) values.push_back(ParseValue(input));

  if (options.json) {
    Json renderings = Json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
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
  WriteOutput("display format " + std::to_string(code) + " (" + DisplayFormatName(code) + "), " +
              BufferText(options.size) + "\n");
  TextTable table({"input", "value", "result", "text"}, {false, false, true, false});
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Rendering r = Render(values[i], code, options.size);
    table.Add({inputs[i], NumberText(values[i]), std::to_string(r.result), "\"" + r.text + "\""});
  }
  table.Print();
  return kExitPass;
}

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
  WriteOutput("the value " + shown + (shown == input ? "" : " (" + Printable(input) + ")") +
              " under every display format, " + BufferText(options.size) + "\n");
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
