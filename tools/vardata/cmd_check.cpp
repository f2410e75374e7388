// vardata check: message tables written as JSON, each checked against the
// format its name gives (VDTExplainFormat), with the reason of a failure.
// Every input is read before anything is checked, so that unusable input
// stops the command before it prints a verdict.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "json_input.h"
#include "table_json.h"

namespace vardata {

int RunCheck(const CheckOptions& options) {
  const BuiltinFormats registration;
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  std::vector<NamedTable> tables;
  for (const std::string& file : files) {
    const JsonDocument document = ReadJsonFile(file, options.max_input_size);
    for (NamedTable& table : ReadTables(document)) tables.push_back(std::move(table));
  }

  bool all_passed = true;
  Json results = Json::array();
  for (const NamedTable& named : tables) {
    const AString name = named.table.GetName();
    char reason[VDT_REASON_SIZE];
    const bool passed = VDTExplainFormat(name.c_str(), &named.table, reason, sizeof reason) != 0;
    all_passed = all_passed && passed;
    if (options.json) {
      results.push_back(Json{{"source", named.label},
                             {"name", name.c_str()},
                             {"passed", passed},
                             {"reason", reason},
                             {"table", TableJson(named.table)}});
    } else if (passed) {
      std::printf("%s: \"%s\": pass\n", named.label.c_str(), name.c_str());
    } else {
      std::printf("%s: \"%s\": fail: %s\n", named.label.c_str(), name.c_str(), reason);
    }
  }
  if (options.json) PrintJson(Json{{"passed", all_passed}, {"tables", std::move(results)}});
  return all_passed ? kExitPass : kExitFail;
}

}  // namespace vardata
