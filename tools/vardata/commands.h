// The subcommands of vardata. Each takes its parsed options, writes its
// output to standard output (JSON with `json`), and returns the exit
// status; unusable input raises UnusableInput (common.h).
#ifndef VARDATA_COMMANDS_H
#define VARDATA_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common.h"
#include "json_input.h"

namespace vardata {

struct DemoOptions {
  bool json = false;
};
int RunDemo(const DemoOptions& options);

struct RenderOptions {
  bool json = false;
  bool all = false;  // every code for one value
  std::uint32_t size = kValueCoreRenderSize;
  std::vector<std::string> arguments;  // CODE VALUE..., or VALUE with `all`
};
int RunRender(const RenderOptions& options);

struct ReadOptions {
  bool json = false;
  bool table = false;  // one row per text
  std::optional<std::int32_t> year;  // the current year for two-digit years
  std::vector<std::string> texts;
};
int RunRead(const ReadOptions& options);

struct FormatsOptions {
  bool json = false;
  bool template_table = false;  // a table of the format to fill in
  std::optional<std::string> name;
};
int RunFormats(const FormatsOptions& options);

struct CheckOptions {
  bool json = false;
  std::uint64_t max_input_size = kDefaultMaxInputSize;  // bytes, for each file
  std::vector<std::string> files;  // none: standard input
};
int RunCheck(const CheckOptions& options);

// The display format code 72, "yyyy-mm-dd hh:mm:ss", under which found
// dates are shown.
inline constexpr std::int32_t kDateTimeCode = 72;

}  // namespace vardata

#endif  // VARDATA_COMMANDS_H
