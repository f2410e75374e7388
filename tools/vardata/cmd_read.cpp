// vardata read: what each text reader makes of a text, and the readings of
// the text as a value (ToBool, ToDouble), which try the readers in order.
#include <string>
#include <vector>

#include "commands.h"
#include "text_table.h"

namespace vardata {

namespace {

// The results for one text. A value beside an is_ flag means something only when that flag is set,
// while to_bool and to_double are filled in for every text.
struct Readings {
  std::string text;
  bool is_word = false;
  bool word = false;
  bool is_number = false;
  double number = 0.0;
  bool is_date_time = false;
  double date_time = 0.0;
  std::string date_time_text;  // under code 72
  bool to_bool = false;
  double to_double = 0.0;
  // With a given year: the value's readings took the date in the clock's
  // year, which places this text elsewhere.
  bool clock_year_differs = false;
};

// Runs each reader by itself, then the two value readings, so that the output can set them side by
// side.
Readings ReadAll(const std::string& text, const std::optional<std::int32_t>& year) {
  Readings r;
  r.text = text;
  const char* c = text.c_str();
  r.is_word = ReadBoolWord(c, &r.word);
  r.is_number = ReadNumber(c, &r.number);
  // Without a given year the shorter overload is called, which takes the year from the clock.
  r.is_date_time = year ? ReadDateTime(c, *year, &r.date_time) : ReadDateTime(c, &r.date_time);
  if (r.is_date_time) {
    r.date_time_text = Render(r.date_time, kDateTimeCode, 64).text;
  }
  const VarData value(c);
  r.to_bool = value.ToBool();
  r.to_double = value.ToDouble();
  // A word or a number needs no date to be read, so the year is compared only for other texts.
  if (year && !r.is_word && !r.is_number) {
    double in_clock_year = 0.0;
    const bool found = ReadDateTime(c, &in_clock_year);
    // The readings differ when just one of the two finds a date, or when both do and the day
    // numbers are unequal. For example, 1/2 read in 2001 and in 2003 gives numbers 730 days apart.
    r.clock_year_differs = found != r.is_date_time || (found && in_clock_year != r.date_time);
  }
  return r;
}

// A reader that did not take the text gives null, which keeps a number that was read as 0 apart
// from no number at all.
Json ReadingsJson(const Readings& r) {
  Json json{{"text", r.text}};
  json["boolWord"] = r.is_word ? Json(r.word) : Json(nullptr);
  json["number"] = r.is_number ? NumberJson(r.number) : Json(nullptr);
  json["dateTime"] = r.is_date_time ? NumberJson(r.date_time) : Json(nullptr);
  json["dateTimeText"] = r.is_date_time ? Json(r.date_time_text) : Json(nullptr);
  json["toBool"] = r.to_bool;
  json["toDouble"] = NumberJson(r.to_double);
  // This key appears only when the years matter; its absence means that no difference was found.
  if (r.clock_year_differs) json["valueReadInClockYear"] = true;
  return json;
}

void PrintReadings(const Readings& r, const std::optional<std::int32_t>& year) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about "\"" + text.
  std::string quoted = "\"";
  quoted += Printable(r.text);
  quoted += "\"\n";
  WriteOutput(quoted);
  TextTable table({}, {false, false});
  table.Add({"ReadBoolWord", r.is_word ? (r.word ? "true (a true word)" : "false (a false word)")
                                       : "no boolean word"});
  table.Add({"ReadNumber", r.is_number ? NumberText(r.number) : "no number"});
  table.Add({"ReadDateTime", r.is_date_time ? NumberText(r.date_time) + " (day number), code " +
                                                  std::to_string(kDateTimeCode) + ": " +
                                                  r.date_time_text
                                            : "no date-time"});
  table.Add({"ToBool", r.to_bool ? "true" : "false"});
  table.Add({"ToDouble", NumberText(r.to_double)});
  if (r.clock_year_differs) {
    table.Add({"note", "ToBool and ToDouble read the date in the clock's year, not in " +
                           std::to_string(*year)});
  }
  table.Print();
}

// One row per text: what each reader and reading made of it.
void PrintTable(const std::vector<Readings>& all) {
  // Unlike the listing for a single text, the date column shows the rendered date alone, without
  // its day number.
  TextTable table({"text", "ReadBoolWord", "ReadNumber", "ReadDateTime", "ToBool", "ToDouble"},
                  {false, false, true, false, false, true});
  for (const Readings& r : all) {
    table.Add({"\"" + r.text + "\"", r.is_word ? (r.word ? "true" : "false") : "-",
               r.is_number ? NumberText(r.number) : "-",
               r.is_date_time ? r.date_time_text : "-", r.to_bool ? "true" : "false",
               NumberText(r.to_double) + (r.clock_year_differs ? " (clock's year)" : "")});
  }
  table.Print();
}

}  // namespace

int RunRead(const ReadOptions& options) {
  if (options.texts.empty()) {
    throw UnusableInput("read: give at least one TEXT (vardata read TEXT...; - reads standard "
                        "input)");
  }
  const std::vector<std::string> texts = WithStandardInputLines(options.texts);
  std::vector<Readings> all;
  all.reserve(texts.size());
  for (const std::string& text : texts) all.push_back(ReadAll(text, options.year));
  if (options.json) {
    Json list = Json::array();
    for (const Readings& r : all) list.push_back(ReadingsJson(r));
    PrintJson(Json{{"year", options.year ? Json(*options.year) : Json(nullptr)},
                   {"texts", std::move(list)}});
    return kExitPass;
  }
  if (options.year) {
    WriteOutput("the current year for two-digit years and month/day dates: " +
                std::to_string(*options.year) + "\n");
  }
  if (options.table) {
    PrintTable(all);
    return kExitPass;
  }
  bool first = true;
  for (const Readings& r : all) {
    if (!first) WriteOutput("\n");
    first = false;
    PrintReadings(r, options.year);
  }
  return kExitPass;
}

}  // namespace vardata
