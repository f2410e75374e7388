/*
 * Checks data tables against registered template tables, and tests the table type those checks
 * read. A table gets its name and cells, then goes with a format name to the check, the
 * explanation and the diagnosis, which must reach the same verdict. The registry of formats is
 * shared by the whole process and counted, so a test that registers has to bring the count back to
 * 0, which also empties the registry. Tests of the table alone do not touch the registry.
 */
#include "qvdynamic/formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

// Cells for tests in which only the type matters. The check compares type tags, so the values 1.0,
// true and 1 have no influence on a verdict.
const VarData kUnicode(QW("text"));
const VarData kDouble(1.0);
const VarData kBool(true);
const VarData kUInt64(std::uint64_t{1});

// Runs the check and the explanation on one table; they must agree, and a
// failure must come with a reason.
std::uint8_t CheckBoth(const char* name, const VarDataTable& table, std::string* why = nullptr) {
  // The filler shows whether the buffer was written: a passing check must replace it with the
  // empty string, not leave it alone.
  char reason[VDT_REASON_SIZE] = "untouched";
  const std::uint8_t verdict = VDTCheckFormat(name, &table);
  EXPECT_EQ(VDTExplainFormat(name, &table, reason, sizeof reason), verdict) << name;
  if (verdict == 0) {
    EXPECT_NE(reason[0], '\0') << "a failure says why";
  } else {
    EXPECT_STREQ(reason, "");
  }
  // The fields and the text of the diagnosis agree with both.
  VDTVerdict fields;
  // Every byte is preset to a value that is no valid result, so a member the diagnosis forgets to
  // write cannot look right by chance.
  std::memset(&fields, 0x5A, sizeof fields);
  char text[VDT_REASON_SIZE] = "untouched";
  EXPECT_EQ(VDTDiagnoseFormat(name, &table, &fields, text, sizeof text), verdict) << name;
  // The diagnosis must give the very text of the explanation, so the two cannot drift apart in
  // wording.
  EXPECT_STREQ(text, reason) << name;
  EXPECT_EQ(fields.failure == VDT_PASSED, verdict != 0) << name;
  if (why != nullptr) *why = reason;
  return verdict;
}

// An Archive request as the road of one message builds it.
VarDataTable ArchiveRequest() {
  // SetCell adds a column when the name is new, so the order of these calls fixes the indices:
  // "Traces" is column 0 and "MaxPages" column 5. The six types are those the registered format
  // wants; tests start from this passing table and spoil one thing.
  VarDataTable table;
  table.SetName("Archive");
  table.SetCell(0, "Traces", VarData(QW("Plant1.Temp;Plant1.Flow")));
  table.SetCell(0, "Destination", VarData(QW("\\\\backup\\archive")));
  table.SetCell(0, "StartTime", VarData(std::uint64_t{1000000000}));
  table.SetCell(0, "EndTime", VarData(std::uint64_t{2000000000}));
  table.SetCell(0, "Destructive", VarData(false));
  table.SetCell(0, "MaxPages", VarData(250.0));
  return table;
}

// Holds one registration for the length of a test. Formats that a test adds itself need no
// removal, since the unregister that brings the count to 0 drops them too. A test that registers
// once more must also unregister once more, or the check in TearDown fails.
class FormatsTest : public testing::Test {
 protected:
  void SetUp() override { VDTRegisterTessaryFormats(); }
  void TearDown() override {
    VDTUnregisterTessaryFormats();
    EXPECT_TRUE(RegisteredFormats().empty()) << "the test left the registry empty";
  }
};

TEST(TableTest, BuildsHeaderAndDataRows) {
  VarDataTable table;
  EXPECT_EQ(table.rows.Type(), VarDataType::Empty);
  EXPECT_EQ(table.RowCount(), 0u);
  table.SetName("Archive");
  EXPECT_STREQ(table.GetName().c_str(), "Archive");
  EXPECT_EQ(table.AddColumn("First"), 0);
  EXPECT_EQ(table.AddColumn("Second"), 1);
  EXPECT_EQ(table.AddColumn("FIRST"), 0) << "column names ignore case";
  EXPECT_EQ(table.ColumnIndex("second"), 1);
  EXPECT_EQ(table.ColumnIndex("third"), -1);
  // Writing row 2 of an empty table makes three data rows; those before it hold no cells and read
  // as Empty. Row 2, column 1 is stored as cell 2 of row 3, because row 0 holds the header and
  // cell 0 of the header holds the table's name.
  table.SetCellAt(2, 1, VarData(5.0));
  EXPECT_EQ(table.RowCount(), 3u);
  EXPECT_EQ(table.GetCell(2, 1).ToDouble(), 5.0);
  EXPECT_EQ(table.GetCell(0, 0).Type(), VarDataType::Empty);
  // Reading outside the table, also at a negative row, gives an Empty cell and adds nothing.
  EXPECT_EQ(table.GetCell(9, 9).Type(), VarDataType::Empty);
  EXPECT_EQ(table.GetCell(-1, 0).Type(), VarDataType::Empty);
  table.SetCellAt(-1, 0, VarData(1.0));  // ignored
  EXPECT_EQ(table.rows.GetElement(3, 2).ToDouble(), 5.0) << "cell c+1 of row r+1";
  auto names = table.ColumnNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_STREQ(names[0].c_str(), "First");
  EXPECT_STREQ(names[1].c_str(), "Second");

  VarDataTable unnamed;
  // Writing to rows directly puts a Double where the name belongs; GetName has to answer with the
  // empty string and not convert the number.
  unnamed.rows.SetElement(0, 0, VarData(1.0));
  EXPECT_STREQ(unnamed.GetName().c_str(), "") << "a header cell 0 that is no Ansi value";
}

TEST(TableTest, CopiesAreIndependent) {
  VarDataTable a;
  a.SetName("T");
  a.SetCell(0, "x", VarData(1.0));
  VarDataTable b(a);
  // The copy may share storage with the original until it is written to. The first write changes
  // an existing cell and the second adds a column, so both the rows and the column map have to
  // separate.
  b.SetCell(0, "x", VarData(2.0));
  b.SetCell(0, "y", VarData(3.0));
  EXPECT_EQ(a.GetCell(0, 0).ToDouble(), 1.0);
  EXPECT_EQ(a.ColumnIndex("y"), -1);
  EXPECT_EQ(b.ColumnIndex("y"), 1);
  VarDataTable c;
  c = a;
  VarDataTable& same = c;
  // The reference names c itself, so this is a self-assignment, which must not release the rows
  // before taking them over.
  c = same;
  a.SetCell(0, "z", VarData(4.0));
  EXPECT_EQ(c.ColumnIndex("z"), -1);
  EXPECT_EQ(c.GetCell(0, 0).ToDouble(), 1.0);
}

// The rows of a table as text: sequences in brackets, Ansi texts quoted,
// Empty as "_", other values as numbers. Reads through GetElement, so that
// the library's sequences and another module's read alike.
std::string DumpRows(const VarData& value) {
  if (value.Type() == VarDataType::Sequence) {
    std::string text = "[";
    for (std::uint32_t i = 0; i < value.Size(); ++i) {
      if (i != 0) text += ",";
      text += DumpRows(value.GetElement(i));
    }
    return text + "]";
  }
  if (value.Type() == VarDataType::Empty) return "_";
  const char* ansi = nullptr;
  if (value.GetText(&ansi)) return std::string("'") + ansi + "'";
  return std::to_string(value.ToDouble());
}

// Adding a column through the exported function, on rows of the library's
// sequences (which it changes after preparing every allocation) and on the
// same rows as another module's sequences (which it changes through a saved
// copy): both give the same index and the same rows.
TEST(TableTest, AppendColumnGivesTheSameTableOnEverySequence) {
  using Maker = VarData (*)(std::initializer_list<VarData>);
  // Both makers have one signature, so each case below is built twice from the same description,
  // and any difference in the result comes from the kind of sequence.
  const Maker makers[] = {&SequenceOf, &ForeignSequence::Of};
  const VarData _;  // an Empty cell
  struct Case {
    const char* what;
    // A function and not a finished value, because each maker needs rows of its own.
    std::function<VarData(Maker)> rows;  // the table's rows, column "A" at index 0
    const char* name;
    std::int32_t row;
    VarData value;
    std::int32_t index;  // what the function returns
    const char* after;   // DumpRows of the rows after it
  };
  // Expected texts follow from the offset of one. Row 2 of a table with one data row goes to
  // element 3, so element 2 is filled with "_"; column index 1 is cell 2, so the new row reads
  // [_,_,'x']. An Empty value at row 4 adds only the column and no rows. A name that is already a
  // column, in any case, returns -1 and leaves the rows as they were, the given value included.
  const Case cases[] = {
      {"a column without a cell", [](Maker m) { return m({m({"T", "A"})}); }, "B", -1, _, 1,
       "['T','A','B']"},
      {"a cell in an existing row", [&](Maker m) { return m({m({"T", "A"}), m({_, 1.0})}); }, "B",
       0, VarData(2.0), 1, "['T','A','B'],[_,1.000000,2.000000]"},
      {"a cell in a new row past the end", [&](Maker m) { return m({m({"T", "A"}), m({_, 1.0})}); },
       "B", 2, VarData("x"), 1, "['T','A','B'],[_,1.000000],_,[_,_,'x']"},
      {"a cell in an Empty row",
       [&](Maker m) { return m({m({"T", "A"}), m({_, 1.0}), _, m({_, 5.0})}); }, "B", 1,
       VarData(3.0), 1, "['T','A','B'],[_,1.000000],[_,_,3.000000],[_,5.000000]"},
      {"a cell past the header, equal",
       [&](Maker m) { return m({m({"T", "A"}), m({_, 1.0, 7.0})}); }, "B", 0,
       VarData(7.0), 1, "['T','A','B'],[_,1.000000,7.000000]"},
      {"a cell past the header, different",
       [&](Maker m) { return m({m({"T", "A"}), m({_, 1.0, 7.0})}); }, "B", 0,
       VarData("y"), 1, "['T','A','B'],[_,1.000000,'y']"},
      {"an Empty cell past the end", [](Maker m) { return m({m({"T", "A"})}); }, "B", 4, _, 1,
       "['T','A','B']"},
      {"a data row that is no sequence", [](Maker m) { return m({m({"T", "A"}), VarData(9.0)}); },
       "B", 0, VarData(2.0), 1, "['T','A','B'],[9.000000,_,2.000000]"},
      {"a name already a column", [&](Maker m) { return m({m({"T", "A"}), m({_, 1.0})}); }, "a",
       0, VarData(2.0), -1, "['T','A'],[_,1.000000]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Maker make : makers) {
      SCOPED_TRACE(make == makers[0] ? "the library's sequences" : "another module's sequences");
      VarDataTable table;
      table.rows = c.rows(make);
      const AString a("A");
      // The rows were set directly, past SetName and AddColumn, so the column map does not know
      // "A" yet. Without this entry the case with the name "a" would not be recognised as a
      // duplicate.
      SIMapInsert(table.columns, &a, 0);
      // A second holder of the same rows. The call must therefore copy what it changes, and the
      // text taken now proves afterwards that this holder saw nothing of it.
      const VarData before = table.rows;
      const std::string before_text = DumpRows(before);
      const AString name(c.name);
      // The call empties the value it is given, so it gets a copy and the case keeps its own for
      // the second maker.
      VarData value = c.value;
      EXPECT_EQ(QvdAbiTableAppendColumn(&table, &name, c.row, &value), c.index);
      EXPECT_EQ(value.Type(), VarDataType::Empty) << "the value is taken over";
      // The expected text leaves out the outermost brackets, which are added here.
      EXPECT_EQ(DumpRows(table.rows), std::string("[") + c.after + "]");
      EXPECT_EQ(DumpRows(before), before_text) << "a copy of the rows is not changed";
      // On a refusal the name still finds the old column at 0, so the lookup differs from the
      // returned -1.
      EXPECT_EQ(table.ColumnIndex(name), c.index == -1 ? 0 : c.index);
    }
  }

  // Without a table or a name nothing is done; the value is taken over all
  // the same.
  VarDataTable table;
  const AString name("B");
  VarData value(1.0);
  EXPECT_EQ(QvdAbiTableAppendColumn(nullptr, &name, 0, &value), -1);
  EXPECT_EQ(value.Type(), VarDataType::Empty);
  // A null value and row -1 are accepted together, and the missing name decides the result. The
  // table must stay without rows and without columns.
  EXPECT_EQ(QvdAbiTableAppendColumn(&table, nullptr, -1, nullptr), -1);
  EXPECT_EQ(table.rows.Type(), VarDataType::Empty);
  EXPECT_EQ(SIMapSize(table.columns), 0);
}

TEST_F(FormatsTest, RoadOfOneMessage) {
  // The client builds the request...
  VarDataTable request = ArchiveRequest();
  // ...checks it against the registered format, without regard to case...
  EXPECT_EQ(CheckBoth("Archive", request), 1);
  // ...and the receiver reads its cells back.
  const std::int32_t max_pages = request.ColumnIndex("MaxPages");
  // Column lookup ignores case, so a receiver may spell a name differently from the sender.
  const std::int32_t traces = request.ColumnIndex("TRACES");
  EXPECT_EQ(request.GetCell(0, max_pages).ToDouble(), 250.0);
  const qvd_wchar* text = nullptr;
  ASSERT_TRUE(request.GetCell(0, traces).GetText(&text));
  EXPECT_EQ(WideString(text), WideString(QW("Plant1.Temp;Plant1.Flow")));
}

TEST_F(FormatsTest, BuiltinFormatsAsTabled) {
  const auto formats = RegisteredFormats();
  ASSERT_EQ(formats.size(), 21u);
  std::size_t fields = 0;
  for (const FormatDescription& format : formats) {
    // A format without fields has no sample row at all; the others have exactly one, which is why
    // a check against them looks at data row 0 only.
    EXPECT_EQ(format.sampleRows, format.fields.empty() ? 0u : 1u) << format.name.c_str();
    for (const FormatField& field : format.fields) {
      ASSERT_EQ(field.samples.size(), 1u);
      // "Traces" wants Unicode text in each built-in format but this one, where it wants a UInt64.
      const bool traces_by_id = format.name == AString("DeleteTracesByID") &&
                                field.name == AString("Traces");
      if (field.name == AString("Traces")) {
        EXPECT_EQ(field.samples[0], traces_by_id ? VarDataType::UInt64 : VarDataType::Unicode);
      }
    }
    fields += format.fields.size();
  }
  EXPECT_EQ(fields, 93u);
  const FormatDescription* archive = nullptr;
  for (const FormatDescription& format : formats) {
    if (format.name == AString("archive")) archive = &format;
  }
  // Stops the test here, since the lines below read through the pointer.
  ASSERT_NE(archive, nullptr);
  EXPECT_FALSE(archive->emptyAllowed);
  const char* names[] = {"Traces", "Destination", "StartTime", "EndTime", "Destructive", "MaxPages"};
  const VarDataType types[] = {VarDataType::Unicode, VarDataType::Unicode, VarDataType::UInt64,
                               VarDataType::UInt64,  VarDataType::Bool,    VarDataType::Double};
  // The size has to be settled before the loop, which indexes six fields. Their order matters too,
  // because the first failing field is the one reported.
  ASSERT_EQ(archive->fields.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(archive->fields[i].name.c_str(), names[i]);
    EXPECT_EQ(archive->fields[i].samples[0], types[i]);
  }
}

// One table and its expected verdict. The table is built by a function when its case runs, so
// cases share no cells that one of them could spoil.
struct CheckCase {
  const char* what;
  const char* format;
  std::function<VarDataTable()> build;
  std::uint8_t expected;
  const char* reason;  // a part of the reason for a failure
};

VarDataTable Named(const char* name) {
  VarDataTable table;
  table.SetName(name);
  return table;
}

TEST_F(FormatsTest, ChecksAsTheFormatsDemand) {
  const CheckCase cases[] = {
      {"valid Archive", "Archive", ArchiveRequest, 1, ""},
      {"name differs in case", "Archive",
       [] { auto t = ArchiveRequest(); t.SetName("ARCHIVE"); return t; }, 1, ""},
      {"format name in other case", "ARCHIVE",
       [] { auto t = ArchiveRequest(); t.SetName("ARCHIVE"); return t; }, 1, ""},
      {"another name", "ArchiveStop", ArchiveRequest, 0, "is named \"Archive\", not \"ArchiveStop\""},
      {"not registered", "Archiv", [] { return Named("Archiv"); }, 0, "no format \"Archiv\""},
      {"missing field", "Archive",
       [] {
         // Every field but "EndTime" is present with the right type, so the missing column is the
         // only possible reason for the failure.
         VarDataTable t = Named("Archive");
         for (const char* f : {"Traces", "Destination"}) t.SetCell(0, f, kUnicode);
         t.SetCell(0, "StartTime", kUInt64);
         t.SetCell(0, "Destructive", kBool);
         t.SetCell(0, "MaxPages", kDouble);
         return t;
       },
       0, "no column \"EndTime\""},
      {"Double for UInt64", "Archive",
       [] { auto t = ArchiveRequest(); t.SetCell(0, "StartTime", kDouble); return t; }, 0,
       "data row 0, field \"StartTime\" holds Double where the format wants UInt64"},
      {"extra columns", "ProgressBar",
       [] {
         // The three cells the format asks for are right; the fourth column is not part of the
         // format and must not count against the table.
         VarDataTable t = Named("ProgressBar");
         t.SetCell(0, "Description", kUnicode);
         t.SetCell(0, "Complete", kDouble);
         t.SetCell(0, "Total", kDouble);
         t.SetCell(0, "Anything", VarData("extra"));
         return t;
       },
       1, ""},
      {"column name in other case", "DragDropTraces",
       [] {
         VarDataTable t = Named("DragDropTraces");
         t.SetCell(0, "TRACES", kUnicode);
         t.SetCell(0, "machine", kUnicode);
         t.SetCell(0, "Database", kUnicode);
         t.SetCell(0, "HighSpeed", kBool);
         return t;
       },
       1, ""},
      {"empty allowed", "TraceNames", [] { return Named("TraceNames"); }, 1, ""},
      {"empty not allowed", "Archive",
       [] {
         // The columns exist but there is no data row. Reading cell (0, 0) gives Empty, so the
         // check fails on the type of "Traces" and not on a missing column.
         VarDataTable t = Named("Archive");
         for (const char* f : {"Traces", "Destination", "StartTime", "EndTime", "Destructive", "MaxPages"}) {
           t.AddColumn(f);
         }
         return t;
       },
       0, "holds Empty where the format wants Unicode"},
      {"no fields", "TraceStatisticsResponse", [] { return Named("TraceStatisticsResponse"); }, 1, ""},
      {"no fields, rows", "TraceStatisticsResponse",
       [] { auto t = Named("TraceStatisticsResponse"); t.SetCell(3, "x", kDouble); return t; }, 1, ""},
      {"Unicode without text", "TraceAttributes",
       [] {
         auto t = Named("TraceAttributes");
         // A null text still makes a value tagged Unicode, and the tag is all the check looks at,
         // so the table passes.
         t.SetCell(0, "Traces", VarData(static_cast<const qvd_wchar*>(nullptr)));
         return t;
       },
       1, ""},
      {"Ansi for Unicode", "RenameTraces",
       [] {
         auto t = Named("RenameTraces");
         t.SetCell(0, "Search", VarData("ansi"));
         t.SetCell(0, "Replace", kUnicode);
         t.SetCell(0, "Multiple", kBool);
         return t;
       },
       0, "holds Ansi where the format wants Unicode"},
      {"Unicode Traces by ID", "DeleteTracesByID",
       [] {
         auto t = Named("DeleteTracesByID");
         t.SetCell(0, "Traces", kUnicode);
         t.SetCell(0, "Subtraces", kUInt64);
         return t;
       },
       0, "field \"Traces\" holds Unicode where the format wants UInt64"},
      {"Unicode Traces by name", "DeleteTracesByName",
       [] {
         auto t = Named("DeleteTracesByName");
         t.SetCell(0, "Traces", kUnicode);
         t.SetCell(0, "Subtraces", kUInt64);
         return t;
       },
       1, ""},
      {"only data row 0 is examined", "ArchiveStop",
       [] {
         // The format has one sample row, so row 0 with its Double decides and the Ansi text in
         // row 1 is never compared.
         auto t = Named("ArchiveStop");
         t.SetCell(0, "ArchiveHandle", kDouble);
         t.SetCell(1, "ArchiveHandle", VarData("wrong"));
         return t;
       },
       1, ""},
      {"a sequence cell judged by its tag", "ArchiveStop",
       [] {
         // The sequence holds a Double, the very type wanted, but the check does not look inside
         // it.
         auto t = Named("ArchiveStop");
         VarData sequence;
         sequence.SetElement(0, kDouble);
         t.SetCell(0, "ArchiveHandle", sequence);
         return t;
       },
       0, "holds Sequence where the format wants Double"},
  };
  for (const CheckCase& c : cases) {
    std::string why;
    EXPECT_EQ(CheckBoth(c.format, c.build(), &why), c.expected) << c.what;
    // Searching for "" succeeds in any string, so for passing cases this line demands nothing;
    // CheckBoth has already required their reason to be empty.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

// The verdict as fields: what failed, the field, the row and the two tags,
// each member that a failure does not concern at -1, 0 or "".
TEST_F(FormatsTest, DiagnosisGivesTheVerdictAsFields) {
  // A template with two sample rows, so that a failure can lie in row 1: column "A" wants a Double
  // in row 0 and a Bool in row 1.
  VarDataTable custom = Named("TwoRows");
  custom.SetCell(0, "A", kDouble);
  custom.SetCell(1, "A", kBool);
  VDTAddFormat(&custom, 0);
  VarDataTable broken = Named("Broken");
  broken.SetCell(0, "Lost", kDouble);
  // A header cell that the column map does not know: the template's own
  // fault, reported with the field.
  broken.rows.SetElement(0, 2, VarData("Stray"));
  VDTAddFormat(&broken, 0);
  // Longer than the verdict's field member, to force the cut tested further down.
  const std::string long_field(300, 'f');
  struct Case {
    const char* what;
    const char* format;
    std::function<VarDataTable()> build;
    std::uint32_t failure;
    const char* field;
    std::int32_t row;
    VarDataType found;
    VarDataType wanted;
  } cases[] = {
      {"pass", "Archive", ArchiveRequest, VDT_PASSED, "", -1, VarDataType::Void,
       VarDataType::Void},
      {"name differs", "ArchiveStop", ArchiveRequest, VDT_NAME_DIFFERS, "", -1,
       VarDataType::Void, VarDataType::Void},
      {"not registered", "Archiv", [] { return Named("Archiv"); }, VDT_NOT_REGISTERED, "", -1,
       VarDataType::Void, VarDataType::Void},
      {"template column missing", "Broken",
       [] { auto t = Named("Broken"); t.SetCell(0, "Lost", kDouble); return t; },
       VDT_TEMPLATE_COLUMN_MISSING, "Stray", -1, VarDataType::Void, VarDataType::Void},
      {"column missing", "ArchiveStop", [] { auto t = Named("ArchiveStop"); t.SetCell(0, "x", kDouble); return t; },
       VDT_COLUMN_MISSING, "ArchiveHandle", -1, VarDataType::Void, VarDataType::Void},
      {"type differs, row 0", "RenameTraces",
       [] {
         // "Replace" and "Multiple" are missing as well, yet the verdict names the wrong type of
         // "Search", because the check stops at the first field that fails.
         auto t = Named("RenameTraces");
         t.SetCell(0, "Search", VarData("ansi"));
         return t;
       },
       VDT_TYPE_DIFFERS, "Search", 0, VarDataType::Ansi, VarDataType::Unicode},
      {"type differs, row 1", "TwoRows",
       [] {
         auto t = Named("TwoRows");
         t.SetCell(0, "A", kDouble);
         // Row 0 is right, so the check has to reach row 1, where it finds UInt64 instead of Bool.
         t.SetCell(1, "A", kUInt64);
         return t;
       },
       VDT_TYPE_DIFFERS, "A", 1, VarDataType::UInt64, VarDataType::Bool},
      {"an absent cell is Empty", "TwoRows",
       [] { auto t = Named("TwoRows"); t.SetCell(0, "A", kDouble); return t; },
       VDT_TYPE_DIFFERS, "A", 1, VarDataType::Empty, VarDataType::Bool},
  };
  for (const Case& c : cases) {
    VDTVerdict verdict;
    // Members that a failure does not concern must be written too. With the bytes preset, a row
    // left alone would not read -1 and a field left alone would not read "".
    std::memset(&verdict, 0x5A, sizeof verdict);
    const VarDataTable table = c.build();
    // A null text buffer of size 0 is allowed, so a caller can ask for the fields without the
    // text.
    const std::uint8_t result = VDTDiagnoseFormat(c.format, &table, &verdict, nullptr, 0);
    EXPECT_EQ(result, c.failure == VDT_PASSED ? 1 : 0) << c.what;
    EXPECT_EQ(verdict.failure, c.failure) << c.what;
    EXPECT_STREQ(verdict.field, c.field) << c.what;
    EXPECT_EQ(verdict.row, c.row) << c.what;
    EXPECT_EQ(verdict.found, TagNumber(c.found)) << c.what;
    EXPECT_EQ(verdict.wanted, TagNumber(c.wanted)) << c.what;
  }

  // A field name longer than the member is cut, NUL-terminated.
  VarDataTable wide = Named("Wide");
  // The template has the long column and the table below lacks it, so the name has to travel into
  // the verdict. Of its 300 characters VDT_FIELD_SIZE - 1 remain, which leaves room for the
  // terminating NUL.
  wide.SetCell(0, long_field.c_str(), kDouble);
  VDTAddFormat(&wide, 0);
  VDTVerdict verdict;
  const VarDataTable missing = Named("Wide");
  EXPECT_EQ(VDTDiagnoseFormat("Wide", &missing, &verdict, nullptr, 0), 0);
  EXPECT_EQ(verdict.failure, std::uint32_t{VDT_COLUMN_MISSING});
  EXPECT_EQ(std::strlen(verdict.field), std::size_t{VDT_FIELD_SIZE - 1});

  // Null arguments are failures of their own; the text alone, or the fields
  // alone, may be asked for.
  EXPECT_EQ(VDTDiagnoseFormat(nullptr, &missing, &verdict, nullptr, 0), 0);
  EXPECT_EQ(verdict.failure, std::uint32_t{VDT_NO_NAME_GIVEN});
  EXPECT_EQ(VDTDiagnoseFormat("Wide", nullptr, &verdict, nullptr, 0), 0);
  EXPECT_EQ(verdict.failure, std::uint32_t{VDT_NO_TABLE_GIVEN});
  EXPECT_EQ(VDTDiagnoseFormat("Wide", &missing, nullptr, nullptr, 0), 0);
  // The members besides the field text take 12 bytes together. A member added, widened or padded
  // stops the build here.
  static_assert(sizeof(VDTVerdict) == 12 + VDT_FIELD_SIZE, "no padding in the verdict");
}

TEST_F(FormatsTest, AddingAFormatReplacesOneOfTheSameName) {
  // The registry matches names without regard to case, so "EXPORT" takes the place of the built-in
  // "Export". The table below has only the column "Only" and passes just because the built-in
  // fields are gone.
  VarDataTable custom = Named("EXPORT");
  custom.SetCell(0, "Only", kBool);
  VDTAddFormat(&custom, 0);
  VarDataTable table = Named("Export");
  table.SetCell(0, "Only", kBool);
  EXPECT_EQ(CheckBoth("export", table), 1);
  EXPECT_EQ(CheckBoth("Export", table), 1);
  // A second registration only counts; the custom format stays in force.
  VDTRegisterTessaryFormats();
  EXPECT_EQ(CheckBoth("Export", table), 1);
  VDTUnregisterTessaryFormats();
  // Still 21, since the custom format replaced an entry and did not add one. The inner unregister
  // lowered the count from 2 to 1, so nothing was erased.
  EXPECT_EQ(RegisteredFormats().size(), 21u);
  // The entry keeps the spelling under which it was first added.
  bool found = false;
  for (const auto& format : RegisteredFormats()) {
    // Compared as std::string because AString's == ignores case and would accept "EXPORT" as well.
    if (std::string(format.name.c_str()) == "Export") found = true;
  }
  EXPECT_TRUE(found);
}

// Works without the fixture because it needs the count in its own hands. Registering twice and
// unregistering once leaves it at 1, so the formats stay; only an unregister that lands exactly on
// 0 empties the registry. The steps further down pass through -1 and end at 0 again, so the tests
// that follow start from the same state.
TEST(FormatRegistryTest, RegistrationIsCounted) {
  VDTRegisterTessaryFormats();
  VDTRegisterTessaryFormats();
  VDTUnregisterTessaryFormats();
  EXPECT_EQ(RegisteredFormats().size(), 21u);
  VarDataTable custom = Named("Custom");
  // One entry more than the 21 built-in ones, since no built-in format has this name.
  VDTAddFormat(&custom, 1);
  EXPECT_EQ(RegisteredFormats().size(), 22u);
  VDTUnregisterTessaryFormats();
  EXPECT_TRUE(RegisteredFormats().empty()) << "also the formats added directly";

  // An unregister without a registration takes the count below 0; the next
  // register registers all the same.
  VDTUnregisterTessaryFormats();
  EXPECT_TRUE(RegisteredFormats().empty());
  VDTRegisterTessaryFormats();  // count -1 -> 0
  EXPECT_EQ(RegisteredFormats().size(), 21u);
  VDTUnregisterTessaryFormats();  // 0 -> -1: nothing is erased
  EXPECT_EQ(RegisteredFormats().size(), 21u);
  VDTRegisterTessaryFormats();  // -1 -> 0, registers again
  VDTRegisterTessaryFormats();  // 0 -> 1, registers again
  VDTUnregisterTessaryFormats();  // back to exactly 0: empties
  EXPECT_TRUE(RegisteredFormats().empty());
}

TEST(FormatRegistryTest, NullArgumentsAreRefused) {
  // Nothing is registered here, so even the calls with both a name and a table fail, and there is
  // a reason to write.
  VarDataTable table = Named("x");
  char reason[VDT_REASON_SIZE];
  // Must return without adding an entry or reading through the pointer.
  VDTAddFormat(nullptr, 1);
  EXPECT_EQ(VDTCheckFormat(nullptr, &table), 0);
  EXPECT_EQ(VDTCheckFormat("x", nullptr), 0);
  EXPECT_EQ(VDTExplainFormat(nullptr, &table, reason, sizeof reason), 0);
  EXPECT_NE(reason[0], '\0');
  // A null buffer with size 0 asks for the verdict alone.
  EXPECT_EQ(VDTExplainFormat("x", &table, nullptr, 0), 0);
  // Four bytes hold three characters and the NUL. The size passed counts, not that of the array
  // behind it.
  EXPECT_EQ(VDTExplainFormat("x", &table, reason, 4), 0);
  EXPECT_EQ(std::strlen(reason), 3u) << "the reason is cut to the buffer";
}

}  // namespace
