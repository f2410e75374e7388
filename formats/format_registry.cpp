#include "formats/format_registry.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "qvdynamic/formats.h"
#include "qvdynamic/table.h"
#include "runtime/module.h"

namespace qvd {

namespace {

FormatRegistry& Registry() { return g_module->formats; }

// Where a check writes why it failed; a null `text` writes nothing, so that
// the plain check formats no text at all.
struct Reason {
  char* text = nullptr;
  std::uint32_t size = 0;

  std::uint8_t Fail(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
  {
    if (text != nullptr && size != 0) {
      va_list args;
      va_start(args, format);
      std::vsnprintf(text, size, format, args);
      va_end(args);
    }
    return 0;
  }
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
    return reason.Fail("the table is named \"%s\", not \"%s\"", table_name.text, name);
  }
  if (found == Registry().formats.end()) return reason.Fail("no format \"%s\" is registered", name);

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
    if (ct == -1) return reason.Fail("the format has no column \"%s\" in its column map", field.text);
    if (cv == -1) return reason.Fail("the table has no column \"%s\"", field.text);
    for (std::uint32_t r = 0; r < sample_rows; ++r) {
      const std::int32_t row = static_cast<std::int32_t>(r);
      const VarDataType wanted = CellOf(format.rows, row, ct).Type();
      if (wanted == VarDataType::Empty) continue;
      const VarDataType held = table.GetCell(row, cv).Type();
      if (held != wanted) {
        return reason.Fail("data row %u, field \"%s\" holds %s where the format wants %s",
                           static_cast<unsigned>(r), field.text, TagText(held).text,
                           TagText(wanted).text);
      }
    }
  }
  return 1;
}

void ClearReason(char* reason, std::uint32_t size) {
  if (reason != nullptr && size != 0) reason[0] = '\0';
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

uint8_t VDTExplainFormat(const char* name, const VarDataTable* table, char* reason, uint32_t size) {
  qvd::ClearReason(reason, size);
  qvd::Reason out{reason, size};
  if (name == nullptr) return out.Fail("no format name was given");
  if (table == nullptr) return out.Fail("no table was given");
  try {
    std::uint8_t verdict = qvd::Check(name, *table, out);
    if (verdict != 0) qvd::ClearReason(reason, size);
    return verdict;
  } catch (...) {
    return out.Fail("the check ran out of memory");
  }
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
