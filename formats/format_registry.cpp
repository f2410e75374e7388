#include "formats/format_registry.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "qvdynamic/formats.h"
#include "qvdynamic/table.h"
#include "runtime/module.h"

namespace qvd {

namespace {

FormatRegistry& Registry() { return g_module->formats; }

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

// A data cell of a table's rows, as VarDataTable::GetCell finds it.
VarData CellOf(const VarData& rows, std::int32_t row, std::int32_t column) {
  if (row < 0 || column < 0) return VarData();
  return rows.GetElement(static_cast<std::uint32_t>(row) + 1, static_cast<std::uint32_t>(column) + 1);
}

// The one check behind VDTCheckFormat and VDTExplainFormat, so that the two
// never disagree. Stops at the first failure. It reads the registry's entry
// in place (the template's rows and its column map) and looks names up as
// they stand in the cells, so that a passing check allocates nothing.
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
  for (std::uint32_t i = 1; i < header_cells; ++i) {
    const VarData field_cell = header.GetElement(i);
    const CountedText field = NameText(field_cell);
    const std::int32_t ct = SIMapFindText(format.columns, field);
    const std::int32_t cv = SIMapFindText(table.columns, field);
    if (ct == -1) return reason.Fail(VDT_TEMPLATE_COLUMN_MISSING, field.text);
    if (cv == -1) return reason.Fail(VDT_COLUMN_MISSING, field.text);
    for (std::uint32_t r = 0; r < sample_rows; ++r) {
      const std::int32_t row = static_cast<std::int32_t>(r);
      const VarDataType wanted = CellOf(format.rows, row, ct).Type();
      if (wanted == VarDataType::Empty) continue;
      const VarDataType held = table.GetCell(row, cv).Type();
      if (held != wanted) {
        return reason.Fail(VDT_TYPE_DIFFERS, field.text, row, held, wanted);
      }
    }
  }
  return 1;
}

}  // namespace

}  // namespace qvd

QVD_EXTERN_C_BEGIN

void VDTAddFormat(const VarDataTable* format, uint8_t emptyAllowed) {
  if (format == nullptr) return;
  try {
    const VarDataTable local(*format);
    // An existing entry keeps the name under which it was first added.
    qvd::FormatEntry& entry = qvd::Registry().formats[local.GetName()];
    entry.rows = local.rows;
    SIMapDestroy(entry.columns);
    entry.columns = SIMapCopy(local.columns);
    entry.emptyAllowed = emptyAllowed;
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
