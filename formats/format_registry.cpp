#include "formats/format_registry.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "formats/astring_core.h"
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
// it (Empty outside the table).
VarDataType CellTag(const VarData& rows, std::int32_t row, std::int32_t column, VarData& spare) {
  if (row < 0 || column < 0) return VarDataType::Empty;
  return CellAt(rows, VarDataTable::RowElement(row), VarDataTable::CellElement(column), spare)
      .Type();
}

// The number of sample rows a plan walks: the rows a data row number (a
// signed 32-bit integer) reaches; rows past them read as Empty, which
// accepts any cell.
constexpr std::uint32_t kMaxSampleRows = 0x80000000u;

// Resolves a template for its checks (FormatPlan). Raises std::bad_alloc
// when memory runs out.
FormatPlan MakePlan(const VarData& rows, SIMapHandle columns) {
  FormatPlan plan;
  const std::uint32_t row_cells = rows.Size();
  const std::uint32_t sample_rows = row_cells == 0 ? 0 : row_cells - 1;
  plan.sampleRows = sample_rows < kMaxSampleRows ? sample_rows : kMaxSampleRows;
  const VarData header = rows.GetElement(0);
  const std::uint32_t header_cells = header.Size();
  std::vector<std::int32_t, LibraryAllocator<std::int32_t>> template_columns;
  CaseFold fold;
  for (std::uint32_t i = 1; i < header_cells; ++i) {
    const VarData cell = header.GetElement(i);
    const CountedText name = NameText(cell);
    const std::int32_t column = SIMapFindText(columns, name);
    FormatPlan::Field field;
    field.length = name.length;
    field.inTemplate = column != -1;
    field.name = static_cast<std::uint32_t>(plan.names.size());
    plan.names.insert(plan.names.end(), name.text, name.text + name.length);
    plan.names.push_back('\0');
    field.folded = static_cast<std::uint32_t>(plan.names.size());
    for (std::uint32_t k = 0; k < name.length; ++k) {
      plan.names.push_back(static_cast<char>(static_cast<unsigned char>(fold.Lower(name.text[k]))));
    }
    plan.names.push_back('\0');
    plan.fields.push_back(field);
    template_columns.push_back(column);
  }
  const std::size_t fields = plan.fields.size();
  if (fields != 0 && plan.sampleRows > plan.wanted.max_size() / fields) throw std::bad_alloc();
  plan.wanted.resize(std::size_t{plan.sampleRows} * fields, VarDataType::Empty);
  VarData spare;
  for (std::uint32_t r = 0; r < plan.sampleRows; ++r) {
    for (std::size_t f = 0; f < fields; ++f) {
      plan.wanted[std::size_t{r} * fields + f] =
          CellTag(rows, static_cast<std::int32_t>(r), template_columns[f], spare);
    }
  }
  return plan;
}

// The cells of one data row of a table under check, read in place where
// the rows and the row are sequences of the library's, otherwise through
// copies (as GetElement reads them).
class RowCells {
 public:
  RowCells(const VarData& rows, const Elements& lines, std::uint32_t row) {
    const std::uint32_t element = VarDataTable::RowElement(static_cast<std::int32_t>(row));
    if (lines.inPlace) {
      line_ = lines.At(element);
    } else {
      copy_ = rows.GetElement(element);
      line_ = &copy_;
    }
    if (line_ != nullptr) cells_ = ElementsOf(*line_);
  }
  RowCells(const RowCells&) = delete;
  RowCells& operator=(const RowCells&) = delete;

  // The tag of the cell in `column` (Empty outside the row).
  VarDataType Tag(std::int32_t column) const {
    if (line_ == nullptr || column < 0) return VarDataType::Empty;
    const std::uint32_t element = VarDataTable::CellElement(column);
    if (!cells_.inPlace) return line_->GetElement(element).Type();
    const VarData* cell = cells_.At(element);
    return cell != nullptr ? cell->Type() : VarDataType::Empty;
  }

 private:
  const VarData* line_ = nullptr;
  VarData copy_;
  Elements cells_;
};

// How many fields a check resolves and walks at a time, in a buffer on the
// stack: the fields of a format are taken in groups of this size.
constexpr std::size_t kFieldGroup = 32;

// The fields' part of a check (Check below). The verdict is the first
// failure in field order (the lowest field, and for it the lowest sample
// row), as a walk field by field would meet it; the cells are walked row by
// row, so that each row is reached once per group of fields. A failure
// found at field f leaves only fields before f able to fail earlier, so the
// following rows are walked over those alone, and the walk stops when none
// is left.
std::uint8_t CheckFields(const FormatPlan& plan, const VarDataTable& table, Reason& reason) {
  const std::size_t count = plan.fields.size();
  const Elements lines = ElementsOf(table.rows);
  for (std::size_t first = 0; first < count; first += kFieldGroup) {
    const std::size_t end = count - first < kFieldGroup ? count : first + kFieldGroup;
    // The table's column of each field, found once; the walk ends before
    // the first field that the template or the table lacks.
    std::int32_t held_columns[kFieldGroup];
    std::size_t limit = end;
    VDTFailure missing = VDT_PASSED;
    for (std::size_t f = first; f < end; ++f) {
      const FormatPlan::Field& field = plan.fields[f];
      const std::int32_t column =
          field.inTemplate ? SIMapFindFolded(table.columns, plan.Name(field)) : -1;
      if (column == -1) {
        missing = field.inTemplate ? VDT_COLUMN_MISSING : VDT_TEMPLATE_COLUMN_MISSING;
        limit = f;
        break;
      }
      held_columns[f - first] = column;
    }
    const std::size_t missing_field = limit;
    bool failed = false;
    std::int32_t failed_row = -1;
    VarDataType failed_held = VarDataType::Empty;
    VarDataType failed_wanted = VarDataType::Empty;
    for (std::uint32_t r = 0; r < plan.sampleRows && limit > first; ++r) {
      const VarDataType* wanted = plan.wanted.data() + std::size_t{r} * count;
      const RowCells cells(table.rows, lines, r);
      for (std::size_t f = first; f < limit; ++f) {
        if (wanted[f] == VarDataType::Empty) continue;
        const VarDataType held = cells.Tag(held_columns[f - first]);
        if (held != wanted[f]) {
          failed = true;
          failed_row = static_cast<std::int32_t>(r);
          failed_held = held;
          failed_wanted = wanted[f];
          limit = f;
          break;
        }
      }
    }
    if (failed) {
      const FormatPlan::Field& field = plan.fields[limit];
      return reason.Fail(VDT_TYPE_DIFFERS, plan.names.data() + field.name, failed_row,
                         failed_held, failed_wanted);
    }
    if (missing != VDT_PASSED) {
      return reason.Fail(missing, plan.names.data() + plan.fields[missing_field].name);
    }
  }
  return 1;
}

// The one check behind VDTCheckFormat and VDTExplainFormat, so that the two
// never disagree. Stops at the first failure. The format was resolved when
// it was added (FormatPlan); the table's cells are read in place (RowCells)
// and its columns looked up by the fields' folded names, once per check, so
// that a passing check allocates nothing and holds no reference on any row
// or cell.
std::uint8_t Check(const char* name, const VarDataTable& table, Reason reason) {
  CaseFold fold;  // one reading of the locale for every name compared
  VarData spare_name;  // the name cell, when it cannot be read in place
  const CountedText table_name = NameText(CellAt(table.rows, 0, 0, spare_name));
  const CountedText format_name = CountedText::Of(name);
  const auto& formats = Registry().formats;
  const auto found = formats.find(format_name);
  // The registry's key is the name but for letter case, so the table's name
  // equals the one when it equals the other.
  const bool same_name =
      found != formats.end()
          ? CompareNames(found->first, table_name) == 0
          : CompareNames(format_name.text, format_name.length, table_name.text,
                         table_name.length) == 0;
  if (!same_name) {
    return reason.Fail(VDT_NAME_DIFFERS, nullptr, -1, VarDataType::Void, VarDataType::Void,
                       table_name.text, name);
  }
  if (found == formats.end()) {
    return reason.Fail(VDT_NOT_REGISTERED, nullptr, -1, VarDataType::Void, VarDataType::Void,
                       table_name.text, name);
  }

  const FormatEntry& format = found->second;
  if (format.emptyAllowed != 0) {
    const Elements lines = ElementsOf(table.rows);
    const bool in_place = table.rows.Type() == VarDataType::Sequence && lines.inPlace;
    const std::uint32_t row_elements = in_place ? lines.count : table.rows.Size();
    if (row_elements <= 1) return 1;  // no data rows
  }
  return CheckFields(format.plan, table, reason);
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
  CaseFold fold;
  const VarData shared_rows = rows;
  FormatPlan plan = MakePlan(shared_rows, columns);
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
  entry.plan = static_cast<FormatPlan&&>(plan);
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

// Turns each built-in format into a template and adds them all, or none:
// every entry is made aside first, and then moved into the registry without
// an allocation (a node handed over, or the contents of an entry of the
// same name exchanged). Raises std::bad_alloc, the registry as it was, when
// memory runs out.
void AddBuiltinFormats() {
  CaseFold fold;
  using Formats = decltype(FormatRegistry::formats);
  Formats staged;
  for (const BuiltinFormat& builtin : kBuiltinFormats) {
    VarDataTable format;
    format.SetName(AString(builtin.name));
    for (const BuiltinField& field : builtin.fields) {
      if (field.name == nullptr) break;
      format.SetCell(0, AString(field.name), SampleCell(field.sample));
    }
    // A table whose column map could not be made holds no format.
    if (format.columns == nullptr || !HoldsBuiltin(format, builtin)) throw std::bad_alloc();
    FormatPlan plan = MakePlan(format.rows, format.columns);
    FormatEntry& entry = staged[AString(builtin.name)];
    entry.rows = format.rows;
    std::swap(entry.columns, format.columns);  // the table gives its map away
    entry.emptyAllowed = builtin.emptyAllowed;
    entry.plan = static_cast<FormatPlan&&>(plan);
  }
  Formats& formats = Registry().formats;
  for (auto at = staged.begin(); at != staged.end();) {
    const auto next = std::next(at);
    const auto existing = formats.find(at->first);
    if (existing != formats.end()) {
      // The entry keeps the name under which it was first added.
      FormatEntry& entry = existing->second;
      std::swap(entry.rows, at->second.rows);
      std::swap(entry.columns, at->second.columns);
      entry.emptyAllowed = at->second.emptyAllowed;
      std::swap(entry.plan, at->second.plan);
    } else {
      formats.insert(staged.extract(at));
    }
    at = next;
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
  if (before > 0 && !registry.builtinsMissing) return;
  try {
    qvd::AddBuiltinFormats();
    registry.builtinsMissing = false;
  } catch (...) {
    // Out of memory: none of them was added; the next call tries again.
    registry.builtinsMissing = true;
  }
}

void VDTUnregisterTessaryFormats(void) {
  qvd::FormatRegistry& registry = qvd::Registry();
  registry.registrations =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(registry.registrations) - 1u);
  if (registry.registrations == 0) {
    registry.formats.clear();
    registry.builtinsMissing = false;
  }
}

QVD_EXTERN_C_END

QVD_EXTERN_C_BEGIN

std::uint32_t QvdAbiFormatCount(void) {
  return static_cast<std::uint32_t>(qvd::Registry().formats.size());
}

bool QvdAbiFormatAt(std::uint32_t index, AString* name, std::uint8_t* emptyAllowed,
                    VarDataTable* format) {
  if (name == nullptr || emptyAllowed == nullptr || format == nullptr) return false;
  const auto& formats = qvd::Registry().formats;
  if (index >= formats.size()) return false;
  auto entry = formats.begin();
  std::advance(entry, index);
  SIMapHandle columns = SIMapCopy(entry->second.columns);
  if (columns == nullptr) return false;
  // Copying a name the library already holds needs memory too.
  if (qvd::AStringCore::AssignPart(*name, entry->first, 0, AString::npos) != QVD_ABI_OK) {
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
