// vardata check: message tables written as JSON, each checked against the
// format its name gives (VDTDiagnoseFormat), with the reason of a failure.
//
// Each input stands on its own: its tables are checked one at a time as the
// reader hands them on (and then dropped), and its verdicts are printed once
// the whole input has been read, or its complaint instead; the exit status
// is the worst of all the inputs.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "json_input.h"
#include "progress.h"
#include "table_json.h"

namespace vardata {

namespace {

const char* FailureName(std::uint32_t failure) {
  switch (failure) {
    case VDT_PASSED: return "passed";
    case VDT_NO_NAME_GIVEN: return "noNameGiven";
    case VDT_NO_TABLE_GIVEN: return "noTableGiven";
    case VDT_NAME_DIFFERS: return "nameDiffers";
    case VDT_NOT_REGISTERED: return "notRegistered";
    case VDT_TEMPLATE_COLUMN_MISSING: return "templateColumnMissing";
    case VDT_COLUMN_MISSING: return "columnMissing";
    case VDT_TYPE_DIFFERS: return "typeDiffers";
    case VDT_OUT_OF_MEMORY: return "outOfMemory";
    default: return "unknown";
  }
}

// The verdict's fields as JSON, null for those the failure does not concern.
Json ReasonJson(const VDTVerdict& verdict) {
  const bool typed = verdict.failure == VDT_TYPE_DIFFERS;
  Json json = Json::object();
  json["failure"] = FailureName(verdict.failure);
  json["field"] = verdict.field[0] != '\0' ? Json(std::string(verdict.field)) : Json(nullptr);
  json["row"] = typed ? Json(verdict.row) : Json(nullptr);
  json["found"] = typed ? Json(TagText(static_cast<VarDataType>(verdict.found))) : Json(nullptr);
  json["wanted"] = typed ? Json(TagText(static_cast<VarDataType>(verdict.wanted)))
                         : Json(nullptr);
  return json;
}

// What one input gave: its verdict lines or JSON results, held until the
// input has been read whole.
struct InputResult {
  std::vector<std::string> lines;
  Json tables = Json::array();
  bool passed = true;
  std::uint64_t count = 0;
};

void CheckTable(const NamedTable& named, const std::string& source, bool json,
                InputResult& result) {
  const AString name = named.table.GetName();
  VDTVerdict verdict;
  char reason[VDT_REASON_SIZE];
  const bool passed =
      VDTDiagnoseFormat(name.c_str(), &named.table, &verdict, reason, sizeof reason) != 0;
  result.passed = result.passed && passed;
  ++result.count;
  if (json) {
    result.tables.push_back(Json{{"source", named.label},
                                 {"file", source},
                                 {"name", name.c_str()},
                                 {"passed", passed},
                                 {"reasonText", reason},
                                 {"reason", passed ? Json(nullptr) : ReasonJson(verdict)},
                                 {"table", TableJson(named.table)}});
  } else if (passed) {
    result.lines.push_back(named.label + ": \"" + name.c_str() + "\": pass");
  } else {
    result.lines.push_back(named.label + ": \"" + name.c_str() + "\": fail: " + reason);
  }
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  const BuiltinFormats registration;
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  Progress progress(stderr, Progress::StandardErrorIsTerminal());

  int status = kExitPass;
  Json tables = Json::array();
  Json errors = Json::array();
  for (const std::string& file : files) {
    const std::string source = file == "-" ? "<stdin>" : file;
    InputResult result;
    progress.Start(source);
    try {
      ReadTableFile(
          file, options.max_input_size,
          [&](NamedTable&& named) { CheckTable(named, source, options.json, result); },
          [&](std::uint64_t bytes) { progress.Update(bytes, result.count); });
    } catch (const UnusableInput& error) {
      progress.Finish();
      status = kExitUnusable;
      if (options.json) errors.push_back(ErrorJson(error));
      PrintComplaint(error.what());
      continue;
    }
    progress.Finish();
    if (!result.passed && status == kExitPass) status = kExitFail;
    for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
    for (Json& table : result.tables) tables.push_back(std::move(table));
  }
  if (options.json) {
    PrintJson(Json{{"passed", status == kExitPass},
                   {"status", status},
                   {"tables", std::move(tables)},
                   {"errors", std::move(errors)}});
  }
  return status;
}

}  // namespace vardata
