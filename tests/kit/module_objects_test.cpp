// Guts objects of other modules (the kit's, in each legal COM variation) in
// every operation that takes a value or guts, against library objects of the
// same contents: copies, Compare both ways, the readings, ChangeType, one- and
// two-level stores with copies made first, dictionary keys and values, a
// dictionary's text, Clone, tables and the format registry. Each operation
// must give what it gives for library objects, copies that share an object
// must never see each other's stores, and every kit object and library guts
// object made must be gone at the end. Then one regression case per fault
// seen with such objects, and the objects shared by several reading threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/module_objects.h"
#include "qvdynamic.h"
#include "runtime/alloc.h"
#include "test_support.h"

namespace {

using kit::Shape;
using kit::Variation;

int Sign(std::int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Every kit object and every library guts object that a test makes is gone
// when it ends.
template <class Base>
class CountsChecked : public Base {
 protected:
  void SetUp() override {
    kit_before_ = kit::LiveObjects();
    guts_before_ = qvd::LiveGutsCount();
  }
  void TearDown() override {
    EXPECT_EQ(kit::LiveObjects(), kit_before_) << "every kit object made was destroyed";
    EXPECT_EQ(qvd::LiveGutsCount(), guts_before_) << "every library guts object was destroyed";
  }

 private:
  long kit_before_ = 0;
  long guts_before_ = 0;
};

// The same tag, Compare 0 both ways, and for strings the same text.
testing::AssertionResult Same(const VarData& a, const VarData& b) {
  if (a.Type() != b.Type()) {
    return testing::AssertionFailure()
           << "tags " << TagNumber(a.Type()) << " and " << TagNumber(b.Type());
  }
  const std::int32_t ab = a.Compare(b);
  const std::int32_t ba = b.Compare(a);
  if (ab != 0 || ba != 0) {
    return testing::AssertionFailure() << "Compare gives " << ab << " and back " << ba;
  }
  const char* x = nullptr;
  const char* y = nullptr;
  if (a.GetText(&x) && b.GetText(&y) && std::string(x) != y) {
    return testing::AssertionFailure() << "texts \"" << x << "\" and \"" << y << "\"";
  }
  const qvd_wchar* u = nullptr;
  const qvd_wchar* w = nullptr;
  if (a.GetText(&u) && b.GetText(&w) && WideString(u) != WideString(w)) {
    return testing::AssertionFailure() << "16-bit texts differ";
  }
  return testing::AssertionSuccess();
}

// The dictionary interface of a value, with a reference of its own (a
// tear-off lives only as long as its references).
Owned<IVarDataDictionary> DictionaryOf(const VarData& value) {
  IVarDataDictionary* dictionary = nullptr;
  if (value.Guts() == nullptr ||
      value.Guts()->QueryInterface(IID_IVarDataDictionary,
                                   reinterpret_cast<void**>(&dictionary)) != S_OK) {
    return nullptr;
  }
  return Owned<IVarDataDictionary>(dictionary);
}

WideString TextOf(const VarData& dictionary) {
  const Owned<IVarDataDictionary> guts = DictionaryOf(dictionary);
  if (guts == nullptr) return WideString();
  qvd_wchar* text = guts->ToText();
  WideString result = text != nullptr ? WideString(text) : WideString();
  qvd_free(text);
  return result;
}

std::string Narrow(const WideString& text) {
  std::string narrow;
  for (qvd_wchar c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

// ---- The table: variations × operations ----------------------------------------

struct Sample {
  const char* name;
  Shape shape;
};

// Values of every kind, with nested containers of every kind.
std::vector<Sample> Samples() {
  const auto text = Shape::Text;
  const auto wide = Shape::WideText;
  const auto number = Shape::Number;
  const auto flag = Shape::Flag;
  const Shape empty = Shape::Of(VarDataType::Empty);
  return {
      {"Text", text("alpha")},
      {"TextCase", text("BETA")},
      {"TextNumber", text("2.5")},
      {"TextWord", text("yes")},
      {"WideText", wide("Gamma")},
      {"WideDate", wide("12/31/2001")},
      {"Raw", Shape::Bytes({1, 2, 3})},
      {"RawEmpty", Shape::Bytes({})},
      {"CellNumber", Shape::CellOf(number(2.5), 3, 7)},
      {"CellText", Shape::CellOf(text("on"), 1, 1)},
      {"List", Shape::List({number(1.0), text("two"), flag(true)})},
      {"ListEmpty", Shape::List({})},
      {"ListNested", Shape::List({Shape::List({number(1.0), number(2.0)}),
                                  Shape::List({text("x"), empty}), empty})},
      {"ListMixed", Shape::List({Shape::CellOf(number(1.0)), Shape::Dict({{text("a"), number(1.0)}}),
                                 Shape::Bytes({9}), wide("w")})},
      {"Dict", Shape::Dict({{text("a"), number(1.0)},
                            {text("b"), text("x y")},
                            {text("c"), Shape::Dict({{text("d"), flag(true)}})}})},
      {"DictEmpty", Shape::Dict({})},
      {"DictKeys", Shape::Dict({{flag(true), number(1.0)},
                                {number(2.0), text("two")},
                                {text("k"), Shape::List({number(1.0)})},
                                {wide("k"), flag(false)},
                                {Shape::Integer(7), wide("seven")}})},
      {"DictContainerKeys", Shape::Dict({{Shape::List({number(1.0), text("a")}), number(1.0)},
                                         {Shape::CellOf(text("c")), number(2.0)},
                                         {Shape::Dict({{text("x"), number(3.0)}}), number(3.0)}})},
  };
}

// A variation, for the top object only or for every object with guts.
struct Param {
  Variation variation;
  bool deep;
};

void PrintTo(const Param& param, std::ostream* out) {
  *out << kit::NameOf(param.variation) << (param.deep ? " at every level" : " at the top");
}

std::string ParamName(const testing::TestParamInfo<Param>& info) {
  return std::string(kit::NameOf(info.param.variation)) + (info.param.deep ? "_Deep" : "_Top");
}

std::vector<Param> AllParams() {
  std::vector<Param> params;
  for (Variation variation : kit::kVariations) {
    params.push_back({variation, false});
    params.push_back({variation, true});
  }
  return params;
}

class ModuleObjectTest : public CountsChecked<testing::TestWithParam<Param>> {
 protected:
  int Maker() const { return kit::MakerOf(GetParam().variation); }
  // The sample made by the kit as the parameter says.
  VarData Kit(const Shape& shape) const {
    return kit::Build(kit::MadeBy(shape, Maker(), GetParam().deep));
  }
  // Whether counts (Size, column indexes) are those of the contents: not
  // with Shifting objects, whose GetCount changes between calls.
  bool ExactCounts() const { return GetParam().variation != Variation::Shifting; }
};

TEST_P(ModuleObjectTest, CopiesShareTheObject) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const VarData value = Kit(sample.shape);
    IVarDataGuts* guts = value.Guts();
    ASSERT_NE(guts, nullptr);
    const long refs = RefCount(guts);
    {
      VarData copy = value;
      EXPECT_EQ(copy.Guts(), guts);
      EXPECT_EQ(RefCount(guts), refs + 1);
      EXPECT_EQ(copy.Compare(value), 0);
      VarData moved(static_cast<VarData&&>(copy));
      VarData assigned;
      assigned = moved;
      EXPECT_EQ(RefCount(guts), refs + 2);
      assigned = VarData(1.0);
      EXPECT_EQ(RefCount(guts), refs + 1);
    }
    EXPECT_EQ(RefCount(guts), refs);
  }
}

// The sign of Compare of a kit value with a library value, and of two kit
// values, both ways round, is that of the two library values.
TEST_P(ModuleObjectTest, CompareOrdersAsLibraryObjects) {
  const std::vector<Sample> samples = Samples();
  std::vector<VarData> kits;
  std::vector<VarData> others;  // a second kit object of each, for kit against kit
  std::vector<VarData> models;
  for (const Sample& sample : samples) {
    kits.push_back(Kit(sample.shape));
    others.push_back(Kit(sample.shape));
    models.push_back(kit::BuildLibrary(sample.shape));
  }
  for (std::size_t s = 0; s < samples.size(); ++s) {
    for (std::size_t t = 0; t < samples.size(); ++t) {
      SCOPED_TRACE(std::string(samples[s].name) + " with " + samples[t].name);
      const int want = Sign(models[s].Compare(models[t]));
      EXPECT_EQ(Sign(kits[s].Compare(models[t])), want);
      EXPECT_EQ(Sign(models[t].Compare(kits[s])), Sign(models[t].Compare(models[s])));
      EXPECT_EQ(Sign(kits[s].Compare(others[t])), want);
      EXPECT_EQ(Sign(models[s].Compare(kits[t])), want);
    }
  }
}

TEST_P(ModuleObjectTest, ReadingsMatchLibraryObjects) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const VarData value = Kit(sample.shape);
    const VarData model = kit::BuildLibrary(sample.shape);
    EXPECT_EQ(value.Type(), model.Type());
    EXPECT_EQ(value.ToBool(), model.ToBool());
    EXPECT_EQ(value.ToDouble(), model.ToDouble());
    const char* text = nullptr;
    const char* model_text = nullptr;
    ASSERT_EQ(value.GetText(&text), model.GetText(&model_text));
    if (model_text != nullptr) {
      EXPECT_STREQ(text, model_text);
    }
    const qvd_wchar* wide = nullptr;
    const qvd_wchar* model_wide = nullptr;
    ASSERT_EQ(value.GetText(&wide), model.GetText(&model_wide));
    if (model_wide != nullptr) {
      EXPECT_EQ(WideString(wide), WideString(model_wide));
    }
    const std::uint32_t size = model.Size();
    if (ExactCounts()) {
      EXPECT_EQ(value.Size(), size);
    } else {
      const std::uint32_t read = value.Size();
      EXPECT_TRUE(read == size || read == size + kit::kShiftExtra) << read;
    }
    // Every element and every element of an element, and one past the end.
    for (std::uint32_t i = 0; i <= size; ++i) {
      EXPECT_TRUE(Same(value.GetElement(i), model.GetElement(i))) << "element " << i;
      for (std::uint32_t j = 0; j < 3; ++j) {
        EXPECT_TRUE(Same(value.GetElement(i, j), model.GetElement(i, j)))
            << "element " << i << ", " << j;
      }
    }
  }
}

TEST_P(ModuleObjectTest, ChangeTypeToEveryTagMatchesLibraryObjects) {
  const VarDataType targets[] = {
      VarDataType::Void,      VarDataType::Empty,      VarDataType::Bool,
      VarDataType::Double,    VarDataType::UInt64,     VarDataType::Reserved8,
      VarDataType::Reserved11, VarDataType::Ansi,      VarDataType::Unicode,
      VarDataType::Dictionary, VarDataType::Raw,       VarDataType::Cell,
      VarDataType::Sequence,  static_cast<VarDataType>(0x77)};
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const VarData value = Kit(sample.shape);
    const VarData model = kit::BuildLibrary(sample.shape);
    IVarDataGuts* guts = value.Guts();
    for (VarDataType target : targets) {
      VarData changed = value;
      VarData model_changed = model;
      changed.ChangeType(target);
      model_changed.ChangeType(target);
      EXPECT_TRUE(Same(changed, model_changed)) << "to tag " << TagNumber(target);
    }
    EXPECT_EQ(value.Guts(), guts);
    EXPECT_TRUE(Same(value, model)) << "the converted copies left the value as it was";
  }
}

// A store given as (row) or (row, column), with the value to store.
struct Store {
  std::uint32_t row;  // kPastEnd: the sample's size, kPastEnd + 2: two more
  bool two_levels;
  std::uint32_t column;
  Shape value;
};
constexpr std::uint32_t kPastEnd = 0xFFFF0000u;

TEST_P(ModuleObjectTest, StoresNeverReachCopies) {
  const Shape empty = Shape::Of(VarDataType::Empty);
  const std::vector<Store> stores = {
      {0, false, 0, Shape::Number(99.0)},
      {1, false, 0, Shape::Text("new")},
      {0, false, 0, empty},
      {kPastEnd, false, 0, Shape::Flag(true)},
      {kPastEnd + 2, false, 0, Shape::List({Shape::Number(5.0)})},
      {kPastEnd, false, 0, empty},
      {0, true, 0, Shape::Number(77.0)},
      {1, true, 0, Shape::Text("x")},
      {0, true, 5, Shape::Flag(false)},
      {kPastEnd, true, 1, Shape::Number(3.0)},
      {1, true, 1, empty},
  };
  for (const Sample& sample : Samples()) {
    const VarData value = Kit(sample.shape);
    const VarData model = kit::BuildLibrary(sample.shape);
    const std::uint32_t size = model.Size();
    for (std::size_t s = 0; s < stores.size(); ++s) {
      const Store& store = stores[s];
      SCOPED_TRACE(std::string(sample.name) + ", store " + std::to_string(s));
      const std::uint32_t row = store.row >= kPastEnd ? size + (store.row - kPastEnd) : store.row;
      VarData changed = value;
      const VarData copy = changed;
      VarData model_changed = model;
      if (store.two_levels) {
        changed.SetElement(row, store.column, Kit(store.value));
        model_changed.SetElement(row, store.column, kit::BuildLibrary(store.value));
      } else {
        changed.SetElement(row, Kit(store.value));
        model_changed.SetElement(row, kit::BuildLibrary(store.value));
      }
      EXPECT_TRUE(Same(changed, model_changed)) << "the stored value";
      if (ExactCounts()) {
        EXPECT_EQ(changed.Size(), model_changed.Size());
      }
      EXPECT_EQ(copy.Guts(), value.Guts());
      EXPECT_TRUE(Same(copy, model)) << "the copy made before the store";
      EXPECT_TRUE(Same(value, model)) << "the value stored from";
    }
  }
}

// Kit keys and values in a library dictionary, and library keys and values
// in a kit dictionary, against a library dictionary of library ones.
TEST_P(ModuleObjectTest, DictionaryKeysAndValues) {
  const std::vector<Sample> samples = Samples();
  for (const bool kit_container : {false, true}) {
    SCOPED_TRACE(kit_container ? "in a kit dictionary" : "in a library dictionary");
    const VarData dictionary = kit_container ? kit::Dictionary(GetParam().variation, {})
                                             : VarData::NewDictionary();
    const VarData model = VarData::NewDictionary();
    const Owned<IVarDataDictionary> d = DictionaryOf(dictionary);
    const Owned<IVarDataDictionary> m = DictionaryOf(model);
    ASSERT_NE(d, nullptr);
    // A kit dictionary holds library keys and values, a library one kit ones.
    auto entry = [&](const Shape& shape) {
      return kit_container ? kit::BuildLibrary(shape) : Kit(shape);
    };
    for (const Sample& sample : samples) {
      d->Set(entry(sample.shape), entry(sample.shape));
      m->Set(kit::BuildLibrary(sample.shape), kit::BuildLibrary(sample.shape));
    }
    if (ExactCounts()) {
      EXPECT_EQ(d->GetCount(), m->GetCount());
    }
    for (const Sample& sample : samples) {
      SCOPED_TRACE(sample.name);
      const VarData key = Kit(sample.shape);
      const VarData model_key = kit::BuildLibrary(sample.shape);
      EXPECT_TRUE(d->HasKey(key));
      EXPECT_TRUE(d->HasKey(model_key));
      EXPECT_TRUE(m->HasKey(key));
      EXPECT_TRUE(Same(d->Get(model_key), model_key));
      EXPECT_TRUE(Same(m->Get(key), model_key));
      IVarDataIterator* found = d->Find(key);
      ASSERT_NE(found, nullptr);
      EXPECT_TRUE(Same(found->Key(), model_key));
      EXPECT_TRUE(Same(found->ConstValue(), model_key));
      found->Destroy();
      // An existing key: GetOrAdd gives its entry and adds none.
      EXPECT_TRUE(Same(d->GetOrAdd(key), model_key));
    }
    if (ExactCounts()) {
      EXPECT_EQ(d->GetCount(), m->GetCount());
    }
    EXPECT_TRUE(Same(dictionary, model));
    EXPECT_EQ(Narrow(TextOf(dictionary)), Narrow(TextOf(model)));
    // Every second entry removed by a kit key, then looked up again.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
      d->Remove(Kit(samples[i].shape));
      m->Remove(kit::BuildLibrary(samples[i].shape));
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(samples[i].name);
      const VarData key = Kit(samples[i].shape);
      EXPECT_EQ(d->HasKey(key), i % 2 != 0);
      if (i % 2 == 0) {
        EXPECT_THROW(d->Get(key), KeyErrorException);
      }
    }
    EXPECT_TRUE(Same(dictionary, model));
    // A new key by GetOrAdd: an Empty value, then stored through.
    d->GetOrAdd(Kit(samples[0].shape)) = Kit(samples[1].shape);
    m->Set(kit::BuildLibrary(samples[0].shape), kit::BuildLibrary(samples[1].shape));
    EXPECT_TRUE(Same(dictionary, model));
  }
}

TEST_P(ModuleObjectTest, DictionaryTextMatchesLibraryText) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const VarData value = Kit(sample.shape);
    const VarData model = kit::BuildLibrary(sample.shape);
    const kit::Entries entries = {{VarData("v"), value}, {value, VarData(true)}};
    const kit::Entries model_entries = {{VarData("v"), model}, {model, VarData(true)}};
    const WideString want = TextOf(kit::LibraryDictionary(model_entries));
    EXPECT_EQ(Narrow(TextOf(kit::LibraryDictionary(entries))), Narrow(want))
        << "a library dictionary holding the kit value";
    EXPECT_EQ(Narrow(TextOf(kit::Dictionary(GetParam().variation, model_entries))), Narrow(want))
        << "a kit dictionary holding the library value";
    if (model.Type() == VarDataType::Dictionary) {
      EXPECT_EQ(Narrow(TextOf(value)), Narrow(TextOf(model)));
    }
  }
}

TEST_P(ModuleObjectTest, ClonesAreCopies) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const VarData value = Kit(sample.shape);
    const VarData model = kit::BuildLibrary(sample.shape);
    if (value.Type() == VarDataType::Sequence) {
      IVarDataSequence* sequence = nullptr;
      ASSERT_EQ(value.Guts()->QueryInterface(IID_IVarDataSequence,
                                             reinterpret_cast<void**>(&sequence)),
                S_OK);
      VarData clone = VarData::Adopt(VarDataType::Sequence, sequence->Clone());
      sequence->Release();
      ASSERT_NE(clone.Guts(), nullptr);
      EXPECT_NE(clone.Guts(), value.Guts());
      EXPECT_TRUE(Same(clone, model));
      clone.SetElement(0, VarData(42.0));
      EXPECT_EQ(clone.GetElement(0).ToDouble(), 42.0);
      EXPECT_TRUE(Same(value, model)) << "the source after a store into the clone";
    } else if (value.Type() == VarDataType::Dictionary) {
      const Owned<IVarDataDictionary> dictionary = DictionaryOf(value);
      ASSERT_NE(dictionary, nullptr);
      const VarData clone = VarData::Adopt(VarDataType::Dictionary, dictionary->Clone());
      ASSERT_NE(clone.Guts(), nullptr);
      EXPECT_TRUE(Same(clone, model));
      DictionaryOf(clone)->Set(VarData("added"), VarData(1.0));
      EXPECT_FALSE(dictionary->HasKey(VarData("added")));
      EXPECT_TRUE(Same(value, model)) << "the source after a store into the clone";
    }
  }
}

// Tables whose rows are kit sequences: columns added, cells stored, copies
// kept apart, and format checks and the registry over such rows, against a
// table of library rows.
TEST_P(ModuleObjectTest, TablesAndFormats) {
  const Shape header_only =
      Shape::List({Shape::List({Shape::Text("Orders")})});
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    VarDataTable table;
    VarDataTable model;
    table.rows = Kit(header_only);
    model.rows = kit::BuildLibrary(header_only);
    const VarDataTable before = table;
    const std::int32_t id = table.AddColumn("Id");
    const std::int32_t name = table.AddColumn("Name");
    EXPECT_EQ(model.AddColumn("Id"), 0);
    EXPECT_EQ(model.AddColumn("Name"), 1);
    table.SetCell(0, "Id", VarData(1.0));
    model.SetCell(0, "Id", VarData(1.0));
    table.SetCell(0, "Name", Kit(Shape::Text("widget")));
    model.SetCell(0, "Name", VarData("widget"));
    table.SetCell(1, "Value", Kit(sample.shape));  // a new column with its cell
    model.SetCell(1, "Value", kit::BuildLibrary(sample.shape));
    table.SetCellAt(1, id, VarData(2.0));
    model.SetCellAt(1, 0, VarData(2.0));
    table.SetCellAt(1, name, VarData("gadget"));
    model.SetCellAt(1, 1, VarData("gadget"));
    EXPECT_TRUE(Same(before.rows, kit::BuildLibrary(header_only))) << "the copy made first";
    EXPECT_EQ(before.ColumnIndex("Id"), -1);
    // A header whose count shifts gives other indexes, each the cell that
    // the header's count named; only the cells read back are compared.
    if (!ExactCounts()) {
      EXPECT_TRUE(Same(table.GetCell(0, id), VarData(1.0)));
      EXPECT_TRUE(Same(table.GetCell(1, name), VarData("gadget")));
      EXPECT_TRUE(Same(table.GetCell(1, table.ColumnIndex("Value")),
                       kit::BuildLibrary(sample.shape)));
      continue;
    }
    EXPECT_EQ(id, 0);
    EXPECT_EQ(name, 1);
    EXPECT_TRUE(Same(table.rows, model.rows));
    EXPECT_EQ(table.RowCount(), model.RowCount());
    ASSERT_EQ(table.ColumnNames().size(), model.ColumnNames().size());
    for (const char* column : {"Id", "Name", "Value"}) {
      const std::int32_t index = model.ColumnIndex(column);
      EXPECT_EQ(table.ColumnIndex(column), index) << column;
      for (std::int32_t row = 0; row < 2; ++row) {
        EXPECT_TRUE(Same(table.GetCell(row, index), model.GetCell(row, index)))
            << column << " row " << row;
      }
    }

    // A format over library rows checks the kit table as the library one.
    VDTRegisterTessaryFormats();
    VarDataTable format;
    format.SetName("KitOrders");
    format.SetCell(0, "Id", VarData(0.0));
    format.SetCell(0, "Name", VarData("sample"));
    VDTAddFormat(&format, 0);
    table.SetName("KitOrders");
    model.SetName("KitOrders");
    EXPECT_EQ(VDTCheckFormat("KitOrders", &table), 1);
    EXPECT_EQ(VDTCheckFormat("KitOrders", &model), 1);
    // A Double where the format's one sample row wants Ansi.
    table.SetCellAt(0, 1, VarData(3.0));
    model.SetCellAt(0, 1, VarData(3.0));
    VDTVerdict verdict;
    VDTVerdict model_verdict;
    EXPECT_EQ(VDTDiagnoseFormat("KitOrders", &table, &verdict, nullptr, 0), 0);
    EXPECT_EQ(VDTDiagnoseFormat("KitOrders", &model, &model_verdict, nullptr, 0), 0);
    EXPECT_EQ(verdict.failure, model_verdict.failure);
    EXPECT_EQ(verdict.row, model_verdict.row);
    EXPECT_STREQ(verdict.field, model_verdict.field);

    // A format whose template rows are kit sequences.
    VarDataTable kit_format;
    kit_format.rows = Kit(Shape::List({Shape::List({Shape::Text("KitTemplate")})}));
    kit_format.SetCell(0, "Id", Kit(Shape::Number(0.0)));
    kit_format.SetCell(0, "Name", Kit(Shape::Text("sample")));
    VDTAddFormat(&kit_format, 1);
    model.SetCellAt(0, 1, VarData("widget"));
    model.SetName("KitTemplate");
    EXPECT_EQ(VDTCheckFormat("KitTemplate", &model), 1);
    bool listed = false;
    for (const FormatDescription& registered : RegisteredFormats()) {
      if (!(registered.name == AString("KitTemplate"))) continue;
      listed = true;
      EXPECT_TRUE(registered.emptyAllowed);
      ASSERT_EQ(registered.fields.size(), 2u);
      EXPECT_EQ(registered.fields[0].samples, std::vector<VarDataType>{VarDataType::Double});
      EXPECT_EQ(registered.fields[1].samples, std::vector<VarDataType>{VarDataType::Ansi});
    }
    EXPECT_TRUE(listed);
    VDTUnregisterTessaryFormats();  // every format goes, the kit rows with them
  }
}

INSTANTIATE_TEST_SUITE_P(ModuleObjectVariations, ModuleObjectTest, testing::ValuesIn(AllParams()),
                         ParamName);

// ---- One case per fault seen with other modules' objects ---------------------------

using ModuleObjectRegression = CountsChecked<testing::Test>;

// Fault: copy-on-write asked the count of the library sequence that a
// module's sequence contains and forwards unknown identifiers to, found it
// held once, and wrote in place: the copy saw the store.
TEST_F(ModuleObjectRegression, CopyOnWriteOfSequenceThatDelegatesBlindly) {
  VarData a = kit::Sequence(Variation::Aggregate,
                            {VarData(1.0), kit::LibrarySequence({VarData(2.0)})});
  const VarData b = a;
  a.SetElement(0, VarData(99.0));
  EXPECT_EQ(a.GetElement(0).ToDouble(), 99.0);
  EXPECT_EQ(b.GetElement(0).ToDouble(), 1.0) << "the copy saw the store";
  a.SetElement(1, 0, VarData(77.0));
  EXPECT_EQ(a.GetElement(1, 0).ToDouble(), 77.0);
  EXPECT_EQ(b.GetElement(1, 0).ToDouble(), 2.0) << "the copy saw the two-level store";

  // The row delegates, the rows are the library's.
  VarData rows = kit::LibrarySequence({kit::Sequence(Variation::Aggregate, {VarData(3.0)})});
  const VarData rows_copy = rows;
  rows.SetElement(0, 0, VarData(4.0));
  EXPECT_EQ(rows.GetElement(0, 0).ToDouble(), 4.0);
  EXPECT_EQ(rows_copy.GetElement(0, 0).ToDouble(), 3.0);
}

// Fault: the two-level store used the sequence interface that a module's
// QueryInterface handed out as a tear-off after releasing it (use after
// free, seen by AddressSanitizer).
TEST_F(ModuleObjectRegression, TwoLevelStoreThroughTearOffSequences) {
  VarData a = kit::Sequence(Variation::TearOff, {kit::Sequence(Variation::TearOff, {VarData(1.0)}),
                                                 kit::Sequence(Variation::TearOff, {VarData(2.0)})});
  a.SetElement(1, 0, VarData(77.0));
  EXPECT_EQ(a.GetElement(1, 0).ToDouble(), 77.0);
  EXPECT_EQ(a.GetElement(0, 0).ToDouble(), 1.0);
  const VarData b = a;
  a.SetElement(0, 0, VarData(55.0));
  a.SetElement(2, 1, VarData(66.0));
  EXPECT_EQ(a.GetElement(0, 0).ToDouble(), 55.0);
  EXPECT_EQ(a.GetElement(2, 1).ToDouble(), 66.0);
  EXPECT_EQ(b.GetElement(0, 0).ToDouble(), 1.0);
  EXPECT_EQ(b.Size(), 2u);

  VarData mixed = kit::LibrarySequence({kit::Sequence(Variation::TearOff, {VarData(1.0)})});
  mixed.SetElement(0, 0, VarData(8.0));
  EXPECT_EQ(mixed.GetElement(0, 0).ToDouble(), 8.0);
}

// Fault: the pairs of containers found equal during one comparison were
// remembered by address; a module's Compare that makes and drops temporary
// sequences let the next temporaries take the same addresses, and the
// second pair was taken for the first: unequal values compared equal.
TEST_F(ModuleObjectRegression, ReentrantCellCompareTemporariesAreNotTakenForEarlierPairs) {
  auto cell = [](double held) { return kit::Cell(Variation::Reentrant, 0, 0, VarData(held)); };
  const VarData x = kit::LibrarySequence({cell(1.0), cell(2.0)});
  const VarData y = kit::LibrarySequence({cell(1.0), cell(3.0)});
  EXPECT_LT(x.Compare(y), 0);
  EXPECT_GT(y.Compare(x), 0);
  const VarData d = kit::LibraryDictionary({{VarData("a"), cell(1.0)}, {VarData("b"), cell(2.0)}});
  const VarData e = kit::LibraryDictionary({{VarData("a"), cell(1.0)}, {VarData("b"), cell(3.0)}});
  EXPECT_LT(d.Compare(e), 0);
  EXPECT_FALSE(DictionaryOf(d)->HasKey(VarData("c")));
  const VarData keys = kit::LibraryDictionary({{x, VarData(1.0)}});
  EXPECT_FALSE(DictionaryOf(keys)->HasKey(y));
}

// Fault: the library's guts took the other side of Compare for one of their
// own class. Each library object below compares with a module's object of
// other contents, and must order as with a library object of those.
TEST_F(ModuleObjectRegression, LibraryGutsCompareWithModuleObjects) {
  struct Pair {
    const char* name;
    Shape library;
    Shape module;
  };
  const std::vector<Pair> pairs = {
      {"text", Shape::Text("beta"), Shape::Text("alpha")},
      {"16-bit text", Shape::WideText("beta"), Shape::WideText("ALPHA")},
      {"sequence", Shape::List({Shape::Number(2.0)}), Shape::List({Shape::Number(1.0)})},
      {"raw block", Shape::Bytes({2}), Shape::Bytes({1, 5})},
      {"cell", Shape::CellOf(Shape::Number(2.0)), Shape::CellOf(Shape::Number(1.0))},
      {"dictionary", Shape::Dict({{Shape::Text("a"), Shape::Number(2.0)}}),
       Shape::Dict({{Shape::Text("a"), Shape::Number(1.0)}})},
  };
  for (const Pair& pair : pairs) {
    for (Variation variation : {Variation::Plain, Variation::Minimal, Variation::TearOff}) {
      SCOPED_TRACE(std::string(pair.name) + ", " + kit::NameOf(variation));
      const VarData library = kit::BuildLibrary(pair.library);
      const VarData module = kit::Build(kit::MadeBy(pair.module, kit::MakerOf(variation), true));
      EXPECT_GT(library.Compare(module), 0);
      EXPECT_LT(module.Compare(library), 0);
      const VarData same = kit::Build(kit::MadeBy(pair.library, kit::MakerOf(variation), true));
      EXPECT_EQ(library.Compare(same), 0);
    }
  }
}

// The same fault in the dictionary's key order: module dictionaries as keys.
TEST_F(ModuleObjectRegression, ModuleDictionariesAsKeys) {
  const Shape one = Shape::Dict({{Shape::Text("a"), Shape::Number(1.0)}});
  const Shape two = Shape::Dict({{Shape::Text("a"), Shape::Number(2.0)}});
  const VarData keys = VarData::NewDictionary();
  const Owned<IVarDataDictionary> d = DictionaryOf(keys);
  d->Set(kit::Build(kit::MadeBy(one, kit::MakerOf(Variation::Minimal), true)), VarData("one"));
  d->Set(kit::BuildLibrary(two), VarData("two"));
  EXPECT_EQ(d->GetCount(), 2u);
  EXPECT_TRUE(d->HasKey(kit::BuildLibrary(one)));
  EXPECT_TRUE(d->HasKey(kit::Build(kit::MadeBy(two, kit::MakerOf(Variation::Minimal), true))));
  EXPECT_TRUE(Same(d->Get(kit::BuildLibrary(one)), VarData("one")));
}

// The same fault in the text of a dictionary: a module's dictionary nested
// in a library one is written through its interface, as the library's own.
TEST_F(ModuleObjectRegression, TextOfDictionaryHoldingModuleDictionary) {
  const Shape inner = Shape::Dict({{Shape::Text("a"), Shape::Number(1.0)},
                                   {Shape::Text("b"), Shape::Text("x")}});
  const Shape outer = Shape::Dict({{Shape::Text("k"), inner}});
  const std::string want = "{\"k\":{\"a\":1,\"b\":\"x\"}}";
  for (Variation variation : {Variation::Minimal, Variation::TearOff}) {
    SCOPED_TRACE(kit::NameOf(variation));
    const VarData held = kit::Build(kit::MadeBy(inner, kit::MakerOf(variation), false));
    const VarData library_outer = kit::LibraryDictionary({{VarData("k"), held}});
    EXPECT_EQ(Narrow(TextOf(library_outer)), want);
    VarData converted = library_outer;
    converted.ChangeType(VarDataType::Ansi);
    const char* text = nullptr;
    ASSERT_TRUE(converted.GetText(&text));
    EXPECT_EQ(std::string(text), want);
    const VarData kit_outer = kit::Build(kit::MadeBy(outer, kit::MakerOf(variation), true));
    EXPECT_EQ(Narrow(TextOf(kit_outer)), want);
  }
}

// ---- Shared by threads -----------------------------------------------------------

// Several threads copy, compare and read the same kit values (every
// variation, kit objects at every level) at once, and none stores: the
// results are those of the library models, and ThreadSanitizer sees no race.
using ModuleObjectThreads = CountsChecked<testing::Test>;

TEST_F(ModuleObjectThreads, SharedValuesReadOnManyThreads) {
  const std::vector<Sample> samples = Samples();
  struct Case {
    VarData value;
    VarData model;
    bool exact;
    WideString text;
  };
  std::vector<Case> cases;
  for (Variation variation : kit::kVariations) {
    for (const char* name : {"Dict", "ListMixed", "ListNested", "CellText", "WideText"}) {
      for (const Sample& sample : samples) {
        if (std::string(sample.name) != name) continue;
        Case c{kit::Build(kit::MadeBy(sample.shape, kit::MakerOf(variation), true)),
               kit::BuildLibrary(sample.shape), variation != Variation::Shifting, {}};
        if (c.model.Type() == VarDataType::Dictionary) c.text = TextOf(c.model);
        cases.push_back(std::move(c));
      }
    }
  }
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  auto work = [&cases, &failures] {
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const VarData copy = c.value;
        const Case& next = cases[(i + 1) % cases.size()];
        bool ok = copy.Compare(c.model) == 0 && c.model.Compare(copy) == 0 &&
                  Sign(copy.Compare(next.value)) == Sign(c.model.Compare(next.model)) &&
                  copy.ToBool() == c.model.ToBool() && copy.ToDouble() == c.model.ToDouble() &&
                  copy.GetElement(0).Compare(c.model.GetElement(0)) == 0 &&
                  copy.GetElement(0, 1).Compare(c.model.GetElement(0, 1)) == 0;
        if (c.exact) ok = ok && copy.Size() == c.model.Size();
        if (!c.text.empty()) ok = ok && TextOf(copy) == c.text;
        VarData converted = copy;
        converted.ChangeType(VarDataType::Unicode);
        VarData model_converted = c.model;
        model_converted.ChangeType(VarDataType::Unicode);
        ok = ok && converted.Compare(model_converted) == 0;
        if (!ok) failures.fetch_add(1);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
