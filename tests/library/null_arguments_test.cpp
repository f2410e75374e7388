// Every exported C function given a null pointer: each pointer argument null
// in turn, the others valid. Each answers with the failure result its header
// states (or keeps the meaning its header gives a null), dereferences
// nothing and changes nothing else. One table holds every case; a second
// test checks that the table names every exported function that takes a
// pointer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "qvdynamic.h"
#include "test_support.h"

namespace {

// The exported functions that take no pointer, and so have no row below.
// Together with the functions the table names they are the names of
// tests/exported_names.txt (ExportedFunctionsTakingAPointerAreCovered).
// NewCellGuts takes its value by reference, not by pointer.
const char* const kTakesNoPointer[] = {
    "qvd_malloc",
    "QvdVersion",
    "QvdVersionString",
    "QvdAtomicCounts",
    "NewVectorGuts",
    "NewCellGuts",
    "NewVarDataDictionary",
    "DisplayFormatName",
    "SIMapCreate",
    "VDTRegisterTessaryFormats",
    "VDTUnregisterTessaryFormats",
    "ThreadStartup",
    "ThreadCleanup",
    "OpenCurrentThreadHandle",
    "CurrentThreadId",
    "QvdAbiVarDataTypeName",
    "QvdAbiFormatCount",
};

// The format that the cases check tables against, registered by the fixture.
constexpr const char* kFormatName = "NullArguments";

// A table that is its own format: named kFormatName, one column, one row.
VarDataTable FormatTable() {
  VarDataTable table;
  table.SetName(kFormatName);
  table.SetCell(0, "Field", VarData(1.0));
  return table;
}

// Whether two values are the same value (tag and contents).
bool Same(const VarData& a, const VarData& b) { return a.Type() == b.Type() && a.Compare(b) == 0; }

// A sequence of two rows, each of two cells: the value that the element
// functions are given.
VarData Rows() { return SequenceOf({SequenceOf({1.0, 2.0}), SequenceOf({3.0, 4.0})}); }

// One case: the function, the argument that is null, and the call with its
// checks.
// A dictionary holding "one": 1.0.
const VarData kOneKey("one");
VarData OneEntry() {
  VarData dictionary = VarData::NewDictionary();
  static_cast<IVarDataDictionary*>(dictionary.Guts())->Set(kOneKey, VarData(1.0));
  return dictionary;
}
IVarDataDictionary* DictionaryOf(const VarData& value) {
  return static_cast<IVarDataDictionary*>(value.Guts());
}

struct NullCase {
  const char* function;
  const char* argument;
  void (*run)();
};

const NullCase kCases[] = {
    // ---- memory.h
    {"DoLogObjectCreate", "any", [] { DoLogObjectCreate(nullptr, static_cast<void*>(nullptr)); }},
    {"DoLogObjectDestroy", "any", [] { DoLogObjectDestroy(nullptr, static_cast<void*>(nullptr)); }},
    {"qvd_free", "block", [] { qvd_free(nullptr); }},

    // ---- guts.h: a null text counts as empty
    {"NewAnsiGuts", "text",
     [] {
       IVarDataAnsi* guts = NewAnsiGuts(nullptr);
       ASSERT_NE(guts, nullptr);
       EXPECT_STREQ(guts->GetText(), "");
       EXPECT_EQ(guts->GetLength(), 0u);
       guts->Release();
     }},
    {"NewUnicodeGuts", "text",
     [] {
       IVarDataUnicode* guts = NewUnicodeGuts(nullptr);
       ASSERT_NE(guts, nullptr);
       EXPECT_EQ(guts->GetText()[0], 0);
       EXPECT_EQ(guts->GetLength(), 0u);
       guts->Release();
     }},
    {"NewRawGuts", "data (length 0: an empty block)",
     [] {
       IVarDataRaw* guts = NewRawGuts(nullptr, 0);
       ASSERT_NE(guts, nullptr);
       const std::uint8_t* data = nullptr;
       std::uint32_t length = 7;
       EXPECT_TRUE(guts->GetData(&data, &length));
       EXPECT_NE(data, nullptr);
       EXPECT_EQ(length, 0u);
       guts->Release();
     }},
    {"NewRawGuts", "data (length above 0)", [] { EXPECT_EQ(NewRawGuts(nullptr, 4), nullptr); }},

    // ---- text.h
    {"RenderDouble", "buffer", [] { EXPECT_EQ(RenderDouble(1.5, 0, nullptr, 32), 0); }},
    {"QvdAbiReadBoolWordA", "text",
     [] {
       bool out = true;
       EXPECT_FALSE(QvdAbiReadBoolWordA(nullptr, &out));
       EXPECT_TRUE(out);
     }},
    {"QvdAbiReadBoolWordA", "out", [] { EXPECT_FALSE(QvdAbiReadBoolWordA("yes", nullptr)); }},
    {"QvdAbiReadBoolWordW", "text",
     [] {
       bool out = true;
       EXPECT_FALSE(QvdAbiReadBoolWordW(nullptr, &out));
       EXPECT_TRUE(out);
     }},
    {"QvdAbiReadBoolWordW", "out", [] { EXPECT_FALSE(QvdAbiReadBoolWordW(QW("yes"), nullptr)); }},
    {"QvdAbiReadNumberA", "text",
     [] {
       double out = 7.0;
       EXPECT_FALSE(QvdAbiReadNumberA(nullptr, &out));
       EXPECT_EQ(out, 7.0);
     }},
    {"QvdAbiReadNumberA", "out", [] { EXPECT_FALSE(QvdAbiReadNumberA("12", nullptr)); }},
    {"QvdAbiReadNumberW", "text",
     [] {
       double out = 7.0;
       EXPECT_FALSE(QvdAbiReadNumberW(nullptr, &out));
       EXPECT_EQ(out, 7.0);
     }},
    {"QvdAbiReadNumberW", "out", [] { EXPECT_FALSE(QvdAbiReadNumberW(QW("12"), nullptr)); }},
    {"QvdAbiReadDateTimeA", "text",
     [] {
       double out = 7.0;
       EXPECT_FALSE(QvdAbiReadDateTimeA(nullptr, &out));
       EXPECT_EQ(out, 7.0);
     }},
    {"QvdAbiReadDateTimeA", "out", [] { EXPECT_FALSE(QvdAbiReadDateTimeA("1:30", nullptr)); }},
    {"QvdAbiReadDateTimeW", "text",
     [] {
       double out = 7.0;
       EXPECT_FALSE(QvdAbiReadDateTimeW(nullptr, &out));
       EXPECT_EQ(out, 7.0);
     }},
    {"QvdAbiReadDateTimeW", "out", [] { EXPECT_FALSE(QvdAbiReadDateTimeW(QW("1:30"), nullptr)); }},
    {"QvdAbiReadDateTimeInYearA", "text",
     [] {
       double out = 7.0;
       EXPECT_FALSE(QvdAbiReadDateTimeInYearA(nullptr, 2001, &out));
       EXPECT_EQ(out, 7.0);
     }},
    {"QvdAbiReadDateTimeInYearA", "out",
     [] { EXPECT_FALSE(QvdAbiReadDateTimeInYearA("12/31/2001", 2001, nullptr)); }},
    {"QvdAbiReadDateTimeInYearW", "text",
     [] {
       double out = 7.0;
       EXPECT_FALSE(QvdAbiReadDateTimeInYearW(nullptr, 2001, &out));
       EXPECT_EQ(out, 7.0);
     }},
    {"QvdAbiReadDateTimeInYearW", "out",
     [] { EXPECT_FALSE(QvdAbiReadDateTimeInYearW(QW("12/31/2001"), 2001, nullptr)); }},

    // ---- simap.h
    {"SIMapInsert", "map",
     [] {
       const AString key("key");
       SIMapInsert(nullptr, &key, 1);
     }},
    {"SIMapInsert", "key",
     [] {
       SIMapHandle map = SIMapCreate();
       ASSERT_NE(map, nullptr);
       SIMapInsert(map, nullptr, 1);
       EXPECT_EQ(SIMapSize(map), 0);
       SIMapDestroy(map);
     }},
    {"SIMapFind", "map",
     [] {
       const AString key("key");
       EXPECT_EQ(SIMapFind(nullptr, &key), -1);
     }},
    {"SIMapFind", "key",
     [] {
       SIMapHandle map = SIMapCreate();
       ASSERT_NE(map, nullptr);
       EXPECT_EQ(SIMapFind(map, nullptr), -1);
       SIMapDestroy(map);
     }},
    {"SIMapSize", "map", [] { EXPECT_EQ(SIMapSize(nullptr), 0); }},
    {"SIMapCopy", "map", [] { EXPECT_EQ(SIMapCopy(nullptr), nullptr); }},
    {"SIMapDestroy", "map", [] { SIMapDestroy(nullptr); }},

    // ---- formats.h
    {"VDTAddFormat", "format",
     [] {
       const std::uint32_t before = QvdAbiFormatCount();
       VDTAddFormat(nullptr, 1);
       EXPECT_EQ(QvdAbiFormatCount(), before);
     }},
    {"VDTCheckFormat", "name",
     [] {
       const VarDataTable table = FormatTable();
       EXPECT_EQ(VDTCheckFormat(nullptr, &table), 0);
     }},
    {"VDTCheckFormat", "table", [] { EXPECT_EQ(VDTCheckFormat(kFormatName, nullptr), 0); }},
    {"VDTExplainFormat", "name",
     [] {
       const VarDataTable table = FormatTable();
       char reason[VDT_REASON_SIZE] = "";
       EXPECT_EQ(VDTExplainFormat(nullptr, &table, reason, sizeof reason), 0);
       EXPECT_NE(reason[0], '\0') << "a failure says why";
     }},
    {"VDTExplainFormat", "table",
     [] {
       char reason[VDT_REASON_SIZE] = "";
       EXPECT_EQ(VDTExplainFormat(kFormatName, nullptr, reason, sizeof reason), 0);
       EXPECT_NE(reason[0], '\0') << "a failure says why";
     }},
    {"VDTExplainFormat", "reason (receives nothing)",
     [] {
       const VarDataTable table = FormatTable();
       EXPECT_EQ(VDTExplainFormat(kFormatName, &table, nullptr, VDT_REASON_SIZE), 1);
       const VarDataTable other;
       EXPECT_EQ(VDTExplainFormat(kFormatName, &other, nullptr, VDT_REASON_SIZE), 0);
     }},
    {"VDTDiagnoseFormat", "name",
     [] {
       const VarDataTable table = FormatTable();
       VDTVerdict verdict;
       char reason[VDT_REASON_SIZE] = "";
       EXPECT_EQ(VDTDiagnoseFormat(nullptr, &table, &verdict, reason, sizeof reason), 0);
       EXPECT_EQ(verdict.failure, static_cast<std::uint32_t>(VDT_NO_NAME_GIVEN));
     }},
    {"VDTDiagnoseFormat", "table",
     [] {
       VDTVerdict verdict;
       char reason[VDT_REASON_SIZE] = "";
       EXPECT_EQ(VDTDiagnoseFormat(kFormatName, nullptr, &verdict, reason, sizeof reason), 0);
       EXPECT_EQ(verdict.failure, static_cast<std::uint32_t>(VDT_NO_TABLE_GIVEN));
     }},
    {"VDTDiagnoseFormat", "verdict (not filled)",
     [] {
       const VarDataTable table = FormatTable();
       char reason[VDT_REASON_SIZE] = "untouched";
       EXPECT_EQ(VDTDiagnoseFormat(kFormatName, &table, nullptr, reason, sizeof reason), 1);
       EXPECT_STREQ(reason, "");
     }},
    {"VDTDiagnoseFormat", "reason (receives nothing)",
     [] {
       const VarDataTable table = FormatTable();
       VDTVerdict verdict;
       verdict.failure = VDT_OUT_OF_MEMORY;
       EXPECT_EQ(VDTDiagnoseFormat(kFormatName, &table, &verdict, nullptr, VDT_REASON_SIZE), 1);
       EXPECT_EQ(verdict.failure, static_cast<std::uint32_t>(VDT_PASSED));
     }},

    // ---- threads.h
    // A null handle registered would keep the last ThreadCleanup waiting for
    // its withdrawal: the cleanup returns at once.
    {"RegisterThreadHandle", "handle",
     [] {
       ThreadStartup();
       RegisterThreadHandle(nullptr);
       ThreadCleanup();
     }},
    {"UnregisterThreadHandle", "handle",
     [] {
       ThreadStartup();
       UnregisterThreadHandle(nullptr, CurrentThreadId());
       UnregisterThreadHandle(nullptr, CurrentThreadId() + 1);
       ThreadCleanup();
     }},
    {"CloseThreadHandle", "handle", [] { CloseThreadHandle(nullptr); }},

    // ---- layout.h
    {"QvdCheckLayout", "module_figures",
     [] { EXPECT_EQ(QvdCheckLayout(nullptr), QVD_LAYOUT_FIGURES); }},

    // ---- vardata.h
    {"QvdAbiVarDataSetAnsi", "self", [] { QvdAbiVarDataSetAnsi(nullptr, "text"); }},
    {"QvdAbiVarDataSetAnsi", "text (the empty text)",
     [] {
       VarData value(2.0);
       QvdAbiVarDataSetAnsi(&value, nullptr);
       EXPECT_EQ(value.Type(), VarDataType::Ansi);
       EXPECT_EQ(value.Guts(), nullptr);
     }},
    {"QvdAbiVarDataSetUnicode", "self", [] { QvdAbiVarDataSetUnicode(nullptr, QW("text")); }},
    {"QvdAbiVarDataSetUnicode", "text (the empty text)",
     [] {
       VarData value(2.0);
       QvdAbiVarDataSetUnicode(&value, nullptr);
       EXPECT_EQ(value.Type(), VarDataType::Unicode);
       EXPECT_EQ(value.Guts(), nullptr);
     }},
    {"QvdAbiVarDataGetAnsi", "self",
     [] {
       const char* text = "untouched";
       EXPECT_FALSE(QvdAbiVarDataGetAnsi(nullptr, &text));
       EXPECT_STREQ(text, "untouched");
     }},
    {"QvdAbiVarDataGetAnsi", "text",
     [] {
       const VarData value("text");
       EXPECT_FALSE(QvdAbiVarDataGetAnsi(&value, nullptr));
       const VarData empty("");
       EXPECT_FALSE(QvdAbiVarDataGetAnsi(&empty, nullptr));
     }},
    {"QvdAbiVarDataGetUnicode", "self",
     [] {
       const qvd_wchar untouched[] = {'u', 0};
       const qvd_wchar* text = untouched;
       EXPECT_FALSE(QvdAbiVarDataGetUnicode(nullptr, &text));
       EXPECT_EQ(text, untouched);
     }},
    {"QvdAbiVarDataGetUnicode", "text",
     [] {
       const VarData value(QW("text"));
       EXPECT_FALSE(QvdAbiVarDataGetUnicode(&value, nullptr));
       const VarData empty(QW(""));
       EXPECT_FALSE(QvdAbiVarDataGetUnicode(&empty, nullptr));
     }},
    {"QvdAbiVarDataCompare", "self",
     [] {
       const VarData other(1.0);
       EXPECT_EQ(QvdAbiVarDataCompare(nullptr, &other), 0);
     }},
    {"QvdAbiVarDataCompare", "other",
     [] {
       const VarData value(1.0);
       EXPECT_EQ(QvdAbiVarDataCompare(&value, nullptr), 0);
     }},
    {"QvdAbiVarDataToBool", "self", [] { EXPECT_FALSE(QvdAbiVarDataToBool(nullptr)); }},
    {"QvdAbiVarDataToDouble", "self", [] { EXPECT_EQ(QvdAbiVarDataToDouble(nullptr), 0.0); }},
    {"QvdAbiVarDataChangeType", "self",
     [] { QvdAbiVarDataChangeType(nullptr, TagNumber(VarDataType::Ansi)); }},
    {"QvdAbiVarDataGetElement", "self",
     [] {
       VarData result(5.0);
       QvdAbiVarDataGetElement(nullptr, 0, &result);
       EXPECT_EQ(result.Type(), VarDataType::Empty);
     }},
    {"QvdAbiVarDataGetElement", "result",
     [] {
       const VarData rows = Rows();
       const VarData before = rows;
       QvdAbiVarDataGetElement(&rows, 0, nullptr);
       EXPECT_TRUE(Same(rows, before));
     }},
    {"QvdAbiVarDataGetElementAt", "self",
     [] {
       VarData result(5.0);
       QvdAbiVarDataGetElementAt(nullptr, 0, 1, &result);
       EXPECT_EQ(result.Type(), VarDataType::Empty);
     }},
    {"QvdAbiVarDataGetElementAt", "result",
     [] {
       const VarData rows = Rows();
       QvdAbiVarDataGetElementAt(&rows, 0, 1, nullptr);
       EXPECT_EQ(rows.GetElement(0, 1).ToDouble(), 2.0);
     }},
    {"QvdAbiVarDataSetElement", "self (the value is still taken over)",
     [] {
       VarData value("text");
       QvdAbiVarDataSetElement(nullptr, 0, &value);
       EXPECT_EQ(value.Type(), VarDataType::Empty);
     }},
    {"QvdAbiVarDataSetElement", "value",
     [] {
       VarData rows = Rows();
       const VarData before = Rows();
       QvdAbiVarDataSetElement(&rows, 0, nullptr);
       QvdAbiVarDataSetElement(&rows, 5, nullptr);
       EXPECT_TRUE(Same(rows, before));
     }},
    {"QvdAbiVarDataSetElementAt", "self (the value is still taken over)",
     [] {
       VarData value("text");
       QvdAbiVarDataSetElementAt(nullptr, 0, 1, &value);
       EXPECT_EQ(value.Type(), VarDataType::Empty);
     }},
    {"QvdAbiVarDataSetElementAt", "value",
     [] {
       VarData rows = Rows();
       const VarData before = Rows();
       QvdAbiVarDataSetElementAt(&rows, 0, 1, nullptr);
       QvdAbiVarDataSetElementAt(&rows, 5, 5, nullptr);
       EXPECT_TRUE(Same(rows, before));
     }},
    {"QvdAbiVarDataSize", "self", [] { EXPECT_EQ(QvdAbiVarDataSize(nullptr), 0u); }},
    {"QvdAbiVarDataNewDictionary", "result", [] { QvdAbiVarDataNewDictionary(nullptr); }},
    {"QvdAbiVarDataAdopt", "result (the reference is released)",
     [] {
       IVarDataAnsi* guts = NewAnsiGuts("text");
       ASSERT_NE(guts, nullptr);
       guts->AddRef();  // the reference handed over
       QvdAbiVarDataAdopt(nullptr, TagNumber(VarDataType::Ansi), guts);
       EXPECT_EQ(RefCount(guts), 1);
       guts->Release();
     }},
    {"QvdAbiVarDataAdopt", "guts (no contents)",
     [] {
       VarData result(5.0);
       QvdAbiVarDataAdopt(&result, TagNumber(VarDataType::Raw), nullptr);
       EXPECT_EQ(result.Type(), VarDataType::Raw);
       EXPECT_EQ(result.Guts(), nullptr);
     }},

    // ---- guts.h: the dictionary without exceptions
    {"QvdAbiDictionaryGet", "dictionary",
     [] { EXPECT_EQ(QvdAbiDictionaryGet(nullptr, &kOneKey), nullptr); }},
    {"QvdAbiDictionaryGet", "key",
     [] {
       VarData dictionary = OneEntry();
       EXPECT_EQ(QvdAbiDictionaryGet(DictionaryOf(dictionary), nullptr), nullptr);
     }},
    {"QvdAbiDictionarySet", "dictionary",
     [] { EXPECT_FALSE(QvdAbiDictionarySet(nullptr, &kOneKey, &kOneKey)); }},
    {"QvdAbiDictionarySet", "key",
     [] {
       VarData dictionary = OneEntry();
       EXPECT_FALSE(QvdAbiDictionarySet(DictionaryOf(dictionary), nullptr, &kOneKey));
       EXPECT_EQ(DictionaryOf(dictionary)->GetCount(), 1u);
     }},
    {"QvdAbiDictionarySet", "value",
     [] {
       VarData dictionary = OneEntry();
       EXPECT_FALSE(QvdAbiDictionarySet(DictionaryOf(dictionary), &kOneKey, nullptr));
       EXPECT_EQ(DictionaryOf(dictionary)->Get(kOneKey).ToDouble(), 1.0);
     }},
    {"QvdAbiDictionaryGetOrAdd", "dictionary",
     [] { EXPECT_EQ(QvdAbiDictionaryGetOrAdd(nullptr, &kOneKey), nullptr); }},
    {"QvdAbiDictionaryGetOrAdd", "key",
     [] {
       VarData dictionary = OneEntry();
       EXPECT_EQ(QvdAbiDictionaryGetOrAdd(DictionaryOf(dictionary), nullptr), nullptr);
       EXPECT_EQ(DictionaryOf(dictionary)->GetCount(), 1u);
     }},

    // ---- astring.h
    {"QvdAbiAStringAssign", "self",
     [] { EXPECT_EQ(QvdAbiAStringAssign(nullptr, "abc", 3), QVD_ABI_OUT_OF_RANGE); }},
    {"QvdAbiAStringAssign", "text",
     [] {
       AString text("kept");
       EXPECT_EQ(QvdAbiAStringAssign(&text, nullptr, 3), QVD_ABI_OUT_OF_RANGE);
       EXPECT_STREQ(text.c_str(), "kept");
     }},
    {"QvdAbiAStringAssign", "text (count 0: the empty text)",
     [] {
       AString text("gone");
       EXPECT_EQ(QvdAbiAStringAssign(&text, nullptr, 0), QVD_ABI_OK);
       EXPECT_STREQ(text.c_str(), "");
     }},
    {"QvdAbiAStringAssignPart", "self",
     [] {
       const AString other("abc");
       EXPECT_EQ(QvdAbiAStringAssignPart(nullptr, &other, 0, 2), QVD_ABI_OUT_OF_RANGE);
       EXPECT_STREQ(other.c_str(), "abc");
     }},
    {"QvdAbiAStringAssignPart", "other",
     [] {
       AString text("kept");
       EXPECT_EQ(QvdAbiAStringAssignPart(&text, nullptr, 0, 2), QVD_ABI_OUT_OF_RANGE);
       EXPECT_STREQ(text.c_str(), "kept");
     }},
    {"QvdAbiAStringFree", "self", [] { QvdAbiAStringFree(nullptr); }},
    {"QvdAbiAStringCompare", "self",
     [] {
       std::int32_t result = 7;
       EXPECT_EQ(QvdAbiAStringCompare(nullptr, 0, 3, "abc", 3, &result), QVD_ABI_OUT_OF_RANGE);
       EXPECT_EQ(result, 7);
     }},
    {"QvdAbiAStringCompare", "other",
     [] {
       const AString text("abc");
       std::int32_t result = 7;
       EXPECT_EQ(QvdAbiAStringCompare(&text, 0, 3, nullptr, 3, &result), QVD_ABI_OUT_OF_RANGE);
       EXPECT_EQ(result, 7);
     }},
    {"QvdAbiAStringCompare", "other (length 0: the empty text)",
     [] {
       const AString text("abc");
       std::int32_t result = 7;
       EXPECT_EQ(QvdAbiAStringCompare(&text, 0, 3, nullptr, 0, &result), QVD_ABI_OK);
       EXPECT_GT(result, 0);
     }},
    {"QvdAbiAStringCompare", "result",
     [] {
       const AString text("abc");
       EXPECT_EQ(QvdAbiAStringCompare(&text, 0, 3, "abc", 3, nullptr), QVD_ABI_OUT_OF_RANGE);
     }},

    // ---- table.h
    {"QvdAbiFormatAt", "name",
     [] {
       std::uint8_t emptyAllowed = 7;
       VarDataTable format;
       EXPECT_FALSE(QvdAbiFormatAt(0, nullptr, &emptyAllowed, &format));
       EXPECT_EQ(emptyAllowed, 7);
       EXPECT_EQ(format.rows.Type(), VarDataType::Empty);
       EXPECT_EQ(SIMapSize(format.columns), 0);
     }},
    {"QvdAbiFormatAt", "emptyAllowed",
     [] {
       AString name("kept");
       VarDataTable format;
       EXPECT_FALSE(QvdAbiFormatAt(0, &name, nullptr, &format));
       EXPECT_STREQ(name.c_str(), "kept");
       EXPECT_EQ(format.rows.Type(), VarDataType::Empty);
       EXPECT_EQ(SIMapSize(format.columns), 0);
     }},
    {"QvdAbiFormatAt", "format",
     [] {
       AString name("kept");
       std::uint8_t emptyAllowed = 7;
       EXPECT_FALSE(QvdAbiFormatAt(0, &name, &emptyAllowed, nullptr));
       EXPECT_STREQ(name.c_str(), "kept");
       EXPECT_EQ(emptyAllowed, 7);
     }},
    {"QvdAbiTableAppendColumn", "table (the value is still taken over)",
     [] {
       const AString name("Column");
       VarData value("text");
       EXPECT_EQ(QvdAbiTableAppendColumn(nullptr, &name, 0, &value), -1);
       EXPECT_EQ(value.Type(), VarDataType::Empty);
     }},
    {"QvdAbiTableAppendColumn", "name",
     [] {
       VarDataTable table = FormatTable();
       const VarData before = table.rows;
       VarData value("text");
       EXPECT_EQ(QvdAbiTableAppendColumn(&table, nullptr, 0, &value), -1);
       EXPECT_EQ(value.Type(), VarDataType::Empty);
       EXPECT_TRUE(Same(table.rows, before));
       EXPECT_EQ(SIMapSize(table.columns), 1);
     }},
    {"QvdAbiTableAppendColumn", "value (a column without a value)",
     [] {
       VarDataTable table = FormatTable();
       const AString name("Second");
       EXPECT_EQ(QvdAbiTableAppendColumn(&table, &name, 0, nullptr), 1);
       EXPECT_EQ(table.ColumnIndex(name), 1);
       EXPECT_EQ(table.GetCell(0, 1).Type(), VarDataType::Empty);
     }},
};

// The formats the cases see: the built-in ones (so that QvdAbiFormatAt has
// an index 0) and kFormatName. The registry is left empty.
class NullArgumentsTest : public testing::Test {
 protected:
  void SetUp() override {
    VDTRegisterTessaryFormats();
    const VarDataTable format = FormatTable();
    VDTAddFormat(&format, 0);
    ASSERT_EQ(VDTCheckFormat(kFormatName, &format), 1);
  }
  void TearDown() override {
    VDTUnregisterTessaryFormats();
    EXPECT_EQ(QvdAbiFormatCount(), 0u) << "the test left the registry empty";
  }
};

TEST_F(NullArgumentsTest, EveryPointerArgumentNullGivesTheFailureResult) {
  for (const NullCase& c : kCases) {
    SCOPED_TRACE(std::string(c.function) + " with a null " + c.argument);
    c.run();
  }
}

// The names of tests/exported_names.txt, read beside this source file; false
// when the file cannot be opened there.
bool ReadExportedNames(std::set<std::string>* names) {
  std::string path = __FILE__;
  const std::string::size_type library = path.find_last_of("/\\");
  if (library == std::string::npos) return false;
  path.resize(library);                       // .../tests/library
  path.resize(path.find_last_of("/\\") + 1);  // .../tests/
  std::FILE* file = std::fopen((path + "exported_names.txt").c_str(), "r");
  if (file == nullptr) return false;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) {
      name.pop_back();
    }
    if (!name.empty() && name[0] != '#') names->insert(name);
  }
  std::fclose(file);
  return true;
}

TEST(NullArgumentsCoverageTest, ExportedFunctionsTakingAPointerAreCovered) {
  std::set<std::string> covered;
  for (const NullCase& c : kCases) covered.insert(c.function);
  std::set<std::string> listed;
  for (const char* name : kTakesNoPointer) {
    EXPECT_EQ(covered.count(name), 0u) << name << " has a row but is listed as taking no pointer";
    listed.insert(name);
  }
  listed.insert(covered.begin(), covered.end());
  std::set<std::string> exported;
  if (!ReadExportedNames(&exported)) {
#if defined(_WIN32)
    GTEST_SKIP() << "tests/exported_names.txt is out of reach here";
#else
    FAIL() << "tests/exported_names.txt not found beside " << __FILE__;
#endif
  }
  for (const std::string& name : exported) {
    EXPECT_EQ(listed.count(name), 1u) << name << ": no row, and not listed as taking no pointer";
  }
  for (const std::string& name : listed) {
    EXPECT_EQ(exported.count(name), 1u) << name << " is not an exported function";
  }
}

}  // namespace
