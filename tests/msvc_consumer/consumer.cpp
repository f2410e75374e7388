// A module of the product as MSVC builds it: compiled by Clang for the
// *-pc-windows-msvc targets (which lay out classes, vtables and calls as MSVC
// does), linked without a C or C++ runtime, and calling the DLL that the GNU
// compiler built through the public headers only. It calls every slot of
// every interface and every exported function, checks their results and the
// reference counts around them (a VarData passed or returned by value is
// neither leaked nor released twice), and lets the DLL call slots of a
// sequence that this module implements. It prints each failed check and, when
// there is none, "msvc_consumer: all N checks passed"; its exit status is the
// number of failed checks.
#include "qvdynamic.h"
#include "qvdynamic_conformance.h"

#include "module_support.h"

// ---- The few pieces of a runtime that the module needs -----------------------

extern "C" {
__declspec(dllimport) unsigned long __stdcall GetCurrentThreadId(void);

// CheckGutsSlots and ModuleSequence::QueryInterface need one definition of this identifier at link
// time. Identifiers are compared by value across the module boundary, so each byte has to agree
// with the library's.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}  // extern "C"

extern "C" {
// Called for a pure virtual function: never, unless a table is broken.
int __cdecl _purecall() {
  Write("msvc_consumer: pure virtual call\n");
  // ExitProcess ends the process, and the return below only satisfies the signature.
  ExitProcess(99);
  return 0;
}
}

namespace std {
void terminate() noexcept {
  Write("msvc_consumer: terminate\n");
  ExitProcess(98);
  // terminate must not return, since operator new goes on to use a null block if it does. The
  // declaration of ExitProcess above does not tell the compiler that it never comes back, so the
  // loop closes that path.
  for (;;) {
  }
}
}  // namespace std

// The module's heap is the library's, as every module of the product does.
void* operator new(size_t size) {
  // Running out of memory ends the process instead of raising, so code such as new ModuleSequence
  // never sees a null pointer and needs no test for one.
  void* block = qvd_malloc(static_cast<std::uint32_t>(size));
  if (block == nullptr) std::terminate();
  return block;
}
void operator delete(void* block) noexcept { qvd_free(block); }
// The compiler may pick the sized or the unsized form for a delete expression, so both must lead
// to the same heap that operator new takes from.
void operator delete(void* block, size_t) noexcept { qvd_free(block); }

// ---- Checks ------------------------------------------------------------------

namespace {

// The reference count of a guts object, read with one AddRef and one Release.
unsigned long CountOf(IUnknown* guts) {
  // Release returns the count after its own step down, which is the count from before the AddRef:
  // 1 goes to 2 and back to 1. The object must be non-null and already hold a reference, or the
  // Release would destroy it.
  guts->AddRef();
  return guts->Release();
}

// The text of a derived string, which is released.
bool TakeText(IAnsiGuts* derived, const char* expected) {
  if (derived == nullptr) return false;
  // The text belongs to the derived object, so it is compared before the release.
  const bool same = SameText(derived->GetText(), expected);
  // Release stands left of the && so that it runs even when the text differs. A result of 0 also
  // proves that the operation returned an object with a single reference, the caller's.
  return derived->Release() == 0 && same;
}

// The pointer is borrowed and not freed by the callers. They use it within the same full
// expression, because a temporary such as rows.GetElement(1) lives only until that expression
// ends. The fallback text makes the comparison fail when the value holds no ANSI text.
const char* TextOf(const VarData& value) {
  const char* text = nullptr;
  return value.GetText(&text) ? text : "<no text>";
}

// ---- The layout ------------------------------------------------------------

void CheckLayout() {
  const std::uint32_t mismatches = QvdCheckModuleLayout();
  CHECK(mismatches == 0);
  if (mismatches != 0) {
    Write("  layout groups that differ: ");
    WriteNumber(static_cast<long>(mismatches));
    Write("\n");
  }
  // One figure is falsified in a copy to show that the check can fail. The result must equal the
  // slot group alone, so a check that also reported unrelated groups would fail here.
  QvdLayoutFigures wrong = QvdModuleLayoutFigures();
  wrong.slot_index[40] += 1;  // IAnsiGuts CompareExact (text)
  CHECK(QvdCheckLayout(&wrong) == QVD_LAYOUT_SLOTS);
}

// ---- Heap and no-op entries ------------------------------------------------

void CheckMemory() {
  void* block = qvd_malloc(64);
  CHECK(block != nullptr);
  memset(block, 0xAB, 64);
  qvd_free(block);
  qvd_free(nullptr);
  DoLogObjectCreate(1, "object", 2.5);
  DoLogObjectDestroy();
}

// ---- The version -----------------------------------------------------------

void CheckVersion() {
  CHECK(QvdVersion() == QVDYNAMIC_VERSION);
  // sizeof counts the terminating zero, so a library string that merely begins with the expected
  // version does not pass.
  CHECK(memcmp(QvdVersionString(), QVDYNAMIC_VERSION_STRING,
               sizeof QVDYNAMIC_VERSION_STRING) == 0);
  CHECK(QvdAtomicCounts() == 0 || QvdAtomicCounts() == 1);
}

// ---- IUnknown and IVarDataGuts, for any guts object ------------------------

// `object` orders before `later`, an object of the same class; `own` is the
// identifier of the object's primary interface.
void CheckGutsSlots(IVarDataGuts* object, IVarDataGuts* later, const IID& own, bool truth,
                    double number) {
  // The object must come in with exactly one reference and leaves with one. The first query raises
  // the count to 2, which CountOf confirms, and the Release after it brings it back to 1; the
  // IUnknown query below repeats the pair.
  void* found = nullptr;
  CHECK(object->QueryInterface(own, &found) == S_OK);
  CHECK(found == object);
  CHECK(CountOf(object) == 2);
  object->Release();
  // The pointer is filled first, so finding null afterwards proves that the failing query wrote
  // it.
  found = object;
  // The query needs an interface that the object lacks: the cell identifier serves for all classes
  // but the cell itself, which is asked for the raw one instead.
  CHECK(object->QueryInterface(IID_IVarDataCell == own ? IID_IVarDataRaw : IID_IVarDataCell,
                               &found) == E_NOINTERFACE);
  CHECK(found == nullptr);
  CHECK(object->QueryInterface(IID_IUnknown, &found) == S_OK);
  // Asking for IUnknown has to give the primary interface's own address, since COM identifies an
  // object by that pointer.
  CHECK(found == object);
  CHECK(static_cast<IUnknown*>(found)->Release() == 1);
  CHECK(object->AddRef() == 2);
  CHECK(object->Release() == 1);
  CHECK(object->ToBool() == truth);
  // The doubles are compared exactly, which works because the callers pass values with an exact
  // binary form, such as 2.5 and 3.5.
  CHECK(object->ToDouble() == number);
  CHECK(object->Compare(later) < 0);
  CHECK(later->Compare(object) > 0);
  CHECK(object->Compare(object) == 0);
}

// ---- Strings -----------------------------------------------------------------

void CheckAnsi() {
  IVarDataAnsi* ansi = NewAnsiGuts("2.5");
  IVarDataAnsi* later = NewAnsiGuts("abc");
  CHECK(ansi != nullptr && later != nullptr);
  CheckGutsSlots(ansi, later, IID_IVarDataAnsi, true, 2.5);
  CHECK(SameText(ansi->GetText(), "2.5"));
  CHECK(ansi->GetLength() == 3);
  CHECK(ansi->Release() == 0);
  CHECK(later->Release() == 0);

  IVarDataAnsi* primary = NewAnsiGuts("aBc");
  IVarDataAnsi* other_primary = NewAnsiGuts("aBd");
  IAnsiGuts* self = nullptr;
  IAnsiGuts* other = nullptr;
  CHECK(primary->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&self)) == S_OK);
  CHECK(other_primary->QueryInterface(IID_IAnsiGuts, reinterpret_cast<void**>(&other)) == S_OK);
  // IAnsiGuts sits at another address inside the same object. Comparing the two as plain addresses
  // shows that the query adjusted the pointer rather than returning the primary one.
  CHECK(self != nullptr && other != nullptr && static_cast<void*>(self) != primary);
  void* identity = nullptr;
  CHECK(self->QueryInterface(IID_IUnknown, &identity) == S_OK);
  CHECK(identity == static_cast<void*>(primary));
  static_cast<IUnknown*>(identity)->Release();
  // Both interfaces share one count: the creation and the query for self make 2, so this AddRef
  // gives 3. A separate count for each interface would give a smaller number.
  CHECK(self->AddRef() == 3);
  CHECK(self->Release() == 2);
  CHECK(self->GetText() == primary->GetText());
  CHECK(self->GetLength() == 3);
  CHECK(self->CompareNoCase("ABC") == 0);
  // The caseless comparison returns the difference of the first unequal characters, 'c' - 'd' =
  // -1. The exact one below gives only a sign: 'B' and 'b' are 32 apart, yet the result is -1.
  CHECK(self->CompareNoCase(other) == 'c' - 'd');
  CHECK(self->CompareExact("abc") == -1);
  CHECK(other->CompareExact(self) == 1);
  CHECK(TakeText(self->ToLower(), "abc"));
  CHECK(TakeText(self->ToUpper(), "ABC"));
  CHECK(TakeText(self->Concat("!"), "aBc!"));
  CHECK(TakeText(self->Concat(other), "aBcaBd"));
  CHECK(TakeText(self->Left(2), "aB"));
  CHECK(TakeText(self->Right(1), "c"));
  // The position counts from 0 and is followed by a length: one character from position 1 of "aBc"
  // is "B".
  CHECK(TakeText(self->Mid(1, 1), "B"));
  // Capitalize also lowers the rest of the text, which is why the 'B' in the middle becomes 'b'.
  CHECK(TakeText(self->Capitalize(), "Abc"));
  // The references from the two queries go first. The primary releases after them can reach 0 only
  // if none of the calls above kept a reference.
  other->Release();
  self->Release();
  CHECK(other_primary->Release() == 0);
  CHECK(primary->Release() == 0);
}

void CheckUnicode() {
  IVarDataUnicode* wide = NewUnicodeGuts(L"12");
  IVarDataUnicode* later = NewUnicodeGuts(L"WIDE");
  CheckGutsSlots(wide, later, IID_IVarDataUnicode, true, 12.0);
  CHECK(SameText(wide->GetText(), L"12"));
  CHECK(later->GetLength() == 4);
  CHECK(wide->Release() == 0);
  CHECK(later->Release() == 0);
}

// ---- VarData ---------------------------------------------------------------

void CheckVarData() {
  VarData ansi("on");
  VarData wide(L"wide");
  CHECK(ansi.Type() == VarDataType::Ansi && wide.Type() == VarDataType::Unicode);
  CHECK(SameText(TextOf(ansi), "on"));
  const qvd_wchar* wide_text = nullptr;
  CHECK(wide.GetText(&wide_text) && SameText(wide_text, L"wide"));
  CHECK(!ansi.GetText(&wide_text));
  CHECK(VarData("").Guts() == nullptr);

  IUnknown* guts = ansi.Guts();
  CHECK(CountOf(guts) == 1);
  {
    // Copying and assigning share the guts and add one reference each, 1 to 3. Both values die at
    // the closing brace, which must bring the count back to 1.
    VarData copy(ansi);
    CHECK(CountOf(guts) == 2);
    VarData assigned;
    assigned = copy;
    CHECK(CountOf(guts) == 3);
  }
  CHECK(CountOf(guts) == 1);

  // The value held the only reference to the old text, so guts must not be used after this line.
  ansi = "2.5";
  CHECK(SameText(TextOf(ansi), "2.5"));
  wide = L"x";
  CHECK(wide.GetText(&wide_text) && SameText(wide_text, L"x"));

  CHECK(ansi.ToBool());
  CHECK(ansi.ToDouble() == 2.5);
  CHECK(VarData(true).Compare(VarData(false)) > 0);
  CHECK(VarData(1.0).Compare(VarData(2.0)) < 0);
  CHECK(VarData("abc").Compare(VarData("ABC")) == 0);
  CHECK(VarData().Compare(VarData(true)) == 1 - 2);

  VarData number(2.5);
  number.ChangeType(VarDataType::Ansi);
  CHECK(SameText(TextOf(number), "2.5"));
  VarData flag(true);
  flag.ChangeType(VarDataType::Unicode);
  CHECK(flag.GetText(&wide_text) && SameText(wide_text, L"on"));
  number.ChangeType(VarDataType::Double);
  CHECK(number.Type() == VarDataType::Double && number.ToDouble() == 2.5);
  CHECK(VarData(std::uint64_t{0}).ToDouble() == 0.0);

  // Elements: SetElement takes its argument by value; the copy's reference
  // goes into the sequence, and nothing else stays behind.
  VarData element("element");
  IUnknown* element_guts = element.Guts();
  VarData rows;
  rows.SetElement(1, element);
  CHECK(rows.Type() == VarDataType::Sequence);
  // Storing at index 1 of an Empty value makes a sequence of two elements, with the gap at index 0
  // filled by an Empty one.
  CHECK(rows.Size() == 2);
  CHECK(CountOf(element_guts) == 2);
  CHECK(SameText(TextOf(rows.GetElement(1)), "element"));
  // The element read in the line above was a temporary with its own reference, gone by the end of
  // that statement. A count of 3 here would mean a leaked return value.
  CHECK(CountOf(element_guts) == 2);
  CHECK(rows.GetElement(0).Type() == VarDataType::Empty);
  // The two-index form makes the inner sequence on demand: row 2 appears with four elements,
  // indexes 0 to 3. Reading outside either level, as with (7, 7) below, gives Empty and not a
  // failure.
  rows.SetElement(2, 3, element);
  CHECK(CountOf(element_guts) == 3);
  CHECK(SameText(TextOf(rows.GetElement(2, 3)), "element"));
  CHECK(rows.GetElement(2).Size() == 4);
  CHECK(rows.GetElement(7, 7).Type() == VarDataType::Empty);
  rows.Clear();
  // Clear gives back both references that rows held, one directly and one through the nested row,
  // so 3 drops to 1.
  CHECK(CountOf(element_guts) == 1);
  CHECK(ansi.Size() == 3);

  VarData dictionary = VarData::NewDictionary();
  CHECK(dictionary.Type() == VarDataType::Dictionary && dictionary.Guts() != nullptr);
  CHECK(dictionary.Size() == 0);
  dictionary.ChangeType(VarDataType::Ansi);
  CHECK(SameText(TextOf(dictionary), "{}"));

  IVarDataRaw* raw = NewRawGuts("xy", 2);
  // Adopt takes over the caller's reference without adding one, so the count stays 1 and raw must
  // not be released separately.
  VarData adopted = VarData::Adopt(VarDataType::Raw, raw);
  CHECK(adopted.Guts() == raw && CountOf(raw) == 1);
  VarData dropped = VarData::Adopt(VarDataType::Bool, NewAnsiGuts("dropped"));
  CHECK(dropped.Type() == VarDataType::Bool && !dropped.ToBool());

  CHECK(SameText(VarDataTypeName(VarDataType::Sequence), "Sequence"));
  // A number that is no known type gives null, so callers must test the name before printing it.
  CHECK(VarDataTypeName(static_cast<VarDataType>(0x777)) == nullptr);
}

// ---- Sequences ---------------------------------------------------------------

void CheckSequence() {
  IVarDataSequence* sequence = NewVectorGuts();
  IVarDataSequence* later = NewVectorGuts();
  later->SetAt(0, VarData(5.0));
  sequence->SetAt(0, VarData(4.0));
  CheckGutsSlots(sequence, later, IID_IVarDataSequence, true, 4.0);

  IVarDataAnsi* text = NewAnsiGuts("element");
  {
    VarData element = VarData::Adopt(VarDataType::Ansi, text);
    // The count goes from 1 at creation, unchanged by Adopt, to 2 here and 3 once the sequence has
    // its copy. When element dies at the closing brace, this function and the sequence hold one
    // each.
    text->AddRef();  // this check's own reference
    CHECK(CountOf(text) == 2);
    sequence->SetAt(2, element);  // by value: a copy for the sequence
    CHECK(CountOf(text) == 3);
  }
  CHECK(CountOf(text) == 2);
  CHECK(sequence->GetCount() == 3);
  {
    VarData element = sequence->GetAt(2);  // by value: a copy of its own
    CHECK(SameText(TextOf(element), "element"));
    CHECK(CountOf(text) == 3);
  }
  CHECK(CountOf(text) == 2);
  CHECK(sequence->GetAt(1).Type() == VarDataType::Empty);
  CHECK(sequence->GetAt(9).Type() == VarDataType::Empty);
  sequence->SetAt(2, VarData(1.0));  // the element's reference is dropped
  CHECK(CountOf(text) == 1);
  // The count is 1 here, and this statement hands that last reference over through the temporary.
  // The text survives because the sequence now holds it, so the next line can take a fresh
  // reference for this function.
  sequence->SetAt(2, VarData::Adopt(VarDataType::Ansi, text));  // adopted: this one
  text->AddRef();
  CHECK(CountOf(text) == 2);

  IVarDataSequence* clone = sequence->Clone();
  CHECK(clone != nullptr && clone->GetCount() == 3);
  // Clone copies the elements but shares their guts, so the text gains one reference instead of
  // being duplicated.
  CHECK(CountOf(text) == 3);
  CHECK(clone->Release() == 0);
  CHECK(CountOf(text) == 2);
  CHECK(later->Release() == 0);
  // The sequence goes before the text, so the final Release can show 0 only if the sequence gave
  // back its element.
  CHECK(sequence->Release() == 0);
  CHECK(text->Release() == 0);
}

// ---- Raw blocks and cells ----------------------------------------------------

void CheckRawAndCell() {
  const unsigned char bytes[3] = {1, 2, 3};
  const unsigned char more[3] = {1, 2, 4};
  IVarDataRaw* raw = NewRawGuts(bytes, 3);
  IVarDataRaw* later = NewRawGuts(more, 3);
  CheckGutsSlots(raw, later, IID_IVarDataRaw, true, 0.0);
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  CHECK(raw->GetData(&data, &length));
  // The address must differ from bytes, which shows that the raw block made its own copy and does
  // not depend on the caller's array.
  CHECK(length == 3 && data != nullptr && data != bytes && memcmp(data, bytes, 3) == 0);
  CHECK(raw->Release() == 0 && later->Release() == 0);

  IVarDataCell* cell = NewCellGuts(7, 9, VarData(3.5));
  // The later cell has the smaller pair, 1 and 1 against 7 and 9, so the ordering checked next has
  // to come from the held values, 3.5 before 4.0.
  IVarDataCell* later_cell = NewCellGuts(1, 1, VarData(4.0));
  CheckGutsSlots(cell, later_cell, IID_IVarDataCell, true, 3.5);
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  // It starts with a text, so GetContents has to replace an existing value and not merely fill an
  // Empty one.
  VarData held("replaced");
  cell->GetContents(&first, &second, &held);
  CHECK(first == 7 && second == 9 && held.Type() == VarDataType::Double && held.ToDouble() == 3.5);

  VarData text("held");
  IUnknown* text_guts = text.Guts();
  IVarDataCell* holder = NewCellGuts(1, 2, text);
  CHECK(CountOf(text_guts) == 2);
  holder->GetContents(&first, &second, &held);
  // Three holders are expected: text, the cell and held. Clearing held and releasing the cell must
  // leave text alone, with a count of 1.
  CHECK(CountOf(text_guts) == 3 && SameText(TextOf(held), "held"));
  held.Clear();
  CHECK(holder->Release() == 0);
  CHECK(CountOf(text_guts) == 1);
  CHECK(cell->Release() == 0 && later_cell->Release() == 0);
}

// ---- Dictionaries and iterators ----------------------------------------------

void CheckDictionary() {
  IVarDataDictionary* dictionary = NewVarDataDictionary();
  IVarDataDictionary* later = NewVarDataDictionary();
  later->Set(VarData(1.0), VarData(true));
  CheckGutsSlots(dictionary, later, IID_IVarDataDictionary, false, 0.0);

  VarData text("value");
  IUnknown* text_guts = text.Guts();
  const VarData one(1.0);
  const VarData two(2.0);
  const VarData missing(3.0);
  dictionary->Set(one, text);
  CHECK(CountOf(text_guts) == 2);
  CHECK(SameText(TextOf(dictionary->Get(one)), "value"));
  // This module has no exception handling: a missing key is told by the
  // functions that report instead of raising (msvc_exceptions_test catches
  // what the Get slot raises).
  CHECK(!dictionary->HasKey(missing));
  CHECK(QvdAbiDictionaryGet(dictionary, &missing) == nullptr);
  CHECK(QvdAbiDictionaryGet(dictionary, &one) == &dictionary->Get(one));
  CHECK(QvdAbiDictionarySet(dictionary, &two, &one));
  CHECK(QvdAbiDictionaryGetOrAdd(dictionary, &two) == &dictionary->Get(two));
  CHECK(dictionary->Get(two).ToDouble() == 1.0);
  dictionary->GetOrAdd(two) = VarData(false);
  CHECK(dictionary->HasKey(two) && dictionary->GetCount() == 2);
  CHECK(dictionary->ToBool() && dictionary->ToDouble() == 2.0);

  qvd_wchar* rendered = dictionary->ToText();
  CHECK(SameText(rendered, L"{1:\"value\",2:off}"));
  qvd_free(rendered);

  IVarDataIterator* begin = dictionary->Begin();
  IVarDataIterator* end = dictionary->End();
  IVarDataIterator* found = dictionary->Find(one);
  IVarDataIterator* absent = dictionary->Find(missing);
  CHECK(begin != nullptr && end != nullptr && found != nullptr && absent != nullptr);
  CHECK(begin->Equals(found) && absent->Equals(end) && !begin->Equals(end));
  CHECK(begin->Key().ToDouble() == 1.0);
  CHECK(SameText(TextOf(begin->ConstValue()), "value"));
  CHECK(&begin->Value() == &begin->ConstValue());
  begin->Next();
  CHECK(begin->Key().ToDouble() == 2.0 && begin->Value().Type() == VarDataType::Bool);
  begin->Value() = VarData(true);
  CHECK(dictionary->Get(two).ToBool());
  IVarDataIterator* clone = begin->Clone();
  CHECK(clone != nullptr);
  clone->Next();
  CHECK(clone->Equals(end) && !begin->Equals(end));
  clone->Prev();
  clone->Prev();
  CHECK(clone->Equals(found));
  delete clone;  // MSVC's scalar deleting destructor, flags 1
  begin->Destroy();
  end->Destroy();
  found->Destroy();
  absent->Destroy();

  IVarDataDictionary* copy = dictionary->Clone();
  CHECK(copy != nullptr && copy->GetCount() == 2);
  CHECK(CountOf(text_guts) == 3);
  CHECK(copy->Release() == 0);
  CHECK(CountOf(text_guts) == 2);
  dictionary->Remove(one);
  CHECK(CountOf(text_guts) == 1);
  CHECK(dictionary->GetCount() == 1);
  CHECK(later->Release() == 0 && dictionary->Release() == 0);
}

// ---- AString, SIMap, tables and formats ----------------------------------

void CheckStrings() {
  AString archive("Archive");
  AString upper("ARCHIVE");
  CHECK(archive.compare(upper) == 0 && archive == upper);
  CHECK(AString("Arch").compare(AString("archive")) == -1);
  // The three characters from position 2 of "ArchiveStop" are "chi".
  CHECK(AString("ArchiveStop").compare(2, 3, "chi", 3) == 0);
  AString copy(archive);
  copy.assign("Other", 5);
  CHECK(SameText(copy.c_str(), "Other") && SameText(archive.c_str(), "Archive"));
  // npos as the length means up to the end, so starting at position 4 of "Archive" leaves "ive".
  copy.assign(archive, 4, AString::npos);
  CHECK(SameText(copy.c_str(), "ive") && copy.length() == 3);
  copy = archive;
  CHECK(SameText(copy.c_str(), "Archive"));
  AString moved;
  moved = static_cast<AString&&>(copy);
  CHECK(copy.empty() && SameText(copy.c_str(), "") && SameText(moved.c_str(), "Archive"));
  // The failures come back as codes; the members would raise them here.
  CHECK(QvdAbiAStringAssignPart(&copy, &archive, 8, 1) == QVD_ABI_OUT_OF_RANGE);
  // A recognisable value goes in first, so the check after the call shows that a failing
  // comparison leaves the result unwritten. Position 8 lies beyond the 7 characters of "Archive".
  std::int32_t result = 7;
  CHECK(QvdAbiAStringCompare(&archive, 8, 1, "x", 1, &result) == QVD_ABI_OUT_OF_RANGE);
  CHECK(result == 7);
  CHECK(QvdAbiAStringAssign(&copy, "x", AString::npos) == QVD_ABI_LENGTH_ERROR);

  SIMapHandle map = SIMapCreate();
  CHECK(map != nullptr);
  const AString column("Column");
  const AString lower("column");
  SIMapInsert(map, &column, 3);
  // Keys ignore case and the first insertion wins: the second call finds "Column" already there,
  // so the index stays 3 and the size 1.
  SIMapInsert(map, &lower, 7);
  CHECK(SIMapFind(map, &lower) == 3 && SIMapSize(map) == 1);
  SIMapHandle shared = SIMapCopy(map);
  const AString other("Other");
  // The copy separates from the original when it is written to, so the new key must not appear in
  // map.
  SIMapInsert(shared, &other, 1);
  CHECK(SIMapFind(map, &other) == -1 && SIMapFind(shared, &other) == 1);
  SIMapDestroy(shared);
  SIMapDestroy(map);
  SIMapDestroy(nullptr);
}

void CheckFormats() {
  VarDataTable table;
  table.SetName("Archive");
  table.SetCell(0, "Traces", VarData(L"trace"));
  table.SetCell(0, "Destination", VarData(L"there"));
  table.SetCell(0, "StartTime", VarData(std::uint64_t{1}));
  table.SetCell(0, "EndTime", VarData(std::uint64_t{2}));
  table.SetCell(0, "Destructive", VarData(false));
  table.SetCell(0, "MaxPages", VarData(10.0));
  CHECK(SameText(table.GetName().c_str(), "Archive"));
  CHECK(table.RowCount() == 1 && table.ColumnIndex("maxpages") == 5);
  // Adding a column that already exists changes nothing and returns its index, 0 for the first
  // one.
  CHECK(table.AddColumn("Traces") == 0);
  std::vector<AString> names = table.ColumnNames();
  CHECK(names.size() == 6 && SameText(names[2].c_str(), "StartTime"));
  CHECK(table.GetCell(0, 5).ToDouble() == 10.0);
  CHECK(table.GetCell(4, 4).Type() == VarDataType::Empty);
  table.SetCellAt(0, 5, VarData(12.0));
  CHECK(table.GetCell(0, 5).ToDouble() == 12.0);

  VarDataTable copy(table);
  // The formats are checked on table, which must still pass, and on assigned, which must not. Both
  // results together show that writing to a copy leaves the original alone.
  copy.SetCell(0, "StartTime", VarData(1.0));  // the wrong type, in the copy only
  VarDataTable assigned;
  assigned = copy;

  VDTRegisterTessaryFormats();
  CHECK(VDTCheckFormat("Archive", &table) == 1);
  CHECK(VDTCheckFormat("Archive", &assigned) == 0);
  char reason[VDT_REASON_SIZE];
  CHECK(VDTExplainFormat("Archive", &assigned, reason, sizeof reason) == 0);
  CHECK(reason[0] != '\0');
  CHECK(VDTExplainFormat("Archive", &table, reason, sizeof reason) == 1 && reason[0] == '\0');
  VDTVerdict verdict;
  CHECK(VDTDiagnoseFormat("Archive", &assigned, &verdict, reason, sizeof reason) == 0);
  CHECK(verdict.failure != VDT_PASSED && reason[0] != '\0');
  CHECK(VDTDiagnoseFormat("Archive", &table, &verdict, nullptr, 0) == 1 &&
        verdict.failure == VDT_PASSED && verdict.row == -1);

  VarDataTable custom;
  custom.SetName("ConsumerFormat");
  custom.SetCell(0, "Value", VarData(0.0));
  VDTAddFormat(&custom, 0);
  std::vector<FormatDescription> formats = RegisteredFormats();
  // The total includes the custom format added above, so it has to change whenever the set that
  // VDTRegisterTessaryFormats registers changes.
  CHECK(formats.size() == 22);
  bool archive_found = false;
  for (const FormatDescription& format : formats) {
    // AString equality ignores case, so this finds the format registered for "Archive".
    if (format.name == AString("archive")) {
      archive_found = format.fields.size() == 6 && format.sampleRows == 1 &&
                      !format.emptyAllowed && format.fields[2].samples[0] == VarDataType::UInt64;
    }
  }
  CHECK(archive_found);
  VDTUnregisterTessaryFormats();
  CHECK(RegisteredFormats().empty());
  // The same table passed before, so the refusal comes from the name no longer being registered.
  CHECK(VDTCheckFormat("Archive", &table) == 0);
}

// ---- Text ------------------------------------------------------------------

void CheckText() {
  char buffer[32];
  CHECK(RenderDouble(2.5, 0, buffer, sizeof buffer) == 3 && SameText(buffer, "2.5"));
  CHECK(SameText(DisplayFormatName(0), "General"));

  bool flag = false;
  CHECK(ReadBoolWord("yes", &flag) && flag);
  CHECK(ReadBoolWord(L"off", &flag) && !flag);
  // flag is set to the opposite of what a careless reset would leave, which shows that a refused
  // word does not touch the output.
  flag = true;
  CHECK(!ReadBoolWord("maybe", &flag) && flag);
  double number = 0.0;
  CHECK(ReadNumber("-17.5", &number) && number == -17.5);
  CHECK(ReadNumber(L"0x1F", &number) && number == 31.0);
  CHECK(!ReadNumber("x", &number) && number == 31.0);
  // Times are fractions of a day. "1:30" means one minute thirty, 90 seconds of 86400, and the
  // small tolerance is there because 90 / 86400 has no exact binary form.
  CHECK(ReadDateTime("1:30", &number) && number * 86400.0 > 89.999 && number * 86400.0 < 90.001);
  CHECK(ReadDateTime(L"12:00:00", &number) && number == 0.5);
  // The years 1900 to 2001 have 102 * 365 + 25 = 37255 days. With 1 January 1900 as day 1, the
  // expected 37256 is one more, as in spreadsheet serials, which also count a 29 February 1900.
  CHECK(ReadDateTime("12/31/2001", 2020, &number) && number == 37256.0);
  CHECK(ReadDateTime(L"1/1/1900", 2020, &number) && number == 1.0);
  CHECK(!ReadDateTime("1/1/1900", 1800, &number));
}

// ---- Threads -----------------------------------------------------------------

void CheckThreads() {
  CHECK(CurrentThreadId() == GetCurrentThreadId());
  // The registry is opened and closed before any handle is offered, so the registration below
  // meets a closed one and the handle stays with this function to close.
  ThreadStartup();
  ThreadCleanup();  // nothing registered: returns at once
  QvdThreadHandle handle = OpenCurrentThreadHandle();
  CHECK(handle != nullptr);
  RegisterThreadHandle(handle);  // the registry is closed: ignored, still ours
  UnregisterThreadHandle(handle, CurrentThreadId());  // matches nothing
  CloseThreadHandle(handle);
  CloseThreadHandle(nullptr);
}

// ---- The other direction: the library calls a sequence of this module -------

// A sequence as an MSVC-built module implements it: the natural declarations,
// so MSVC's slot forms.
class ModuleSequence final : public IVarDataSequence {
 public:
  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IVarDataGuts || iid == IID_IVarDataSequence) {
      *object = static_cast<IVarDataSequence*>(this);
      // The caller receives a reference of its own with the pointer, so each successful query
      // needs a matching Release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  qvd_ulong QVD_COMCALL AddRef() override { return ++refs_; }
  qvd_ulong QVD_COMCALL Release() override {
    // The count is copied to a local because the member no longer exists once delete has run. The
    // decrement is not atomic, so the object must stay on one thread.
    const qvd_ulong count = --refs_;
    if (count == 0) delete this;
    return count;
  }
  bool ToBool() override { return count_ != 0 && items_[0].ToBool(); }
  double ToDouble() override { return count_ != 0 ? items_[0].ToDouble() : 0.0; }
  std::int32_t Compare(IVarDataGuts* other) override {
    // The cast is unchecked, so other must also be a ModuleSequence. That holds in
    // CheckModuleSequence, where the library compares a sequence with a clone of this same class.
    auto* that = static_cast<ModuleSequence*>(static_cast<IVarDataSequence*>(other));
    for (std::uint32_t i = 0; i < count_ && i < that->count_; ++i) {
      if (std::int32_t c = items_[i].Compare(that->items_[i])) return c;
    }
    return count_ < that->count_ ? -1 : (count_ == that->count_ ? 0 : 1);
  }
  VarData GetAt(std::uint32_t index) override {
    ++gets_;
    return index < count_ ? items_[index] : VarData();
  }
  void SetAt(std::uint32_t index, VarData value) override {
    ++sets_;
    // The storage is a fixed array of kCapacity elements, so a store at index 8 or above is
    // dropped without a report.
    if (index >= kCapacity) return;
    // A store past the end stretches the count to index + 1. Slots skipped on the way still hold
    // what they had, Empty unless written before.
    if (index >= count_) count_ = index + 1;
    items_[index] = value;  // the argument is destroyed here, as MSVC's callee does
  }
  std::uint32_t GetCount() override { return count_; }
  IVarDataSequence* Clone() override {
    // The copy starts with one reference, which belongs to the caller, and with its own call
    // counters at 0. Its elements share their guts with the originals.
    auto* copy = new ModuleSequence;
    copy->count_ = count_;
    for (std::uint32_t i = 0; i < count_; ++i) copy->items_[i] = items_[i];
    return copy;
  }

  static constexpr std::uint32_t kCapacity = 8;
  VarData items_[kCapacity];
  std::uint32_t count_ = 0;
  int gets_ = 0;
  int sets_ = 0;

 private:
  // An object is born with the creator's reference, which is what Adopt takes over in
  // CheckModuleSequence.
  qvd_ulong refs_ = 1;
};

void CheckModuleSequence() {
  auto* sequence = new ModuleSequence;
  sequence->items_[0] = VarData(6.5);
  sequence->count_ = 1;
  // value now owns the only reference. The raw pointer remains usable for looking at the members
  // directly, but only while value holds the object.
  VarData value = VarData::Adopt(VarDataType::Sequence, sequence);
  CHECK(value.ToDouble() == 6.5);  // the library calls ToDouble of this module

  // The library reads an element through GetAt, MSVC's form.
  CHECK(value.GetElement(0).ToDouble() == 6.5);
  CHECK(sequence->gets_ == 1);
  CHECK(value.GetElement(3).Type() == VarDataType::Empty);

  // A cell's reading follows the sequence's first element (GetAt again).
  IVarDataCell* cell = NewCellGuts(1, 2, value);
  CHECK(CountOf(sequence) == 2);
  CHECK(cell->ToDouble() == 6.5);
  CHECK(sequence->gets_ >= 3);
  CHECK(cell->Release() == 0);
  CHECK(CountOf(sequence) == 1);

  // The library stores through SetAt, MSVC's form: this module's SetAt gets
  // the one reference that the argument carries, and destroys the argument.
  VarData text("stored");
  IUnknown* text_guts = text.Guts();
  value.SetElement(1, text);
  CHECK(sequence->sets_ >= 1 && sequence->count_ == 2);
  // One reference is held by text and one by items_[1]. A third would mean that the by-value
  // argument was never destroyed, and fewer that it was released twice.
  CHECK(CountOf(text_guts) == 2);
  CHECK(SameText(TextOf(sequence->items_[1]), "stored"));

  // A shared sequence is cloned before the store; the other holder keeps it.
  VarData other = value;
  CHECK(CountOf(sequence) == 2);
  other.SetElement(1, VarData(1.0));
  CHECK(other.Guts() != value.Guts());
  CHECK(CountOf(sequence) == 1);
  CHECK(SameText(TextOf(value.GetElement(1)), "stored"));
  CHECK(other.GetElement(1).ToDouble() == 1.0);
  // The clone first raised the count to 3 by copying the element, and overwriting that copy with
  // 1.0 dropped it back to 2.
  CHECK(CountOf(text_guts) == 2);
  CHECK(value.Compare(other) > 0);  // the library calls Compare of this module
  other.Clear();
  value.Clear();
  CHECK(CountOf(text_guts) == 1);

  // A table whose rows are this module's sequences: the library adds a
  // column through their slots, writing copies, so the sequences that
  // `saved` still holds stay as they were.
  auto* header = new ModuleSequence;
  header->items_[0] = VarData("Module");
  header->count_ = 1;
  auto* rows = new ModuleSequence;
  rows->items_[0] = VarData::Adopt(VarDataType::Sequence, header);
  rows->count_ = 1;
  VarDataTable table;
  table.rows = VarData::Adopt(VarDataType::Sequence, rows);
  // This second holder makes the rows shared, so the library has to copy before it writes. It also
  // keeps rows and header alive for the direct look at their counts below.
  const VarData saved = table.rows;
  const AString name("Column");
  VarData stored(2.5);
  CHECK(QvdAbiTableAppendColumn(&table, &name, 0, &stored) == 0);
  // The cell value is moved into the table, which leaves the caller's variable Empty.
  CHECK(stored.Type() == VarDataType::Empty);
  CHECK(table.ColumnIndex("column") == 0);
  // Element 0 of the header row is the table's name, so column 0 is found at index 1.
  CHECK(SameText(TextOf(table.rows.GetElement(0, 1)), "Column"));
  CHECK(table.GetCell(0, 0).ToDouble() == 2.5);
  CHECK(header->count_ == 1 && rows->count_ == 1);
  CHECK(table.AddColumn("Second") == 1 && table.ColumnNames().size() == 2);
  CHECK(QvdAbiTableAppendColumn(&table, &name, -1, nullptr) == -1);
  CHECK(QvdAbiTableAppendColumn(nullptr, &name, -1, nullptr) == -1);
}

}  // namespace

extern "C" int mainCRTStartup(void) {
  CheckLayout();
  CheckMemory();
  CheckVersion();
  CheckAnsi();
  CheckUnicode();
  CheckVarData();
  CheckSequence();
  CheckRawAndCell();
  CheckDictionary();
  CheckStrings();
  CheckFormats();
  CheckText();
  CheckThreads();
  CheckModuleSequence();
  Finish("msvc_consumer");
  return 0;
}
