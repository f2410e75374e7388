// vardata: what the qvdynamic library does with a value, from the command
// line. The subcommands show the road of one message (demo), render numbers
// under the display formats (render), read texts as the string readings do
// (read), list the message formats (formats) and check message tables
// written as JSON against them (check).
//
// Exit status: 0 when everything passed, 1 when a check failed, 2 when the
// command line or the input could not be used; then one line on standard
// error says what and where.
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

int Unusable(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "vardata: %s\n", vardata::OneLine(message).c_str());
  return vardata::kExitUnusable;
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
                             "inf) or date-time texts (12/31/2001 18:00, 1:30); when a value "
                             "starts with '-' and a letter, put -- before CODE")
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
  read_command->add_option("texts", read.texts, "The texts to read")->required();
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

  // A first word that is no option and no subcommand is named as such
  // (CLI11 would only say that a subcommand is required).
  if (argc > 1 && argv[1][0] != '-') {
    try {
      app.get_subcommand(argv[1]);
    } catch (const CLI::OptionNotFound&) {
      return Unusable(std::string("unknown subcommand \"") + argv[1] +
                      "\"; the subcommands are demo, render, read, formats and check");
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    return Unusable(std::string(error.what()) + " (see vardata --help)");
  }

  if (*demo_command) return vardata::RunDemo(demo);
  if (*render_command) return vardata::RunRender(render);
  if (*read_command) return vardata::RunRead(read);
  if (*formats_command) return vardata::RunFormats(formats);
  return vardata::RunCheck(check);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int status = Run(argc, argv);
    if (std::fflush(stdout) != 0) return Unusable("cannot write the output");
    return status;
  } catch (const vardata::UnusableInput& error) {
    return Unusable(error.what());
  } catch (const std::bad_alloc&) {
    return Unusable("out of memory");
  } catch (const std::exception& error) {
    return Unusable(error.what());
  }
}
