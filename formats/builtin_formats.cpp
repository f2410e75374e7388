// The formats of the messages that the historical database and its clients
// exchange, as data: the format registry turns each into a template.
#include "formats/builtin_formats.h"

namespace qvd {

namespace {

// A cell's tag must match exactly: CheckFields compares without converting, so Ansi text fails in
// a U column until it is changed to Unicode, as the quick start does with ChangeType.
constexpr Sample U = Sample::Unicode;
// Counts are Double too: {"MaxPages", D} refuses a UInt64 cell, whatever its value.
constexpr Sample D = Sample::Double;
constexpr Sample B = Sample::Bool;
// Archive has StartTime and EndTime as UInt64, while Export splits a time into two Double fields,
// T0Seconds and T0Fraction.
constexpr Sample I = Sample::UInt64;

}  // namespace

// In registration order, fields in column order.
// The bound comes from the list, so it must agree with the declared count.
const BuiltinFormat kBuiltinFormats[] = {
    {"TraceAttributes", 1, {{{"Traces", U}}}},
    {"SummaryData", 0, {{{"Traces", U}, {"Minimum", D}, {"Maximum", D}}}},
    {"ProgressBar", 0, {{{"Description", U}, {"Complete", D}, {"Total", D}}}},
    {"DragDropTraces", 1, {{{"Traces", U}, {"Machine", U}, {"Database", U}, {"HighSpeed", B}}}},
    {"Archive", 0,
     {{{"Traces", U}, {"Destination", U}, {"StartTime", I}, {"EndTime", I}, {"Destructive", B},
       {"MaxPages", D}}}},
    {"ArchiveContinue", 0, {{{"ArchiveHandle", D}}}},
    {"ArchiveStop", 0, {{{"ArchiveHandle", D}}}},
    {"ArchiveResponse", 0, {{{"ArchiveHandle", D}, {"Total", D}}}},
    {"Tessary4Export", 0,
     {{{"Destination", U}, {"T0Seconds", D}, {"T0Fraction", D}, {"T1Seconds", D},
       {"T1Fraction", D}, {"TimeInterval", D}, {"InterpType", D}, {"TessaryHeaderFormat", U},
       {"TessaryRowFormat", U}, {"TessaryFooterFormat", U}, {"Delimiter", U}, {"NumTraces", D}}}},
    {"Tessary4MovanoExport", 0,
     {{{"Destination", U}, {"T0Seconds", D}, {"T0Fraction", D}, {"T1Seconds", D},
       {"T1Fraction", D}, {"NumTraces", D}}}},
    {"Export", 0,
     {{{"Trace", I}, {"Subtrace", I}, {"Destination", U}, {"T0Seconds", D}, {"T0Fraction", D},
       {"T1Seconds", D}, {"T1Fraction", D}, {"HeaderFormat", U}, {"RowFormat", U},
       {"FooterFormat", U}, {"Delimiter", U}}}},
    {"DeleteTracesByURL", 0, {{{"URLs", U}}}},
    {"DeleteTracesByName", 0, {{{"Traces", U}, {"Subtraces", I}}}},
    {"DeleteTracesByID", 0, {{{"Traces", I}, {"Subtraces", I}}}},
    {"TraceNames", 1, {{{"Traces", U}}}},
    {"RenameTraces", 0, {{{"Search", U}, {"Replace", U}, {"Multiple", B}}}},
    {"DBStatistics", 0,
     {{{"FreePages", D}, {"PageSize", D}, {"TessaryVersion", U}, {"NumTraces", D}, {"Size", D}}}},
    {"TraceStatisticsRequest", 1, {{{"Traces", U}}}},
    {"TraceStatisticsResponse", 1, {}},
    {"ArchiveAlarms", 0,
     {{{"StartTime", I}, {"EndTime", I}, {"Destructive", B}, {"DestinationMachine", U},
       {"DestinationPath", U}, {"Flags", I}, {"MinPri", D}, {"MaxPri", D}, {"User", U},
       {"AckUser", U}, {"AckComment", U}, {"Process", U}, {"TagName", U}, {"Area", U},
       {"Description", U}}}},
    {"ExportAlarms", 0,
     {{{"StartTime", I}, {"EndTime", I}, {"Filename", U}, {"Flags", I}, {"MinPri", D},
       {"MaxPri", D}, {"User", U}, {"AckUser", U}, {"AckComment", U}, {"Process", U},
       {"TagName", U}, {"Area", U}, {"Description", U}}}},
};


// The sample cell of a field: only its tag matters.
VarData SampleCell(Sample sample) {
  // The registry puts this cell in the template's data row, MakePlan copies its tag into the plan,
  // and HoldsBuiltin calls here again to compare tags, so a sample must give the same tag on each
  // call. With no default label, a compiler that checks enum switches can point out a Sample
  // without a case.
  switch (sample) {
    case Sample::Unicode:
      // The cast picks the constructor for 16-bit text; a bare nullptr would not say which
      // character type is meant.
      return VarData(static_cast<const qvd_wchar*>(nullptr));  // Unicode without text
    case Sample::Double:
      return VarData(0.0);
    case Sample::Bool:
      return VarData(false);
    case Sample::UInt64:
      // The type is spelled out because a plain int does not give this tag: in the quick start,
      // 250 becomes a Double.
      return VarData(std::uint64_t{0});
    case Sample::None:
      break;
  }
  // None gives an Empty cell, which as a wanted tag would accept any cell, since CheckFields skips
  // Empty.
  return VarData();
}

}  // namespace qvd
