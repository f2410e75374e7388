// vardata formats: the registered message formats (the built-in ones,
// registered for the command's run), one format's fields, or a table of a
// format to fill in (--template).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "text_table.h"

namespace vardata {

namespace {

// The type a sample demands: its tag, or "any" for an Empty sample.
std::string Demand(VarDataType type) {
  return type == VarDataType::Empty ? "any" : TagText(type);
}

std::string Demands(const FormatField& field) {
  std::string text;
  for (VarDataType type : field.samples) {
    if (!text.empty()) text += ", ";
    text += Demand(type);
  }
  return text.empty() ? "any" : text;
}

int ListFormats(const std::vector<FormatDescription>& formats, bool json) {
  if (json) {
    Json list = Json::array();
    for (const FormatDescription& f : formats) {
      list.push_back(Json{{"name", f.name.c_str()},
                          {"emptyAllowed", f.emptyAllowed},
                          {"fields", f.fields.size()}});
    }
    PrintJson(Json{{"formats", std::move(list)}});
    return kExitPass;
  }
  WriteOutput(std::to_string(formats.size()) + " registered message formats\n");
  TextTable table({"name", "fields", "a table without data rows"}, {false, true, false});
  for (const FormatDescription& f : formats) {
    table.Add({f.name.c_str(), std::to_string(f.fields.size()),
               f.emptyAllowed ? "passes" : "fails"});
  }
  table.Print();
  return kExitPass;
}

int ShowFormat(const FormatDescription& f, bool json) {
  if (json) {
    Json fields = Json::array();
    for (const FormatField& field : f.fields) {
      Json types = Json::array();
      for (VarDataType type : field.samples) types.push_back(Demand(type));
      fields.push_back(Json{{"name", field.name.c_str()}, {"types", std::move(types)}});
    }
    PrintJson(Json{{"name", f.name.c_str()},
                   {"emptyAllowed", f.emptyAllowed},
                   {"sampleRows", f.sampleRows},
                   {"fields", std::move(fields)}});
    return kExitPass;
  }
  WriteOutput("format \"" + std::string(f.name.c_str()) + "\": " +
              std::to_string(f.fields.size()) + (f.fields.size() == 1 ? " field, " : " fields, ") +
              std::to_string(f.sampleRows) + (f.sampleRows == 1 ? " sample row" : " sample rows") +
              "; a table without data rows " + (f.emptyAllowed ? "passes" : "fails") + "\n");
  if (f.fields.empty()) {
    WriteOutput("  no fields: every table of this name passes\n");
    return kExitPass;
  }
  TextTable table({"column", "field", f.sampleRows > 1 ? "types by sample row" : "type"},
                  {true, false, false});
  std::size_t column = 0;
  for (const FormatField& field : f.fields) {
    table.Add({std::to_string(column++), field.name.c_str(), Demands(field)});
  }
  table.Print();
  return kExitPass;
}

// A sample cell of the type, in its typed form: the value that a filled-in
// table replaces.
Json SampleJson(VarDataType type) {
  switch (type) {
    case VarDataType::Empty: return Json{{"Empty", nullptr}};
    case VarDataType::Void: return Json{{"Void", nullptr}};
    case VarDataType::Reserved8: return Json{{"Reserved8", nullptr}};
    case VarDataType::Reserved11: return Json{{"Reserved11", nullptr}};
    case VarDataType::Bool: return Json{{"Bool", false}};
    case VarDataType::Double: return Json{{"Double", 0}};
    case VarDataType::UInt64: return Json{{"UInt64", 0}};
    case VarDataType::Ansi: return Json{{"Ansi", ""}};
    case VarDataType::Unicode: return Json{{"Unicode", ""}};
    case VarDataType::Sequence: return Json{{"Sequence", Json::array()}};
    case VarDataType::Dictionary: return Json{{"Dictionary", Json::array()}};
    case VarDataType::Raw: return Json{{"Raw", ""}};
    case VarDataType::Cell:
      return Json{{"Cell", Json{{"first", 0}, {"second", 0}, {"value", Json{{"Empty", nullptr}}}}}};
    default: return Json{{"Tag", TagNumber(type)}};
  }
}

// A table of the format with every field and a sample of each demanded
// type: one row per sample row (one row of Empty cells for a format with
// fields but no sample rows, so that the columns are there).
int WriteTemplate(const FormatDescription& f) {
  Json rows = Json::array();
  const std::uint32_t count = f.fields.empty() ? 0 : (f.sampleRows == 0 ? 1 : f.sampleRows);
  for (std::uint32_t r = 0; r < count; ++r) {
    Json row = Json::object();
    for (const FormatField& field : f.fields) {
      row[field.name.c_str()] =
          SampleJson(r < field.samples.size() ? field.samples[r] : VarDataType::Empty);
    }
    rows.push_back(std::move(row));
  }
  PrintJson(Json{{"name", f.name.c_str()}, {"rows", std::move(rows)}});
  return kExitPass;
}

std::string Folded(const char* text) {
  std::string folded;
  for (const char* p = text; *p != '\0'; ++p) {
    folded.push_back(*p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p);
  }
  return folded;
}

// The edit distance (insertions, deletions, substitutions) of two texts.
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

// The registered name nearest to `wanted` (letter case ignored), when it is
// near enough to be a slip: at most a third of the name's letters apart,
// and at least 1 or 2.
std::string Nearest(const std::vector<FormatDescription>& formats, const std::string& wanted) {
  const std::string folded = Folded(wanted.c_str());
  const std::size_t bound = std::max<std::size_t>(2, folded.size() / 3);
  std::string nearest;
  std::size_t best = bound + 1;
  for (const FormatDescription& f : formats) {
    const std::size_t distance = Distance(folded, Folded(f.name.c_str()));
    if (distance < best) {
      best = distance;
      nearest = f.name.c_str();
    }
  }
  return nearest;
}

}  // namespace

int RunFormats(const FormatsOptions& options) {
  const BuiltinFormats registration;
  const std::vector<FormatDescription> formats = RegisteredFormats();
  if (!options.name) {
    if (options.template_table) {
      throw UnusableInput("formats: --template needs a format's NAME (vardata formats NAME "
                          "--template)");
    }
    return ListFormats(formats, options.json);
  }
  const AString wanted(options.name->c_str());
  for (const FormatDescription& f : formats) {
    if (f.name == wanted) return options.template_table ? WriteTemplate(f)
                                                        : ShowFormat(f, options.json);
  }
  const std::string nearest = Nearest(formats, *options.name);
  throw UnusableInput("formats: no format named \"" + *options.name + "\" is registered (" +
                      (nearest.empty() ? "" : "did you mean \"" + nearest + "\"? ") +
                      "vardata formats lists them)");
}

}  // namespace vardata
