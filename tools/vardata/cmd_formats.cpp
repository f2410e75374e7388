// vardata formats: the registered message formats (the built-in ones,
// registered for the command's run), or one format's fields.
#include <cstdio>
#include <string>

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
  std::printf("%s registered message formats\n", std::to_string(formats.size()).c_str());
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
  std::printf("format \"%s\": %s field%s, %u sample row%s; a table without data rows %s\n",
              f.name.c_str(), std::to_string(f.fields.size()).c_str(),
              f.fields.size() == 1 ? "" : "s",
              static_cast<unsigned>(f.sampleRows), f.sampleRows == 1 ? "" : "s",
              f.emptyAllowed ? "passes" : "fails");
  if (f.fields.empty()) {
    std::printf("  no fields: every table of this name passes\n");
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

}  // namespace

int RunFormats(const FormatsOptions& options) {
  const BuiltinFormats registration;
  const std::vector<FormatDescription> formats = RegisteredFormats();
  if (!options.name) return ListFormats(formats, options.json);
  const AString wanted(options.name->c_str());
  for (const FormatDescription& f : formats) {
    if (f.name == wanted) return ShowFormat(f, options.json);
  }
  throw UnusableInput("formats: no format named \"" + *options.name +
                      "\" is registered (vardata formats lists them)");
}

}  // namespace vardata
