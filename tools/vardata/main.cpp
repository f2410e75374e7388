// vardata: what the qvdynamic library does with a value, from the command
// line. The subcommands show the road of one message (demo), render numbers
// under the display formats (render), read texts as the string readings do
// (read), list the message formats (formats) and check message tables
// written as JSON against them (check).
//
// Exit status: 0 when everything passed, 1 when a check failed, 2 when the
// command line or the input could not be used; then one line on standard
// error says what and where, and with --json standard output has it as JSON
// too.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "common.h"

namespace {

// Whether the command line asks for JSON: a --json before any "--". A
// complaint then goes to standard output as JSON too.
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

// The subcommand that a command line names: its first word that is no
// option and names one ("" when none does).
std::string SubcommandOf(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.empty() || word[0] == '-') continue;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == word) return word;
    }
    break;
  }
  return "";
}

// A word after the subcommand that starts with '-' and is no option of it:
// a value (a negative number, a text) that the parser took for an option.
std::string ValueLikeOption(const CLI::App& command, int argc, char** argv) {
  bool after_command = false;
  bool option_value = false;  // the word is the value of the option before it
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (!after_command) {
      after_command = word == command.get_name();
      continue;
    }
    const bool was_value = option_value;
    option_value = false;
    if (word.size() < 2 || word[0] != '-' || was_value) continue;
    const std::string name = word.substr(0, word.find('='));
    const CLI::Option* known = nullptr;
    for (const CLI::Option* option : command.get_options()) {
      if (option->check_name(name)) known = option;
    }
    if (known != nullptr) {
      option_value = known->get_type_size() != 0 && name.size() == word.size();
      continue;
    }
    // "--colour" is a misspelt option; "-inf", "-5" and "-x" look like values.
    if (word[1] != '-') return word;
  }
  return "";
}

// A check of a byte count option: digits only (the option's own conversion
// would take "-1" for 2^64 - 1), from 1 to 2^64 - 1.
std::string ByteCount(const std::string& text) {
  std::uint64_t count = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, count);
  if (error != std::errc() || stop != end || count == 0) {
    return "a byte count from 1 to " + std::to_string(std::numeric_limits<std::uint64_t>::max()) +
           " is wanted, not " + text;
  }
  return "";
}

int Run(int argc, char** argv) {
  CLI::App app{"Shows what the qvdynamic library does with a value: its display formats, its "
               "text readers and its message formats.",
               "vardata"};
  // The tool's own version, and the one of the library that it has loaded.
  app.set_version_flag("--version", std::string("vardata " VARDATA_VERSION ", library ") +
                                        QvdVersionString());
  app.require_subcommand(1);
  app.footer("Exit status: 0 when everything passed, 1 when a check failed, 2 when the command "
             "line or the input could not be used. Run 'vardata COMMAND --help' for a command's "
             "options.");

  bool global_json = false;
  app.add_flag("--json", global_json, "Write JSON, whichever the command (also after it)");

  vardata::DemoOptions demo;
  CLI::App* demo_command = app.add_subcommand(
      "demo", "The road of one message: build the \"Archive\" request, check it against its "
              "format, read its cells back, render them, release the table.");
  demo_command->add_flag("--json", demo.json, "Write the steps as JSON");

  vardata::RenderOptions render;
  CLI::App* render_command = app.add_subcommand(
      "render", "Render numbers under a display format: 'render CODE VALUE...', or one value "
                "under all 74 codes: 'render --all VALUE'.");
  render_command->add_option("CODE VALUE", render.arguments,
                             "CODE (0 to 73) and the VALUEs: numbers (2.5, -1e-5, 0x1F, nan, "
                             "inf) or date-time texts (12/31/2001 18:00, 1:30); - reads one "
                             "value per line from standard input; when a value starts with "
                             "'-' and a letter, put -- before CODE")
      ->required();
  render_command->add_flag("--all", render.all, "Render one VALUE under every display format");
  render_command
      ->add_option("--size", render.size,
                   "The buffer size in bytes, NUL included (default 32, the value core's); a "
                   "text that does not fit shows the overflow rule")
      ->check(CLI::Range(0, 65536));
  render_command->add_flag("--json", render.json, "Write JSON");

  vardata::ReadOptions read;
  CLI::App* read_command = app.add_subcommand(
      "read", "Read texts as the library's readers do: boolean word, number, date-time, and the "
              "resulting ToBool and ToDouble of the text as a value.");
  read_command->add_option("texts", read.texts,
                           "The texts to read; - reads one text per line from standard input "
                           "(when a text starts with '-', put -- before it)")
      ->required();
  read_command->add_flag("--table", read.table, "One row per text instead of a block each");
  read_command
      ->add_option("--year", read.year,
                   "The current year for two-digit years and month/day dates (1900 to 65535; "
                   "default: the clock's)")
      ->check(CLI::Range(1900, 65535));
  read_command->add_flag("--json", read.json, "Write JSON");

  vardata::FormatsOptions formats;
  CLI::App* formats_command = app.add_subcommand(
      "formats", "List the registered message formats, or one format's fields and types.");
  formats_command->add_option("name", formats.name, "A format's name (letter case ignored)");
  formats_command->add_flag("--json", formats.json, "Write JSON");
  formats_command->add_flag("--template", formats.template_table,
                            "Write a JSON table for the format NAME, every field with a "
                            "sample of its type, to fill in and check");

  vardata::CheckOptions check;
  CLI::App* check_command = app.add_subcommand(
      "check", "Check message tables written as JSON against the formats their names give; "
               "exit status 1 when any fails.");
  check_command->add_option("files", check.files,
                            "JSON files, each holding a table or an array of tables; - or "
                            "nothing reads standard input");
  check_command
      ->add_option("--max-input-size", check.max_input_size,
                   "The largest file, in bytes, that is read (default 16777216, 16 MiB); a "
                   "longer one is refused")
      ->type_name("BYTES")
      ->check(ByteCount);
  check_command->add_flag("--json", check.json, "Write JSON");

  const bool json = WantsJson(argc, argv);
  // A first word that is no option and no subcommand is named as such
  // (CLI11 would only say that a subcommand is required).
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--json") continue;
    if (word.empty() || word[0] == '-') break;
    try {
      app.get_subcommand(word);
    } catch (const CLI::OptionNotFound&) {
      return Unusable("unknown subcommand \"" + word +
                          "\"; the subcommands are demo, render, read, formats and check",
                      json);
    }
    break;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    std::string message = error.what();
    const std::string command = SubcommandOf(app, argc, argv);
    if (!command.empty()) {
      const std::string value = ValueLikeOption(*app.get_subcommand(command), argc, argv);
      if (!value.empty()) {
        message += "; a value that starts with '-' goes after --, as in vardata " + command +
                   (command == "render" ? " -- CODE " : " -- ") + value;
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
    if (*demo_command) return vardata::RunDemo(demo);
    if (*render_command) return vardata::RunRender(render);
    if (*read_command) return vardata::RunRead(read);
    if (*formats_command) return vardata::RunFormats(formats);
    return vardata::RunCheck(check);
  } catch (const vardata::UnusableInput& error) {
    return Unusable(error, json);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool json = WantsJson(argc, argv);
  try {
    const int status = Run(argc, argv);
    if (std::fflush(stdout) != 0) return Unusable("cannot write the output", false);
    return status;
  } catch (const vardata::UnusableInput& error) {
    return Unusable(error, json);
  } catch (const std::bad_alloc&) {
    return Unusable("out of memory", json);
  } catch (const std::exception& error) {
    return Unusable(error.what(), json);
  }
}
