// vardata demo: the road of one message through the library, step by step.
// A database client builds an "Archive" request as a message table, the
// built-in formats are registered, the table is checked against its format,
// the receiver reads its cells back and renders them, and the table is
// released with every guts object it held.
#include <string>
#include <vector>

#include "commands.h"
#include "table_json.h"
#include "text_table.h"

namespace vardata {

namespace {

#if defined(_WIN32)
// qvd_wchar needs a literal of its own character type, wide on Windows and u elsewhere; with the
// wrong prefix the pointers below would not compile.
#define DEMO_WIDE(text) L##text
#else
#define DEMO_WIDE(text) u##text
#endif

// The request's contents: the traces to archive, where to, the time span
// (2001-12-31 00:00 to 18:00 in nanoseconds of day numbers) and the limits.
constexpr const qvd_wchar* kTraces = DEMO_WIDE("Plant1.Temp;Plant1.Flow");
constexpr const qvd_wchar* kDestination = DEMO_WIDE("D:/Archives/Plant1");
// One day is 86400000000000 nanoseconds, so 37256 times that gives this value, and the three
// quarters of a day up to 18:00 add 64800000000000 for the end time.
constexpr std::uint64_t kStartTime = 3218918400000000000u;  // day 37256 in nanoseconds
constexpr std::uint64_t kEndTime = 3218983200000000000u;    // day 37256.75
constexpr double kMaxPages = 250.0;

// Display format codes used below.
constexpr std::int32_t kGeneral = 0;
constexpr std::int32_t kFixed2 = 3;          // 0.00
constexpr std::int32_t kElapsed = 36;        // HH:MM:SS
constexpr std::int32_t kShortDate = 49;      // mm/dd/yy hh:mm

// The reference count of a guts object, read through AddRef and Release.
unsigned long References(IVarDataGuts* guts) {
  if (guts == nullptr) return 0;
  // Taking a reference first keeps Release from dropping the last one. Release returns the count
  // that is left, which is the count from before this call. A null pointer never gets here and
  // counts as 0.
  guts->AddRef();
  return guts->Release();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }

// The steps, printed as they are made or gathered into JSON.
class Narration {
 public:
  // Gathers the lines and data of one step at a time. A step is put out only when the next Step or
  // End closes it, so a run that leaves out End loses its last step.
  explicit Narration(bool json) : json_(json) {}

  // Closes the step before, then opens a new one. The order matters, since Finish still needs the
  // old number and title.
  void Step(const std::string& title) {
    Finish();
    ++number_;
    title_ = title;
  }
  // Only stores the strings, so the caller may reuse a buffer such as the reason text as soon as
  // this returns.
  void Line(const std::string& call, const std::string& subject, const std::string& result) {
    lines_.push_back({call, subject, result});
  }
  // Extra JSON of the current step (the table, the verdict ...).
  void Data(const std::string& key, Json value) { data_[key] = std::move(value); }

  // Called once, after the last step: it moves the gathered steps out, and number_ is not reset,
  // so a second call would finish the last step again without its lines.
  void End() {
    Finish();
    if (json_) PrintJson(Json{{"steps", std::move(steps_)}});
  }

 private:
  void Finish() {
    if (number_ == 0) return;
    if (json_) {
      Json actions = Json::array();
      for (const auto& line : lines_) {
        actions.push_back(Json{{"call", line[0]}, {"subject", line[1]}, {"result", line[2]}});
      }
      Json step{{"step", number_}, {"title", title_}, {"actions", std::move(actions)}};
      for (auto& [key, value] : data_.items()) step[key] = value;
      steps_.push_back(std::move(step));
    } else {
      if (number_ > 1) WriteOutput("\n");
      WriteOutput(std::to_string(number_) + ". " + title_ + "\n");
      TextTable table({}, {false, false, false});
      for (const auto& line : lines_) table.Add({line[0], line[1], line[2]});
      table.Print();
    }
    lines_.clear();
    data_ = Json::object();
  }

  bool json_;
  int number_ = 0;
  std::string title_;
  // Each entry holds exactly three strings, in the order call, subject, result; Finish reads them
  // by index.
  std::vector<std::vector<std::string>> lines_;
  Json data_ = Json::object();
  Json steps_ = Json::array();
};

// The reason is read only for a verdict of 0, so callers of VDTCheckFormat, which gives no reason,
// pass an empty text.
std::string Verdict(std::uint8_t verdict, const char* reason) {
  return verdict != 0 ? "1: pass" : std::string("0: fail: ") + reason;
}

std::string RenderingText(double value, std::int32_t code, std::uint32_t size) {
  const Rendering r = Render(value, code, size);
  return Quoted(r.text) + " (result " + std::to_string(r.result) + ")";
}

}  // namespace

// The exit status rests on the verdicts, on the sharing of rows and on the formats left at the
// end. The cells read back and the renderings are shown but not compared with anything.
int RunDemo(const DemoOptions& options) {
  Narration say(options.json);
  bool all_as_expected = true;

  // The Traces value keeps a reference of its own, to show at the end that
  // the table's went with the table.
  VarData traces = VarData::Adopt(VarDataType::Unicode, NewUnicodeGuts(kTraces));
  {
    // The enclosing block owns the table and the cells read back, so they are destroyed before the
    // references are counted for the last time.
    say.Step("Build the \"Archive\" request: SetName, then one SetCell per field on data row 0");
    VarDataTable table;
    table.SetName(AString("Archive"));
    say.Line("SetName", "\"Archive\"", "GetName gives " + Quoted(table.GetName().c_str()));
    {
      // The array has its own copy of traces. It lives in an inner block so that this copy is gone
      // before the references are counted.
      struct Field {
        const char* column;
        VarData value;
        const char* note;
      } fields[] = {
          {"Traces", traces, "made with NewUnicodeGuts"},
          {"Destination", VarData(kDestination), ""},
          {"StartTime", VarData(kStartTime), "nanoseconds"},
          {"EndTime", VarData(kEndTime), "nanoseconds"},
          {"Destructive", VarData(false), ""},
          {"MaxPages", VarData(kMaxPages), ""},
      };
      for (const Field& field : fields) {
        // No row or column is added beforehand: these calls, by column name on data row 0, are all
        // that fills the table.
        table.SetCell(0, AString(field.column), field.value);
        std::string result = Describe(field.value);
        if (field.note[0] != '\0') result += std::string(" (") + field.note + ")";
        say.Line("SetCell", field.column, result);
      }
    }
    say.Line("RowCount", "", std::to_string(table.RowCount()) + " data row, " +
                                 std::to_string(table.ColumnNames().size()) + " columns");
    say.Data("table", TableJson(table));

    say.Step("Register the built-in formats (VDTRegisterTessaryFormats)");
    // Registration comes before the listing and the checks, which look formats up by name. The
    // matching call that takes the formats out again stands after the block.
    VDTRegisterTessaryFormats();
    const std::vector<FormatDescription> formats = RegisteredFormats();
    say.Line("RegisteredFormats", "", std::to_string(formats.size()) + " formats");
    for (const FormatDescription& f : formats) {
      if (f.name != AString("Archive")) continue;
      std::string fields_text;
      for (const FormatField& field : f.fields) {
        if (!fields_text.empty()) fields_text += ", ";
        // Shows the type of the first sample only. A field without samples has no front element,
        // so it is tested first and reads "any".
        fields_text += std::string(field.name.c_str()) + " " +
                       (field.samples.empty() ? "any" : TagText(field.samples.front()));
      }
      say.Line("RegisteredFormats", "\"Archive\"", fields_text);
    }

    say.Step("Check the table against its format (VDTCheckFormat, VDTExplainFormat)");
    char reason[VDT_REASON_SIZE];
    const std::uint8_t verdict = VDTExplainFormat("Archive", &table, reason, sizeof reason);
    // Both calls must give 1. The line printed next shows the verdict of VDTExplainFormat, the one
    // that also fills in a reason.
    all_as_expected = all_as_expected && verdict == 1 && VDTCheckFormat("Archive", &table) == 1;
    say.Line("VDTCheckFormat", "\"Archive\"", Verdict(verdict, reason));
    const std::uint8_t any_case = VDTCheckFormat("ARCHIVE", &table);
    all_as_expected = all_as_expected && any_case == 1;
    say.Line("VDTCheckFormat", "\"ARCHIVE\"",
             Verdict(any_case, "") + " (names ignore letter case)");
    // Here 0 is the expected result, since the table was built for "Archive". The reason buffer is
    // overwritten, which is harmless because Line has already stored the earlier text.
    const std::uint8_t other = VDTExplainFormat("ArchiveStop", &table, reason, sizeof reason);
    all_as_expected = all_as_expected && other == 0;
    say.Line("VDTCheckFormat", "\"ArchiveStop\"", Verdict(other, reason));
    {
      VarDataTable copy = table;
      // Sharing must be read before SetCell, because the write is what parts the two tables.
      // Comparing the guts pointers again afterwards shows whether it did.
      const bool shared = copy.rows.Guts() == table.rows.Guts();
      // The same day as before, but as a Double where the request holds a UInt64 of nanoseconds,
      // so the copy is expected to fail its check on the type.
      copy.SetCell(0, AString("StartTime"), VarData(37256.0));
      const bool still_shared = copy.rows.Guts() == table.rows.Guts();
      say.Line("copy", "the table", "shares its rows: " + YesNo(shared));
      say.Line("SetCell", "StartTime", "Double 37256 in the copy; rows still shared: " +
                                           YesNo(still_shared));
      const std::uint8_t wrong = VDTExplainFormat("Archive", &copy, reason, sizeof reason);
      all_as_expected = all_as_expected && wrong == 0 && shared && !still_shared;
      say.Line("VDTCheckFormat", "the copy", Verdict(wrong, reason));
      // The original is checked again to show that the write reached the copy alone.
      const std::uint8_t original = VDTCheckFormat("Archive", &table);
      all_as_expected = all_as_expected && original == 1;
      say.Line("VDTCheckFormat", "the original", Verdict(original, "") + " (unchanged)");
    }
    // The JSON field takes the first verdict only, not the failures that the later checks expect.
    say.Data("passed", verdict == 1);

    say.Step("Read the cells back (GetCell, GetText, ToDouble, ToBool)");
    // This value stays alive to the end of the block, and the release step counts it as one of the
    // holders of the Traces guts.
    const VarData got_traces = table.GetCell(0, table.ColumnIndex(AString("Traces")));
    // The pointer is used only when GetText reports a text; otherwise it may still be null.
    const qvd_wchar* text = nullptr;
    const bool has_text = got_traces.GetText(&text);
    say.Line("GetCell", "Traces", TagText(got_traces.Type()) + ", GetText " +
                                      (has_text ? Quoted(WideToUtf8(text)) : "none") +
                                      "; the same guts as ours: " +
                                      YesNo(got_traces.Guts() == traces.Guts()));
    const VarData max_pages = table.GetCell(0, table.ColumnIndex(AString("MaxPages")));
    say.Line("GetCell", "MaxPages",
             TagText(max_pages.Type()) + ", ToDouble " + NumberText(max_pages.ToDouble()));
    const VarData start = table.GetCell(0, table.ColumnIndex(AString("StartTime")));
    const VarData end = table.GetCell(0, table.ColumnIndex(AString("EndTime")));
    say.Line("GetCell", "StartTime",
             TagText(start.Type()) + ", ToDouble " + NumberText(start.ToDouble()) + " (days)");
    say.Line("GetCell", "EndTime",
             TagText(end.Type()) + ", ToDouble " + NumberText(end.ToDouble()) + " (days)");
    const VarData destructive = table.GetCell(0, table.ColumnIndex(AString("Destructive")));
    say.Line("GetCell", "Destructive",
             TagText(destructive.Type()) + ", ToBool " + (destructive.ToBool() ? "true" : "false"));
    // Only data row 0 was filled, so row 1 lies just past the end and shows what GetCell gives
    // there.
    const VarData missing = table.GetCell(1, 0);
    say.Line("GetCell", "data row 1", Describe(missing) + " (outside the table)");

    say.Step("Render values under display formats (RenderDouble)");
    const auto code_name = [](std::int32_t code) {
      return "code " + std::to_string(code) + " " + Quoted(DisplayFormatName(code));
    };
    const double pages = max_pages.ToDouble();
    const double from = start.ToDouble();
    const double to = end.ToDouble();
    say.Line("MaxPages", code_name(kGeneral), RenderingText(pages, kGeneral, kValueCoreRenderSize));
    say.Line("MaxPages", code_name(kFixed2), RenderingText(pages, kFixed2, kValueCoreRenderSize));
    say.Line("StartTime", code_name(kDateTimeCode),
             RenderingText(from, kDateTimeCode, kValueCoreRenderSize));
    say.Line("EndTime", code_name(kDateTimeCode),
             RenderingText(to, kDateTimeCode, kValueCoreRenderSize));
    say.Line("EndTime", code_name(kShortDate),
             RenderingText(to, kShortDate, kValueCoreRenderSize));
    // The difference of two day numbers is a span in days: 37256.75 less 37256 is 0.75, or 18
    // hours.
    say.Line("EndTime - StartTime", code_name(kElapsed),
             RenderingText(to - from, kElapsed, kValueCoreRenderSize));
    // With two decimals the value is 250.00, six characters and a terminator, too long for 4
    // bytes. The plain 250 just fits in 4 with its terminator, but not in the 3 bytes of the next
    // call.
    say.Line("MaxPages", code_name(kFixed2) + ", 4 bytes",
             RenderingText(pages, kFixed2, 4) + ": falls back to code 0");
    say.Line("MaxPages", code_name(kFixed2) + ", 3 bytes",
             RenderingText(pages, kFixed2, 3) + ": asterisks");

    say.Step("Release the table and the formats");
    // Counted while the table and got_traces are still alive. The field array and the changed copy
    // have already gone with their own blocks, which leaves the three holders named in the text.
    say.Line("AddRef, Release", "Traces guts", std::to_string(References(traces.Guts())) +
                                     " references: ours, the table's cell, the cell read back");
  }
  // The table and the cell read back are gone by now; traces still holds its own reference, so its
  // guts can be asked for the count.
  say.Line("~VarDataTable", "the table", "the table's guts released: the Traces guts hold " +
                                    std::to_string(References(traces.Guts())) +
                                    " reference (ours)");
  VDTUnregisterTessaryFormats();
  const std::size_t left = RegisteredFormats().size();
  // Expects an empty registry, which holds as long as nothing but the built-in formats was
  // registered during the run.
  all_as_expected = all_as_expected && left == 0;
  say.Line("VDTUnregisterTessaryFormats", "", std::to_string(left) + " formats registered");
  // Prints the last step, and in JSON mode the whole output, so it has to come after every Line.
  say.End();
  return all_as_expected ? kExitPass : kExitFail;
}

}  // namespace vardata
