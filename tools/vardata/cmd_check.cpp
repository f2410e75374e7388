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

// A document's JSON verdicts, each written as its table is checked and
// then dropped, kept in a temporary file (in memory where none can be
// made) until the document is written at the end: so that memory holds one
// table at a time, and the verdicts of a file that turns out unusable can
// be dropped.
class Spool {
 public:
  Spool() : file_(std::tmpfile()) {}
  ~Spool() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  std::uint64_t Size() const { return size_; }
  void Write(const std::string& text) {
    if (file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) == text.size()) {
      size_ += text.size();
      return;
    }
    if (file_ != nullptr) {
      // The temporary file is full: what it holds goes to memory, and the
      // rest after it.
      memory_ = Contents();
      std::fclose(file_);
      file_ = nullptr;
    }
    memory_ += text;
    size_ = memory_.size();
  }
  // Forgets what was written after the first `size` bytes.
  void CutTo(std::uint64_t size) {
    if (size >= size_) return;
    size_ = size;
    if (file_ != nullptr) {
      std::fflush(file_);
      std::fseek(file_, static_cast<long>(size), SEEK_SET);
    } else {
      memory_.resize(static_cast<std::size_t>(size));
    }
  }
  // Writes what it holds to standard output (WriteOutput, which keeps the
  // reason of a failure); false when the temporary file cannot be read.
  bool CopyOut() {
    if (file_ == nullptr) {
      WriteOutput(memory_);
      return true;
    }
    return ReadBack([](std::string_view part) { WriteOutput(part); });
  }

 private:
  std::string Contents() {
    std::string text;
    ReadBack([&text](std::string_view part) { text.append(part); });
    return text;
  }

  // Hands the temporary file's first size_ bytes to `take`, part by part;
  // false when they cannot all be read.
  template <class Take>
  bool ReadBack(const Take& take) {
    std::fflush(file_);
    std::rewind(file_);
    char buffer[1 << 16];
    std::uint64_t left = size_;
    while (left > 0) {
      const std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
      const std::size_t got = std::fread(buffer, 1, want, file_);
      if (got == 0) return false;
      take(std::string_view(buffer, got));
      left -= got;
    }
    return true;
  }

  std::FILE* file_;
  std::string memory_;
  std::uint64_t size_ = 0;
};

// What one input gave: its verdict lines, held until the input has been
// read whole (its JSON verdicts go to the spool).
struct InputResult {
  std::vector<std::string> lines;
  bool passed = true;
  std::uint64_t count = 0;
};

// The JSON verdicts of the whole run.
struct JsonResults {
  Spool spool;
  std::uint64_t tables = 0;
};

void CheckTable(const NamedTable& named, const std::string& source, JsonResults* json,
                InputResult& result) {
  const AString name = named.table.GetName();
  VDTVerdict verdict;
  char reason[VDT_REASON_SIZE];
  const bool passed =
      VDTDiagnoseFormat(name.c_str(), &named.table, &verdict, reason, sizeof reason) != 0;
  result.passed = result.passed && passed;
  ++result.count;
  if (json != nullptr) {
    // The verdict as the document's element of "tables" (depth 2), the
    // table last, written a row at a time.
    std::string head = DumpIndented(Json{{"source", named.label},
                                     {"file", source},
                                     {"name", name.c_str()},
                                     {"passed", passed},
                                     {"reasonText", reason},
                                     {"reason", passed ? Json(nullptr) : ReasonJson(verdict)}},
                                4);
    head.erase(head.size() - 1);  // the closing brace: the table follows
    while (!head.empty() && (head.back() == ' ' || head.back() == '\n')) head.pop_back();
    json->spool.Write(std::string(json->tables == 0 ? "" : ",\n") + "    " + head +
                      ",\n      \"table\": ");
    WriteTableJson(named.table, 6, [json](const std::string& text) { json->spool.Write(text); });
    json->spool.Write("\n    }");
    ++json->tables;
  } else if (passed) {
    result.lines.push_back(OneLine(named.label + ": \"" + name.c_str() + "\": pass"));
  } else {
    result.lines.push_back(OneLine(named.label + ": \"" + name.c_str() + "\": fail: " + reason));
  }
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  const BuiltinFormats registration;
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  Progress progress(stderr, Progress::StandardErrorIsTerminal());

  int status = kExitPass;
  JsonResults json_results;
  JsonResults* json = options.json ? &json_results : nullptr;
  Json errors = Json::array();
  Json summaries = Json::array();
  bool read_standard_input = false;
  for (const std::string& file : files) {
    const std::string source = file == "-" ? "<stdin>" : file;
    InputResult result;
    const std::uint64_t spooled = json_results.spool.Size();
    const std::uint64_t tables_before = json_results.tables;
    progress.Start(source);
    try {
      if (file == "-" && read_standard_input) {
        throw UnusableInput(source, 0, 0, "standard input was read already, for an earlier -");
      }
      if (file == "-") read_standard_input = true;
      ReadTableFile(
          file, options.max_input_size,
          [&](NamedTable&& named) { CheckTable(named, source, json, result); },
          [&](std::uint64_t bytes) { progress.Update(bytes, result.count); });
    } catch (const UnusableInput& error) {
      progress.Finish();
      // The verdicts of a file it could not use are dropped with it.
      json_results.spool.CutTo(spooled);
      json_results.tables = tables_before;
      status = kExitUnusable;
      if (options.json) errors.push_back(ErrorJson(error));
      PrintComplaint(error.what());
      continue;
    }
    progress.Finish();
    // A file that holds no table has nothing that passed: it fails.
    if (result.count == 0) {
      result.passed = false;
      if (!options.json) {
        result.lines.push_back(OneLine(source + ": no table (the file holds an empty array)"));
      }
    }
    if (!result.passed && status == kExitPass) status = kExitFail;
    for (const std::string& line : result.lines) WriteOutput(line + "\n");
    if (options.json && result.count == 0) {
      summaries.push_back(Json{{"file", source}});
    }
  }
  if (options.json) {
    std::string head = "{\n  \"passed\": " + std::string(status == kExitPass ? "true" : "false") +
                       ",\n  \"status\": " + std::to_string(status) + ",\n  \"tables\": ";
    head += json_results.tables == 0 ? "[]" : "[\n";
    WriteOutput(head);
    if (json_results.tables != 0) {
      if (!json_results.spool.CopyOut()) {
        throw UnusableInput("cannot read back the temporary file of the verdicts");
      }
      WriteOutput("\n  ]");
    }
    std::string tail = ",\n  \"errors\": " + DumpIndented(errors, 2);
    if (!summaries.empty()) tail += ",\n  \"emptyFiles\": " + DumpIndented(summaries, 2);
    tail += "\n}\n";
    WriteOutput(tail);
  }
  return status;
}

}  // namespace vardata
