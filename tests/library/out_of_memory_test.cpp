// Every compound operation, with each of its allocations made to fail in
// turn: the operation reports the failure as its contract says, the values
// involved are as they were (all or nothing), and every guts object it made
// is gone again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "internal/live_guts_test.h"
#include "qvdynamic.h"
#include "dictionary/dictionary.h"
#include "dictionary/node_pool.h"
#include "runtime/alloc.h"
#include "runtime/platform.h"
#include "runtime/thread_registry.h"
#include "test_support.h"

namespace {

using OutOfMemoryTest = LiveGutsTest;

// Appends the pieces to `text` (appended one by one: GCC 12 warns falsely
// about chains of operator+ on strings).
template <class... Pieces>
void Add(std::string& text, const Pieces&... pieces) {
  (text.append(pieces), ...);
}

// The whole contents of a value as text: nested sequences, dictionaries and
// texts included.
std::string Describe(const VarData& value) {
  std::string text = std::to_string(TagNumber(value.Type()));
  IVarDataGuts* guts = value.Guts();
  if (value.Type() == VarDataType::Sequence && guts != nullptr) {
    Add(text, "[");
    for (std::uint32_t i = 0; i < value.Size(); ++i) Add(text, Describe(value.GetElement(i)), ",");
    Add(text, "]");
    return text;
  }
  if (value.Type() == VarDataType::Dictionary && guts != nullptr) {
    IVarDataDictionary* dictionary = nullptr;
    guts->QueryInterface(IID_IVarDataDictionary, reinterpret_cast<void**>(&dictionary));
    IVarDataIterator* at = dictionary->Begin();
    IVarDataIterator* end = dictionary->End();
    Add(text, "{");
    for (; !at->Equals(end); at->Next()) {
      Add(text, Describe(at->Key()), ":", Describe(at->Value()), ",");
    }
    Add(text, "}");
    at->Destroy();
    end->Destroy();
    dictionary->Release();
    return text;
  }
  const char* ansi = nullptr;
  if (value.GetText(&ansi)) {
    Add(text, "'", std::string(ansi), "'");
  } else {
    Add(text, ":", std::to_string(value.ToDouble()));
  }
  return text;
}

IVarDataDictionary* DictionaryOf(const VarData& value) {
  return static_cast<IVarDataDictionary*>(value.Guts());
}

std::string DescribeMap(SIMapHandle map, const std::vector<const char*>& keys) {
  std::string text = std::to_string(SIMapSize(map));
  Add(text, ":");
  for (const char* key : keys) {
    const AString name(key);
    Add(text, std::to_string(SIMapFind(map, &name)), ",");
  }
  return text;
}

std::string DescribeRegistry() {
  std::string text;
  for (const FormatDescription& format : RegisteredFormats()) {
    Add(text, std::string(format.name.c_str()), "(", std::to_string(format.fields.size()), "),");
  }
  return text;
}

// What one run of an operation gives: the state of the values involved
// before and after it, and whether it reported a failure through its
// contract's channel (null, false, an exception...). `silent`: the contract
// has no channel, so a failure shows only as the values being as they were.
struct Outcome {
  std::string before;
  std::string after;
  bool reported = false;
  bool silent = false;
};

// Runs `operation` with the n-th allocation from now failing (0: none).
template <class Operation>
bool Failing(unsigned n, Operation operation) {
  qvd::FailAllocationAfter(n);
  const bool reported = operation();
  qvd::FailAllocationAfter(0);
  return reported;
}

// Whether an operation raised std::bad_alloc.
template <class Operation>
bool Raises(Operation operation) {
  try {
    operation();
  } catch (const std::bad_alloc&) {
    return true;
  }
  return false;
}

VarData Sequence(std::initializer_list<double> numbers) {
  VarData sequence;
  std::uint32_t i = 0;
  for (double number : numbers) sequence.SetElement(i++, VarData(number));
  return sequence;
}

VarData Dictionary(std::initializer_list<std::pair<const char*, double>> entries) {
  VarData dictionary = VarData::NewDictionary();
  for (const auto& [key, number] : entries) {
    DictionaryOf(dictionary)->Set(VarData(key), VarData(number));
  }
  return dictionary;
}

// A dictionary of the keys "k0" to "k<count - 1>", large enough from 8 keys
// to keep its hashed index beside the tree.
VarData NumberedKey(const char* prefix, int i) {
  char key[32];
  std::snprintf(key, sizeof key, "%s%d", prefix, i);
  return VarData(static_cast<const char*>(key));
}

// The number of nodes a dictionary's node pool has room for once it holds
// at least `count` entries (and none was removed): a dictionary of that many
// entries takes a new block for its next entry.
int FullPool(int count) {
  std::size_t room = 0;
  for (std::size_t block = qvd::NodePool::kFirstBlockNodes; room < static_cast<std::size_t>(count);
       block = std::min(block * 2, qvd::NodePool::kMaxBlockNodes)) {
    room += block;
  }
  return static_cast<int>(room);
}

VarData NumberedDictionary(int count) {
  VarData dictionary = VarData::NewDictionary();
  for (int i = 0; i < count; ++i) {
    DictionaryOf(dictionary)->Set(NumberedKey("k", i), VarData(static_cast<double>(i)));
  }
  return dictionary;
}

// A POSIX thread handle is a block of the library's; a Windows one is not.
#if defined(_WIN32)
constexpr bool kOpeningAllocates = false;
#else
constexpr bool kOpeningAllocates = true;
#endif

// Set of a key the dictionary lacks: it raises std::bad_alloc.
Outcome SetOfNewKey(unsigned n, VarData dictionary, const char* key_text, const char* value_text) {
  Outcome o;
  o.before = Describe(dictionary);
  const VarData key(key_text), value(value_text);
  o.reported = Failing(n, [&] {
    return Raises([&] { DictionaryOf(dictionary)->Set(key, value); });
  });
  o.after = Describe(dictionary);
  return o;
}

// GetOrAdd of a key the dictionary lacks: it raises std::bad_alloc.
Outcome GetOrAddOfNewKey(unsigned n, VarData dictionary, const char* key_text) {
  Outcome o;
  o.before = Describe(dictionary);
  const VarData key(key_text);
  o.reported = Failing(n, [&] {
    return Raises([&] { DictionaryOf(dictionary)->GetOrAdd(key); });
  });
  o.after = Describe(dictionary);
  return o;
}

struct Case {
  const char* name;
  std::function<Outcome(unsigned n)> run;
  bool allocates = true;  // some allocation of the operation can fail here
  // Which allocations are failed in turn: the 1st to the tries-th. Above
  // the default, every allocation of the operation: the last run fails none.
  unsigned tries = 12;
};

// The whole table: its rows and what its column map gives for `keys`.
std::string DescribeTable(const VarDataTable& table, const std::vector<const char*>& keys) {
  std::string text = Describe(table.rows);
  Add(text, "|", DescribeMap(table.columns, keys));
  return text;
}

// A table of two columns and two data rows, as a builder makes it.
VarDataTable SmallTable() {
  VarDataTable table;
  table.SetName("Small");
  table.SetCell(0, "A", VarData(1.0));
  table.SetCell(0, "B", VarData("b"));
  table.SetCell(1, "A", VarData(2.0));
  return table;
}

// One table operation out of memory, by name of the column it touches.
struct TableCase {
  enum Holder { kAlone, kTableCopied, kHeaderHeld, kForeignRows };
  const char* what;
  Holder holder;
  bool add_column;    // AddColumn(column); else SetCell(row, column, value)
  std::int32_t row;
  const char* column;
  const char* text;  // the cell's text, or null for `number`
  double number;
};
const TableCase kTableCases[] = {
    {"VarDataTable::AddColumn", TableCase::kAlone, true, 0, "C", nullptr, 0.0},
    {"VarDataTable::AddColumn, header row held elsewhere", TableCase::kHeaderHeld, true, 0, "C",
     nullptr, 0.0},
    {"VarDataTable::SetCell, new column, new row", TableCase::kAlone, false, 3, "C", "c", 0.0},
    {"VarDataTable::SetCell, new column, table shared", TableCase::kTableCopied, false, 1, "C",
     nullptr, 3.0},
    {"VarDataTable::SetCell, new column, existing row", TableCase::kAlone, false, 1, "C", "c", 0.0},
    {"VarDataTable::SetCell, new column, another module's rows", TableCase::kForeignRows, false, 0,
     "C", "c", 0.0},
    {"VarDataTable::SetCell, existing column", TableCase::kAlone, false, 4, "B", nullptr, 5.0},
};

Outcome TableOutcome(const TableCase& t, unsigned n) {
  const std::vector<const char*> keys = {"A", "B", "C"};
  VarDataTable table;
  if (t.holder == TableCase::kForeignRows) {
    table.rows = ForeignSequence::Of({ForeignSequence::Of({VarData("Foreign"), VarData("A")}),
                                      ForeignSequence::Of({VarData(), VarData(1.0)})});
    const AString a("A");
    SIMapInsert(table.columns, &a, 0);
  } else {
    table = SmallTable();
  }
  // What another value holds of the table, which must not change either.
  VarDataTable copy;
  VarData header;
  const auto describe_others = [&] {
    if (t.holder == TableCase::kTableCopied) return "||" + DescribeTable(copy, keys);
    if (t.holder == TableCase::kHeaderHeld) return "||" + Describe(header);
    return std::string();
  };
  if (t.holder == TableCase::kTableCopied) copy = table;
  if (t.holder == TableCase::kHeaderHeld) header = table.rows.GetElement(0);
  Outcome o;
  o.before = DescribeTable(table, keys) + describe_others();
  const AString name(t.column);
  const VarData value = t.text != nullptr ? VarData(t.text) : VarData(t.number);
  if (t.add_column) {
    o.reported = Failing(n, [&] { return table.AddColumn(name) == -1; });
  } else {
    o.silent = true;
    Failing(n, [&] {
      table.SetCell(t.row, name, value);
      return false;
    });
  }
  o.after = DescribeTable(table, keys) + describe_others();
  return o;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"VarData::SetElement, one level, shared sequence", [](unsigned n) {
    VarData target = Sequence({1.0, 2.0});
    const VarData other(target);
    Outcome o;
    o.before = Describe(target);
    Add(o.before, "|", Describe(other));
    o.silent = true;
    const VarData x("x");
    Failing(n, [&] { target.SetElement(9, x); return false; });
    o.after = Describe(target);
    Add(o.after, "|", Describe(other));
    return o;
  }});
  cases.push_back({"VarData::SetElement, two levels, shared table", [](unsigned n) {
    VarData target;
    target.SetElement(1, 1, VarData(1.0));
    const VarData other(target);
    Outcome o;
    o.before = Describe(target);
    Add(o.before, "|", Describe(other));
    o.silent = true;
    const VarData x("x");
    Failing(n, [&] { target.SetElement(3, 7, x); return false; });
    o.after = Describe(target);
    Add(o.after, "|", Describe(other));
    return o;
  }});
  cases.push_back({"IVarDataDictionary::Set of a new key", [](unsigned n) {
    return SetOfNewKey(n, Dictionary({{"a", 1.0}, {"b", 2.0}, {"c", 3.0}}), "d", "four");
  }});
  cases.push_back({"IVarDataDictionary::GetOrAdd of a new key", [](unsigned n) {
    return GetOrAddOfNewKey(n, Dictionary({{"a", 1.0}}), "k");
  }});
  // A dictionary whose node pool is full takes a new block for its next
  // entry: with the index there, the failed entry must not reach it.
  cases.push_back({"IVarDataDictionary::Set of a new key, indexed, node pool full", [](unsigned n) {
    return SetOfNewKey(n, NumberedDictionary(FullPool(9)), "NEW", "new");
  }});
  cases.push_back({"IVarDataDictionary::GetOrAdd of a new key, indexed, node pool full",
                   [](unsigned n) { return GetOrAddOfNewKey(n, NumberedDictionary(FullPool(9)), "NEW"); }});
  // The 8th key builds the index, before the entry's node; 7 keys fill the
  // node pool, so the node takes a block too.
  static_assert(qvd::VarDataDictionary::kIndexFrom == 8, "the case below adds the 8th key");
  cases.push_back({"IVarDataDictionary::Set of a new key, index made", [](unsigned n) {
    return SetOfNewKey(n, NumberedDictionary(7), "NEW", "eight");
  }});
  // 11 keys fill the index's first table to its limit: the 12th makes it
  // grow, after the entry's node, which the pool has room for. Without
  // memory the index is dropped and the entry is added all the same.
  cases.push_back({"IVarDataDictionary::Set of a new key, index growing", [](unsigned n) {
    return SetOfNewKey(n, NumberedDictionary(11), "NEW", "twelve");
  }, false});
  cases.push_back({"IVarDataDictionary::GetOrAdd of a new key, index growing", [](unsigned n) {
    return GetOrAddOfNewKey(n, NumberedDictionary(11), "NEW");
  }, false});
  cases.push_back({"IVarDataDictionary::Set and Remove of existing keys, indexed", [](unsigned n) {
    VarData dictionary = NumberedDictionary(20);
    Outcome o;
    o.before = Describe(dictionary);
    const VarData key("K3"), gone("k4"), value(3.5);
    o.reported = Failing(n, [&] {
      DictionaryOf(dictionary)->Set(key, value);
      DictionaryOf(dictionary)->Remove(gone);
      return false;
    });
    o.after = Describe(dictionary);
    return o;
  }, false});
  cases.push_back({"IVarDataDictionary::Clone, indexed", [](unsigned n) {
    VarData dictionary = NumberedDictionary(20);
    Outcome o;
    o.before = Describe(dictionary);
    IVarDataDictionary* copy = nullptr;
    o.reported = Failing(n, [&] {
      copy = DictionaryOf(dictionary)->Clone();
      return copy == nullptr;
    });
    if (copy != nullptr) {
      // With or without its index, the copy finds every key.
      for (int i = 0; i < 20; ++i) {
        if (!copy->HasKey(NumberedKey("K", i))) o.after = "the copy lacks a key";
      }
      copy->Release();
    }
    Add(o.after, "", Describe(dictionary));
    return o;
  }});
  cases.push_back({"IVarDataDictionary::Clone", [](unsigned n) {
    VarData dictionary = Dictionary({{"a", 1.0}, {"b", 2.0}, {"c", 3.0}});
    Outcome o;
    o.before = Describe(dictionary);
    IVarDataDictionary* copy = nullptr;
    o.reported = Failing(n, [&] {
      copy = DictionaryOf(dictionary)->Clone();
      return copy == nullptr;
    });
    if (copy != nullptr) copy->Release();
    o.after = Describe(dictionary);
    return o;
  }});
  cases.push_back({"IVarDataDictionary::Find", [](unsigned n) {
    VarData dictionary = Dictionary({{"a", 1.0}});
    Outcome o;
    o.before = Describe(dictionary);
    IVarDataIterator* at = nullptr;
    const VarData key("a");
    o.reported = Failing(n, [&] {
      at = DictionaryOf(dictionary)->Find(key);
      return at == nullptr;
    });
    if (at != nullptr) at->Destroy();
    o.after = Describe(dictionary);
    return o;
  }});
  cases.push_back({"IVarDataDictionary::ToText", [](unsigned n) {
    VarData inner = Dictionary({{"x", 1.0}});
    VarData dictionary = Dictionary({{"a", 1.0}});
    DictionaryOf(dictionary)->Set(VarData("n"), inner);
    DictionaryOf(dictionary)->Set(VarData("s"), VarData("text"));
    Outcome o;
    o.before = Describe(dictionary);
    qvd_wchar* text = nullptr;
    o.reported = Failing(n, [&] {
      text = DictionaryOf(dictionary)->ToText();
      return text == nullptr;
    });
    qvd_free(text);
    o.after = Describe(dictionary);
    return o;
  }});
  // Large enough to be written in runs, whose lists take memory of their
  // own: without it the text is written in one walk, the same text. Made
  // once for every run of the case (it is large, and ToText changes nothing).
  const VarData large = NumberedDictionary(9000);
  qvd_wchar* whole = DictionaryOf(large)->ToText();
  const WideString whole_text(whole);
  qvd_free(whole);
  cases.push_back({"IVarDataDictionary::ToText, in runs", [large, whole_text](unsigned n) {
    Outcome o;
    o.before = std::to_string(DictionaryOf(large)->GetCount());
    qvd_wchar* text = nullptr;
    o.reported = Failing(n, [&] {
      text = DictionaryOf(large)->ToText();
      return text == nullptr;
    });
    if (text != nullptr && WideString(text) != whole_text) o.after = "another text, ";
    qvd_free(text);
    Add(o.after, std::to_string(DictionaryOf(large)->GetCount()));
    return o;
  }});
  cases.push_back({"IVarDataSequence::Clone", [](unsigned n) {
    VarData sequence = Sequence({1.0, 2.0, 3.0});
    Outcome o;
    o.before = Describe(sequence);
    IVarDataSequence* copy = nullptr;
    o.reported = Failing(n, [&] {
      copy = static_cast<IVarDataSequence*>(sequence.Guts())->Clone();
      return copy == nullptr;
    });
    if (copy != nullptr) copy->Release();
    o.after = Describe(sequence);
    return o;
  }});
  cases.push_back({"IAnsiGuts::Concat", [](unsigned n) {
    VarData text("left");
    Outcome o;
    o.before = Describe(text);
    IAnsiGuts* ansi = nullptr;
    text.Guts()->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&ansi));
    IAnsiGuts* joined = nullptr;
    o.reported = Failing(n, [&] {
      joined = ansi->Concat("right");
      return joined == nullptr;
    });
    if (joined != nullptr) joined->Release();
    ansi->Release();
    o.after = Describe(text);
    return o;
  }});
  cases.push_back({"SIMapInsert into a shared map", [](unsigned n) {
    SIMapHandle map = SIMapCreate();
    const AString a("a"), b("b");
    SIMapInsert(map, &a, 1);
    SIMapHandle other = SIMapCopy(map);
    const std::vector<const char*> keys = {"a", "b"};
    Outcome o;
    o.before = DescribeMap(map, keys);
    Add(o.before, "|", DescribeMap(other, keys));
    o.silent = true;
    Failing(n, [&] { SIMapInsert(map, &b, 2); return false; });
    o.after = DescribeMap(map, keys);
    Add(o.after, "|", DescribeMap(other, keys));
    SIMapDestroy(other);
    SIMapDestroy(map);
    return o;
  }});
  cases.push_back({"SIMapCopy", [](unsigned n) {
    SIMapHandle map = SIMapCreate();
    const AString a("a");
    SIMapInsert(map, &a, 1);
    Outcome o;
    o.before = DescribeMap(map, {"a"});
    SIMapHandle copy = nullptr;
    o.reported = Failing(n, [&] {
      copy = SIMapCopy(map);
      return copy == nullptr;
    });
    SIMapDestroy(copy);
    o.after = DescribeMap(map, {"a"});
    SIMapDestroy(map);
    return o;
  }});
  cases.push_back({"AString::assign", [](unsigned n) {
    AString text("before");
    Outcome o;
    o.before = text.c_str();
    o.reported = Failing(n, [&] { return Raises([&] { text.assign("after the assignment", 20); }); });
    o.after = text.c_str();
    return o;
  }});
  cases.push_back({"VDTAddFormat", [](unsigned n) {
    VDTRegisterTessaryFormats();
    VarDataTable format;
    format.SetName("Custom");
    format.SetCell(0, "Text", VarData(QW("sample")));
    format.SetCell(0, "Count", VarData(1.0));
    Outcome o;
    o.before = DescribeRegistry();
    o.silent = true;
    Failing(n, [&] { VDTAddFormat(&format, 0); return false; });
    o.after = DescribeRegistry();
    VDTUnregisterTessaryFormats();
    return o;
  }});
  // The table operations: AddColumn (reported by -1) and SetCell (silent),
  // each on the small table, one whose rows or header another value holds,
  // or one of another module's sequences.
  for (const TableCase& t : kTableCases) {
    cases.push_back({t.what, [t](unsigned n) { return TableOutcome(t, n); }, true, 40});
  }
  cases.push_back({"VDTRegisterTessaryFormats", [](unsigned n) {
    Outcome o;
    o.before = DescribeRegistry();
    o.silent = true;
    Failing(n, [&] { VDTRegisterTessaryFormats(); return false; });
    o.after = DescribeRegistry();
    VDTUnregisterTessaryFormats();
    return o;
  }, true, 2000});
  cases.push_back({"ThreadRegistry::Register", [](unsigned n) {
    qvd::ThreadRegistry registry;
    registry.Startup();
    qvd::platform::ThreadHandle handle = nullptr;
    std::thread([&] { handle = qvd::platform::OpenCurrentThread(); }).join();
    const auto describe = [&] {
      const qvd::ThreadRegistry::Snapshot s = registry.Inspect();
      std::string text = std::to_string(s.registeredCount);
      Add(text, ",", std::to_string(s.entries));
      return text;
    };
    Outcome o;
    o.before = describe();
    const bool accepted = !Failing(n, [&] { return !registry.Register(handle); });
    o.reported = !accepted;
    o.after = describe();
    if (accepted) {
      registry.Unregister(handle, 0);  // from another thread: closes it
    } else {
      qvd::platform::CloseThread(handle);  // still the caller's
    }
    registry.Cleanup();
    return o;
  }});
  cases.push_back({"OpenCurrentThreadHandle", [](unsigned n) {
    Outcome o;  // no values: only the handle is made
    QvdThreadHandle handle = nullptr;
    o.reported = Failing(n, [&] {
      handle = OpenCurrentThreadHandle();
      return handle == nullptr;
    });
    CloseThreadHandle(handle);
    return o;
  }, kOpeningAllocates});
  return cases;
}

TEST_F(OutOfMemoryTest, EachCompoundOperationIsAllOrNothingWhicheverAllocationFails) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const long live_start = qvd::LiveGutsCount();
    const Outcome expected = c.run(0);
    ASSERT_FALSE(expected.reported) << "the operation succeeds when nothing fails";
    ASSERT_EQ(qvd::LiveGutsCount(), live_start);
    bool failed_once = false;
    Outcome last;
    for (unsigned n = 1; n <= c.tries; ++n) {
      SCOPED_TRACE(n);
      const long live = qvd::LiveGutsCount();
      const Outcome o = c.run(n);
      last = o;
      EXPECT_EQ(o.before, expected.before);
      if (o.reported) {
        failed_once = true;
        EXPECT_EQ(o.after, o.before) << "a reported failure leaves the values as they were";
      } else if (o.silent && o.after != expected.after) {
        failed_once = true;
        EXPECT_EQ(o.after, o.before) << "a silent failure leaves the values as they were";
      } else {
        EXPECT_EQ(o.after, expected.after) << "an unreported failure must change nothing";
      }
      EXPECT_EQ(qvd::LiveGutsCount(), live) << "nothing made by the operation outlives it";
    }
    if (c.allocates) {
      EXPECT_TRUE(failed_once) << "some allocation of the operation failed";
    }
    if (c.tries > Case{}.tries) {
      EXPECT_EQ(last.after, expected.after) << "every allocation of the operation was failed";
    }
  }
}

}  // namespace
