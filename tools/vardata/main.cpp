// vardata: what the qvdynamic library does with a value, from the command
// line. The subcommands show the road of one message (demo), render numbers
// under the display formats (render), read texts as the string readings do
// (read), list the message formats (formats) and check message tables
// written as JSON against them (check).
//
// Exit status: 0 when everything passed, 1 when a check failed, 2 when the
// command line or the input could not be used, or the output could not be
// written; then one line on standard error says what and where, and with
// --json standard output has it as JSON too.
//
// Command line conventions: numbers are decimal digits alone; "--" ends the
// options wherever it stands after the command's name, and every word after
// it is an operand, also one that starts with '-'.
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "common.h"

namespace {

// Whether the command line asks for JSON: a --json before any "--". A
// complaint then goes to standard output as JSON too, and so do the help
// and the version.
bool WantsJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") return false;
    if (word == "--json") return true;
  }
  return false;
}

int Unusable(const vardata::UnusableInput& error, bool json) {
  if (json) vardata::PrintJson(vardata::Json{{"error", vardata::ErrorJson(error)}});
  vardata::PrintComplaint(error.what());
  return vardata::kExitUnusable;
}

int Unusable(const std::string& message, bool json) {
  return Unusable(vardata::UnusableInput(message), json);
}

// The help of every command in one style: the command's forms on the usage
// lines, its operands in upper case with what each is, and each option with
// the upper-case name of its value and no notation of the parser's own
// (types, ranges, REQUIRED).
class HelpFormatter : public CLI::Formatter {
 public:
  struct Operand {
    std::string name;
    std::string description;
  };
  struct Command {
    std::vector<std::string> forms;  // each after "Usage: vardata COMMAND"
    std::vector<Operand> operands;
  };

  // The forms and operands of the command (or program) of that name.
  void Describe(const std::string& name, Command command) {
    commands_[name] = std::move(command);
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    const auto found = commands_.find(app->get_name());
    if (found == commands_.end()) return CLI::Formatter::make_usage(app, name);
    std::string usage;
    for (const std::string& form : found->second.forms) {
      usage += (usage.empty() ? "Usage: " : "       ") + name + " " + form + "\n";
    }
    return usage;
  }

  std::string make_positionals(const CLI::App* app) const override {
    const auto found = commands_.find(app->get_name());
    if (found == commands_.end() || found->second.operands.empty()) return "";
    std::ostringstream out;
    out << "\nOperands:\n";
    for (const Operand& operand : found->second.operands) {
      CLI::detail::format_help(out, operand.name, operand.description, get_column_width());
    }
    return out.str();
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_expected_max() == 0 || option->get_type_name().empty()) return "";
    return " " + option->get_type_name();
  }

 private:
  std::map<std::string, Command> commands_;
};

// An option whose value is a decimal number from `min` to `max` (of bytes
// with `bytes`), handed to `store`; `subject` names the number in a
// complaint ("the year"), `value_name` in the help ("YEAR"). Given twice,
// the last one counts.
CLI::Option* AddNumberOption(CLI::App* command, const std::string& name,
                             const std::string& value_name, const std::string& description,
                             const std::string& subject, std::uint64_t min, std::uint64_t max,
                             bool bytes, std::function<void(std::uint64_t)> store) {
  return command
      ->add_option_function<std::string>(
          name,
          [=](const std::string& text) {
            std::uint64_t value = 0;
            const std::string problem = vardata::DecimalProblem(text, min, max, bytes, value);
            if (!problem.empty()) {
              throw CLI::ValidationError(
                  name, vardata::DecimalComplaint(text, problem, subject, min, max, bytes));
            }
            store(value);
          },
          description)
      ->type_name(value_name)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// The index in argv of the command's name: the first word that is no option
// and names a command (0 when none does).
int CommandIndex(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.empty() || word[0] == '-') continue;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == word) return i;
    }
    break;
  }
  return 0;
}

// A word after the command's name that starts with '-' and is no option of
// it: a value (a negative number, a text) that the parser took for an
// option.
std::string ValueLikeOption(const CLI::App& command, const std::vector<const char*>& words,
                            std::size_t command_index) {
  bool option_value = false;  // the word is the value of the option before it
  for (std::size_t i = command_index + 1; i < words.size(); ++i) {
    const std::string word = words[i];
    const bool was_value = option_value;
    option_value = false;
    if (word.size() < 2 || word[0] != '-' || was_value) continue;
    const std::string name = word.substr(0, word.find('='));
    const CLI::Option* known = nullptr;
    for (const CLI::Option* option : command.get_options()) {
      if (option->check_name(name)) known = option;
    }
    if (known != nullptr) {
      option_value = known->get_expected_max() != 0 && name.size() == word.size();
      continue;
    }
    // "--colour" is a misspelt option; "-inf", "-5" and "-x" look like values.
    if (word[1] != '-') return word;
  }
  return "";
}

// The parser's complaint in the tool's words where they differ: a word that
// is no option, an option without its value, no command.
std::string ParseComplaint(const CLI::ParseError& error) {
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::string one = "The following argument was not expected: ";
    const std::string more = "The following arguments were not expected: ";
    if (message.compare(0, one.size(), one) == 0) {
      const std::string word = message.substr(one.size());
      return (word.size() > 1 && word[0] == '-' ? "unknown option \"" : "unexpected operand \"") +
             word + "\"";
    }
    if (message.compare(0, more.size(), more) == 0) {
      return "unexpected operands: " + message.substr(more.size());
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::size_t colon = message.find(": ");
    if (colon != std::string::npos && message.find(" required ", colon) != std::string::npos &&
        message.size() > 8 && message.compare(message.size() - 8, 8, " missing") == 0) {
      return message.substr(0, colon) + ": the value is missing";
    }
  }
  if (message == "A subcommand is required") {
    return "no command given; the commands are demo, render, read, formats and check";
  }
  return message;
}

int Run(int argc, char** argv, bool json) {
  CLI::App app{"Shows what the qvdynamic library does with a value: its display formats, its "
               "text readers and its message formats.",
               "vardata"};
  // Set before the commands are added, which take the formatter, the help
  // option, the footer and the group from the program.
  auto help = std::make_shared<HelpFormatter>();
  app.formatter(help);
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.group("Commands");
  // The tool's own version, and the one of the library that it has loaded.
  app.set_version_flag("--version",
                       std::string("vardata " VARDATA_VERSION ", library ") + QvdVersionString(),
                       "Show the versions of the tool and of the library, and exit");
  app.require_subcommand(1);
  app.footer("Exit status: 0 when everything passed, 1 when a check failed, 2 when the command "
             "line or the input could not be used or the output could not be written. Run "
             "'vardata COMMAND --help' for a command's options.");
  help->Describe("vardata", {{"[OPTIONS] COMMAND [ARGUMENTS...]"}, {}});

  bool global_json = false;
  app.add_flag("--json", global_json, "Write JSON, whichever the command (also after it)");

  vardata::DemoOptions demo;
  CLI::App* demo_command = app.add_subcommand(
      "demo", "The road of one message: build the \"Archive\" request, check it against its "
              "format, read its cells back, render them, release the table.");
  help->Describe("demo", {{"[OPTIONS]"}, {}});
  demo_command->add_flag("--json", demo.json, "Write the steps as JSON");

  vardata::RenderOptions render;
  CLI::App* render_command = app.add_subcommand(
      "render", "Render numbers under a display format: 'render CODE VALUE...', or one value "
                "under all 74 codes: 'render --all VALUE'.");
  help->Describe(
      "render",
      {{"[OPTIONS] CODE VALUE...", "--all [OPTIONS] VALUE"},
       {{"CODE", "The display format code, 0 to 73"},
        {"VALUE", "A number (2.5, -1e-5, 0x1F, nan, inf) or a date-time text (12/31/2001 "
                  "18:00, 1:30); - reads one value per line from standard input; put -- "
                  "before a value that starts with '-' and a letter (render 3 -- -inf)"}}});
  render_command->add_option("operands", render.arguments);
  render_command->add_flag("--all", render.all, "Render one VALUE under every display format");
  AddNumberOption(render_command, "--size", "BYTES",
                  "The buffer size in bytes, NUL included, 0 to 65536 (default 32, the value "
                  "core's); a text that does not fit shows the overflow rule",
                  "the buffer size", 0, 65536, true,
                  [&render](std::uint64_t size) {
                    render.size = static_cast<std::uint32_t>(size);
                  });
  render_command->add_flag("--json", render.json, "Write JSON");

  vardata::ReadOptions read;
  CLI::App* read_command = app.add_subcommand(
      "read", "Read texts as the library's readers do: boolean word, number, date-time, and the "
              "resulting ToBool and ToDouble of the text as a value.");
  help->Describe("read", {{"[OPTIONS] TEXT..."},
                          {{"TEXT", "A text to read; - reads one text per line from standard "
                                    "input; put -- before a text that starts with '-' (read -- "
                                    "-x)"}}});
  read_command->add_option("operands", read.texts);
  read_command->add_flag("--table", read.table, "One row per text instead of a block each");
  AddNumberOption(read_command, "--year", "YEAR",
                  "The current year for two-digit years and month/day dates, 1900 to 65535 "
                  "(default: the clock's)",
                  "the year", 1900, 65535, false,
                  [&read](std::uint64_t year) { read.year = static_cast<std::int32_t>(year); });
  read_command->add_flag("--json", read.json, "Write JSON");

  vardata::FormatsOptions formats;
  CLI::App* formats_command = app.add_subcommand(
      "formats", "List the registered message formats, or one format's fields and types.");
  help->Describe("formats", {{"[OPTIONS] [NAME]"},
                             {{"NAME", "A format's name (letter case ignored)"}}});
  formats_command->add_option("operands", formats.name);
  formats_command->add_flag("--json", formats.json, "Write JSON");
  formats_command->add_flag("--template", formats.template_table,
                            "Write a JSON table for the format NAME, every field with a "
                            "sample of its type, to fill in and check");

  vardata::CheckOptions check;
  CLI::App* check_command = app.add_subcommand(
      "check", "Check message tables written as JSON against the formats their names give; "
               "exit status 1 when any fails.");
  help->Describe("check", {{"[OPTIONS] [FILE...]"},
                           {{"FILE", "A JSON file holding a table or an array of tables; - or "
                                     "no FILE reads standard input"}}});
  check_command->add_option("operands", check.files);
  AddNumberOption(check_command, "--max-input-size", "BYTES",
                  "The largest file, in bytes, that is read (default 16777216, 16 MiB); a "
                  "longer one is refused",
                  "the largest input size", 1, std::numeric_limits<std::uint64_t>::max(), true,
                  [&check](std::uint64_t size) { check.max_input_size = size; });
  check_command->add_flag("--json", check.json, "Write JSON");

  // A first word that is no option and no command is named as such (the
  // parser would only say that a command is required).
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--json") continue;
    if (word.empty() || word[0] == '-') break;
    try {
      app.get_subcommand(word);
    } catch (const CLI::OptionNotFound&) {
      return Unusable("unknown command \"" + word +
                          "\"; the commands are demo, render, read, formats and check",
                      json);
    }
    break;
  }

  // "--" after the command's name ends its options: the words after it are
  // operands, which the parser never sees, so that none is taken for an
  // option, wherever the "--" stands among the operands.
  const int command_index = CommandIndex(app, argc, argv);
  std::vector<const char*> words(argv, argv + argc);
  std::vector<std::string> operands;
  if (command_index != 0) {
    for (int i = command_index + 1; i < argc; ++i) {
      if (std::string(argv[i]) != "--") continue;
      words.resize(static_cast<std::size_t>(i));
      operands.assign(argv + i + 1, argv + argc);
      break;
    }
  }

  try {
    app.parse(static_cast<int>(words.size()), words.data());
  } catch (const CLI::CallForHelp&) {
    // The help of the command that the parser had reached, else the program's.
    const std::string text = app.help();
    if (json) {
      const std::vector<CLI::App*> reached = app.get_subcommands();
      const vardata::Json command =
          reached.empty() ? vardata::Json(nullptr) : vardata::Json(reached[0]->get_name());
      vardata::PrintJson(vardata::Json{{"command", command}, {"help", text}});
    } else {
      vardata::WriteOutput(text);
    }
    return vardata::kExitPass;
  } catch (const CLI::CallForVersion& version) {
    if (json) {
      vardata::PrintJson(
          vardata::Json{{"version", VARDATA_VERSION}, {"libraryVersion", QvdVersionString()}});
    } else {
      vardata::WriteOutput(std::string(version.what()) + "\n");
    }
    return vardata::kExitPass;
  } catch (const CLI::ParseError& error) {
    std::string message = ParseComplaint(error);
    const std::string command = command_index == 0 ? "" : argv[command_index];
    // A value that starts with '-' is an operand of render and read only;
    // the other commands take no such value.
    if (command == "render" || command == "read") {
      const std::string value = ValueLikeOption(*app.get_subcommand(command), words,
                                                static_cast<std::size_t>(command_index));
      std::string before = " ";
      if (command == "render") {
        bool all = false;
        for (const char* word : words) all = all || std::string(word) == "--all";
        before = all ? " --all " : " CODE ";
      }
      if (!value.empty()) {
        message += "; a value that starts with '-' goes after --, as in vardata " + command +
                   before + "-- " + value;
      }
    }
    return Unusable(message + " (see vardata " + (command.empty() ? "" : command + " ") +
                        "--help)",
                    json);
  }

  demo.json = demo.json || global_json;
  render.json = render.json || global_json;
  read.json = read.json || global_json;
  formats.json = formats.json || global_json;
  check.json = check.json || global_json;
  try {
    if (*demo_command) {
      if (!operands.empty()) {
        throw vardata::UnusableInput("demo: takes no operands, not \"" + operands[0] + "\"");
      }
      return vardata::RunDemo(demo);
    }
    if (*render_command) {
      render.arguments.insert(render.arguments.end(), operands.begin(), operands.end());
      return vardata::RunRender(render);
    }
    if (*read_command) {
      read.texts.insert(read.texts.end(), operands.begin(), operands.end());
      return vardata::RunRead(read);
    }
    if (*formats_command) {
      if (operands.size() > (formats.name ? 0U : 1U)) {
        throw vardata::UnusableInput("formats: takes one NAME at most, not \"" +
                                     operands.back() + "\" too");
      }
      if (!operands.empty()) formats.name = operands[0];
      return vardata::RunFormats(formats);
    }
    check.files.insert(check.files.end(), operands.begin(), operands.end());
    return vardata::RunCheck(check);
  } catch (const vardata::UnusableInput& error) {
    return Unusable(error, json);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool json = WantsJson(argc, argv);
  int status = vardata::kExitUnusable;
  try {
    status = Run(argc, argv, json);
  } catch (const vardata::UnusableInput& error) {
    status = Unusable(error, json);
  } catch (const std::bad_alloc&) {
    status = Unusable("out of memory", json);
  } catch (const std::exception& error) {
    status = Unusable(error.what(), json);
  }
  // Every command's output is checked here: a full disk or a closed pipe
  // ends the run with status 2 and the system's reason.
  const std::string failure = vardata::FlushOutput();
  if (!failure.empty()) {
    vardata::PrintComplaint(failure);
    return vardata::kExitUnusable;
  }
  return status;
}
