#include "formats/format_registry.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "formats/builtin_formats.h"
#include "guts/vector_guts.h"
#include "qvdynamic/formats.h"
#include "qvdynamic/table.h"

namespace qvd {

namespace {

FormatRegistry& Registry() { return TheFormatRegistry(); }

// Where a check reports why it failed: the verdict as fields and as one
// line of text, both written by Fail from the same finding. Null targets
// take nothing, so that the plain check formats and copies nothing.
struct Reason {
  char* text = nullptr;
  std::uint32_t size = 0;
  VDTVerdict* verdict = nullptr;

  // Records a failure; `field` (may be null) is the field's name, `row` the
  // data row (-1 for none), `found` and `wanted` the tags (for
  // VDT_TYPE_DIFFERS). `table_name` and `format_name` name the two sides of
  // a VDT_NAME_DIFFERS or VDT_NOT_REGISTERED in the text. Returns 0, the
  // check's result.
  std::uint8_t Fail(VDTFailure failure, const char* field = nullptr, std::int32_t row = -1,
                    VarDataType found = VarDataType::Void,
                    VarDataType wanted = VarDataType::Void, const char* table_name = "",
                    const char* format_name = "");
};

// The name of a tag for a reason: its name, or its number.
struct TagText {
  explicit TagText(VarDataType type) {
    const char* name = VarDataTypeName(type);
    if (name != nullptr) {
      std::snprintf(text, sizeof text, "%s", name);
    } else {
      std::snprintf(text, sizeof text, "tag 0x%04X", static_cast<unsigned>(TagNumber(type)));
    }
  }
  char text[16];
};

std::uint8_t Reason::Fail(VDTFailure failure, const char* field, std::int32_t row,
                          VarDataType found, VarDataType wanted, const char* table_name,
                          const char* format_name) {
  if (verdict != nullptr) {
    verdict->failure = static_cast<std::uint32_t>(failure);
    verdict->row = failure == VDT_TYPE_DIFFERS ? row : -1;
    verdict->found = failure == VDT_TYPE_DIFFERS ? TagNumber(found) : 0;
    verdict->wanted = failure == VDT_TYPE_DIFFERS ? TagNumber(wanted) : 0;
    std::snprintf(verdict->field, sizeof verdict->field, "%s", field != nullptr ? field : "");
  }
  if (text == nullptr || size == 0) return 0;
  const char* name = field != nullptr ? field : "";
  switch (failure) {
    case VDT_PASSED:
      text[0] = '\0';
      break;
    case VDT_NO_NAME_GIVEN:
      std::snprintf(text, size, "no format name was given");
      break;
    case VDT_NO_TABLE_GIVEN:
      std::snprintf(text, size, "no table was given");
      break;
    case VDT_NAME_DIFFERS:
      std::snprintf(text, size, "the table is named \"%s\", not \"%s\"", table_name, format_name);
      break;
    case VDT_NOT_REGISTERED:
      std::snprintf(text, size, "no format \"%s\" is registered", format_name);
      break;
    case VDT_TEMPLATE_COLUMN_MISSING:
      std::snprintf(text, size, "the format has no column \"%s\" in its column map", name);
      break;
    case VDT_COLUMN_MISSING:
      std::snprintf(text, size, "the table has no column \"%s\"", name);
      break;
    case VDT_TYPE_DIFFERS:
      std::snprintf(text, size, "data row %u, field \"%s\" holds %s where the format wants %s",
                    static_cast<unsigned>(row), name, TagText(found).text, TagText(wanted).text);
      break;
    case VDT_OUT_OF_MEMORY:
      std::snprintf(text, size, "the check ran out of memory");
      break;
  }
  return 0;
}

// Whether two names are equal: the same length, ASCII letters compared
// without regard to case.
bool SameName(const AString& a, CountedText b) {
  return a.compare(0, a.length(), b.text, b.length) == 0;
}

// The text of a name cell: an Ansi cell's text, else the empty text. Points
// into the cell, which must outlive it.
CountedText NameText(const VarData& cell) {
  const char* text = nullptr;
  if (cell.Type() != VarDataType::Ansi || !cell.GetText(&text)) return {"", 0};
  return CountedText::Of(text);
}

// Cell `column` of element `row` of `rows` as rows.GetElement(row, column)
// reads it: in place where both levels are sequences of the library's, with
// no copy and no change of a reference count; otherwise a copy, kept in
// `spare`. The result lives while `rows` and `spare` are unchanged.
const VarData& CellAt(const VarData& rows, std::uint32_t row, std::uint32_t column,
                      VarData& spare) {
  const Elements lines = ElementsOf(rows);
  if (!lines.inPlace) {
    spare = rows.GetElement(row, column);
    return spare;
  }
  spare.Clear();
  const VarData* line = lines.At(row);
  if (line == nullptr) return spare;
  const Elements cells = ElementsOf(*line);
  if (!cells.inPlace) {
    spare = line->GetElement(column);
    return spare;
  }
  const VarData* cell = cells.At(column);
  return cell != nullptr ? *cell : spare;
}

// The tag of a data cell of a table's rows, as VarDataTable::GetCell finds
// it (Empty outside the table), read in place.
VarDataType CellTag(const VarData& rows, std::int32_t row, std::int32_t column, VarData& spare) {
  if (row < 0 || column < 0) return VarDataType::Empty;
  return CellAt(rows, VarDataTable::RowElement(row), VarDataTable::CellElement(column), spare)
      .Type();
}

// The one check behind VDTCheckFormat and VDTExplainFormat, so that the two
// never disagree. Stops at the first failure. It reads the registry's entry
// in place (the template's rows and its column map), reads every cell of
// the template and of the table in place (CellAt) and looks names up as they
// stand in the cells, so that a passing check allocates nothing and changes
// no reference count. Fields are walked in header order and, for each, the
// sample rows in order: that order decides which failure is reported.
std::uint8_t Check(const char* name, const VarDataTable& table, Reason reason) {
  const VarData name_cell = table.rows.GetElement(0, 0);
  const CountedText table_name = NameText(name_cell);
  const auto found = Registry().formats.find(CountedText::Of(name));
  // The registry's key is the name but for letter case, so the table's name
  // equals the one when it equals the other.
  const bool same_name = found != Registry().formats.end() ? SameName(found->first, table_name)
                                                           : SameName(AString(name), table_name);
  if (!same_name) {
    return reason.Fail(VDT_NAME_DIFFERS, nullptr, -1, VarDataType::Void, VarDataType::Void,
                       table_name.text, name);
  }
  if (found == Registry().formats.end()) {
    return reason.Fail(VDT_NOT_REGISTERED, nullptr, -1, VarDataType::Void, VarDataType::Void,
                       table_name.text, name);
  }

  const FormatEntry& format = found->second;
  if (format.emptyAllowed != 0 && table.RowCount() == 0) return 1;
  const std::uint32_t row_cells = format.rows.Size();
  const std::uint32_t sample_rows = row_cells == 0 ? 0 : row_cells - 1;
  const VarData header = format.rows.GetElement(0);
  const std::uint32_t header_cells = header.Size();
  VarData spare_name, spare_wanted, spare_held;  // cells that cannot be read in place
  for (std::uint32_t i = 1; i < header_cells; ++i) {
    const CountedText field = NameText(CellAt(format.rows, 0, i, spare_name));
    const std::int32_t ct = SIMapFindText(format.columns, field);
    const std::int32_t cv = SIMapFindText(table.columns, field);
    if (ct == -1) return reason.Fail(VDT_TEMPLATE_COLUMN_MISSING, field.text);
    if (cv == -1) return reason.Fail(VDT_COLUMN_MISSING, field.text);
    for (std::uint32_t r = 0; r < sample_rows; ++r) {
      const std::int32_t row = static_cast<std::int32_t>(r);
      const VarDataType wanted = CellTag(format.rows, row, ct, spare_wanted);
      if (wanted == VarDataType::Empty) continue;
      const VarDataType held = CellTag(table.rows, row, cv, spare_held);
      if (held != wanted) {
        return reason.Fail(VDT_TYPE_DIFFERS, field.text, row, held, wanted);
      }
    }
  }
  return 1;
}

// Owns a column map until it is handed over.
struct OwnedColumns {
  SIMapHandle map = nullptr;
  OwnedColumns() = default;
  OwnedColumns(const OwnedColumns&) = delete;
  OwnedColumns& operator=(const OwnedColumns&) = delete;
  ~OwnedColumns() { SIMapDestroy(map); }
  SIMapHandle Release() {
    SIMapHandle handed = map;
    map = nullptr;
    return handed;
  }
};

// Makes the format with these rows and this column map the registry's
// template of its name (header cell 0 of the rows). An existing entry keeps
// the name under which it was first added. All or nothing: raises
// std::bad_alloc, the registry as it was, when memory runs out. Copies are
// made before the registry changes, so `rows` and `columns` may be the
// registry's own.
void AddFormat(const VarData& rows, SIMapHandle columns, std::uint8_t emptyAllowed) {
  const VarData shared_rows = rows;
  OwnedColumns copy;
  copy.map = SIMapCopy(columns);
  if (copy.map == nullptr && columns != nullptr) throw std::bad_alloc();
  const char* text = nullptr;
  const VarData name_cell = shared_rows.GetElement(0, 0);
  const AString name(name_cell.Type() == VarDataType::Ansi && name_cell.GetText(&text) ? text : "");
  FormatEntry& entry = Registry().formats[name];
  entry.rows = shared_rows;
  SIMapDestroy(entry.columns);
  entry.columns = copy.Release();
  entry.emptyAllowed = emptyAllowed;
}

// Whether `format` holds the built-in format exactly: the table's members
// raise nothing when memory runs out, they leave a cell or column out.
bool HoldsBuiltin(const VarDataTable& format, const BuiltinFormat& builtin) {
  const VarData header = format.rows.GetElement(0);
  const VarData samples = format.rows.GetElement(1);
  std::uint32_t count = 0;
  for (const BuiltinField& field : builtin.fields) {
    if (field.name == nullptr) break;
    ++count;
    const char* text = nullptr;
    const VarData name = header.GetElement(count);
    if (!name.GetText(&text) || std::strcmp(text, field.name) != 0) return false;
    if (samples.GetElement(count).Type() != SampleCell(field.sample).Type()) return false;
  }
  const char* name = nullptr;
  return header.Size() == count + 1 && header.GetElement(0).GetText(&name) &&
         std::strcmp(name, builtin.name) == 0 && SIMapSize(format.columns) == std::int32_t(count);
}

// Turns each built-in format into a template and adds it, in order. A
// format that cannot be built or added for want of memory is skipped.
void AddBuiltinFormats() {
  for (const BuiltinFormat& builtin : kBuiltinFormats) {
    try {
      VarDataTable format;
      format.SetName(AString(builtin.name));
      for (const BuiltinField& field : builtin.fields) {
        if (field.name == nullptr) break;
        format.SetCell(0, AString(field.name), SampleCell(field.sample));
      }
      if (HoldsBuiltin(format, builtin)) AddFormat(format.rows, format.columns, builtin.emptyAllowed);
    } catch (...) {
      // Out of memory: the registry goes on without this one.
    }
  }
}

}  // namespace

}  // namespace qvd

QVD_EXTERN_C_BEGIN

void VDTAddFormat(const VarDataTable* format, uint8_t emptyAllowed) {
  if (format == nullptr) return;
  try {
    qvd::AddFormat(format->rows, format->columns, emptyAllowed);
  } catch (...) {
    // Out of memory: the registry is left as it was.
  }
}

uint8_t VDTCheckFormat(const char* name, const VarDataTable* table) {
  if (name == nullptr || table == nullptr) return 0;
  try {
    return qvd::Check(name, *table, qvd::Reason{});
  } catch (...) {
    return 0;
  }
}

uint8_t VDTDiagnoseFormat(const char* name, const VarDataTable* table, VDTVerdict* verdict,
                          char* reason, uint32_t size) {
  qvd::Reason out{reason, size, verdict};
  // A pass leaves the text empty and the fields at "nothing failed".
  out.Fail(VDT_PASSED);
  if (name == nullptr) return out.Fail(VDT_NO_NAME_GIVEN);
  if (table == nullptr) return out.Fail(VDT_NO_TABLE_GIVEN);
  try {
    const std::uint8_t result = qvd::Check(name, *table, out);
    if (result != 0) out.Fail(VDT_PASSED);
    return result;
  } catch (...) {
    return out.Fail(VDT_OUT_OF_MEMORY);
  }
}

uint8_t VDTExplainFormat(const char* name, const VarDataTable* table, char* reason, uint32_t size) {
  return VDTDiagnoseFormat(name, table, nullptr, reason, size);
}

void VDTRegisterTessaryFormats(void) {
  qvd::FormatRegistry& registry = qvd::Registry();
  const std::int32_t before = registry.registrations;
  // The count wraps rather than overflow (2^31 unmatched calls).
  registry.registrations = static_cast<std::int32_t>(static_cast<std::uint32_t>(before) + 1u);
  if (before > 0) return;
  try {
    qvd::AddBuiltinFormats();
  } catch (...) {
  }
}

void VDTUnregisterTessaryFormats(void) {
  qvd::FormatRegistry& registry = qvd::Registry();
  registry.registrations =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(registry.registrations) - 1u);
  if (registry.registrations == 0) registry.formats.clear();
}

QVD_EXTERN_C_END

QVD_EXTERN_C_BEGIN

std::uint32_t QvdAbiFormatCount(void) {
  return static_cast<std::uint32_t>(qvd::Registry().formats.size());
}

bool QvdAbiFormatAt(std::uint32_t index, AString* name, std::uint8_t* emptyAllowed,
                    VarDataTable* format) {
  const auto& formats = qvd::Registry().formats;
  if (index >= formats.size()) return false;
  auto entry = formats.begin();
  std::advance(entry, index);
  SIMapHandle columns = SIMapCopy(entry->second.columns);
  if (columns == nullptr) return false;
  // Copying a name the library already holds needs memory too.
  if (QvdAbiAStringAssignPart(name, &entry->first, 0, AString::npos) != QVD_ABI_OK) {
    SIMapDestroy(columns);
    return false;
  }
  *emptyAllowed = entry->second.emptyAllowed;
  format->rows = entry->second.rows;
  SIMapDestroy(format->columns);
  format->columns = columns;
  return true;
}

QVD_EXTERN_C_END
