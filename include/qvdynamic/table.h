/// \file
/// qvdynamic/table.h - VarDataTable, the message table, and the C++ view of
/// the registered formats.
///
/// A table keeps its cells in `rows`, a Sequence of rows, each a Sequence of
/// cells: row 0 is the header (cell 0 the table's name, cells 1 to n the
/// column names, Ansi values), and cell c+1 of row r+1 holds data row r,
/// column c. `columns` maps each column name (without regard to letter case)
/// to its index. Both fields, in this order, are a layout contract with every
/// module that calls the format functions (qvdynamic/formats.h). Copies share
/// both halves until one of them is written, so a change made through one
/// copy never reaches another. Data rows and column indexes count from 0.
///
/// Every member is inline, over VarData, AString and the SIMap functions; the
/// list of registered formats comes from two exported C functions of the
/// QvdAbi family.
///
/// Out of memory: the members that take or make an AString raise
/// std::bad_alloc as AString does, in the caller's own code; a cell or column
/// that cannot be stored is left as it was (VarData::SetElement,
/// SIMapInsert); the library's functions behind them raise nothing.
#ifndef QVDYNAMIC_TABLE_H
#define QVDYNAMIC_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvdynamic/astring.h"
#include "qvdynamic/export.h"
#include "qvdynamic/formats.h"
#include "qvdynamic/simap.h"
#include "qvdynamic/vardata.h"

/// A message table: its rows of cells and its map of column names.
struct VarDataTable {
  VarData rows;         ///< the header and the data rows
  SIMapHandle columns;  ///< column name -> column index

  /// No rows, and a new empty column map.
  VarDataTable() : columns(SIMapCreate()) {}
  /// A copy that shares the other's rows and column map until either is
  /// written.
  VarDataTable(const VarDataTable& other) : rows(other.rows), columns(SIMapCopy(other.columns)) {}
  /// Becomes such a copy of `other`.
  VarDataTable& operator=(const VarDataTable& other) {
    if (this == &other) return *this;
    rows = other.rows;
    SIMapHandle copy = SIMapCopy(other.columns);
    SIMapDestroy(columns);
    columns = copy;
    return *this;
  }
  /// Releases the column map, then the rows.
  ~VarDataTable() { SIMapDestroy(columns); }

  /// Header cell 0 becomes the Ansi value of `name`. Set the name first.
  void SetName(const AString& name) { rows.SetElement(0, 0, VarData(name.c_str())); }
  /// The text of header cell 0 when it is an Ansi value, else "".
  AString GetName() const { return TextOf(rows.GetElement(0, 0)); }
  /// The column's index, the column being added (as the next header cell)
  /// when absent. All or nothing: -1, with the table unchanged, when memory
  /// runs out. Adding a column copies the header row (and the sequence of
  /// rows) once, so that it can be undone: its cost grows with the columns
  /// and rows the table already has.
  std::int32_t AddColumn(const AString& name) {
    const std::int32_t found = SIMapFind(columns, &name);
    if (found != -1) return found;
    return AppendColumn(name, -1, nullptr);
  }
  /// The column's index, or -1 when absent.
  std::int32_t ColumnIndex(const AString& name) const { return SIMapFind(columns, &name); }
  /// The column names in header order ("" for a header cell that is no Ansi
  /// value).
  std::vector<AString> ColumnNames() const {
    const VarData header = rows.GetElement(0);
    const std::uint32_t n = header.Size();
    std::vector<AString> names;
    if (n > 1) names.reserve(n - 1);
    for (std::uint32_t i = 1; i < n; ++i) names.push_back(TextOf(header.GetElement(i)));
    return names;
  }
  /// The number of data rows.
  std::uint32_t RowCount() const {
    const std::uint32_t n = rows.Size();
    return n == 0 ? 0 : n - 1;
  }
  /// AddColumn for the name, then SetCellAt at its index. All or nothing:
  /// when memory runs out the table is left as it was, without the column.
  /// A new column also copies the data row written (see AddColumn).
  void SetCell(std::int32_t row, const AString& column, VarData value) {
    const std::int32_t found = SIMapFind(columns, &column);
    if (found != -1) {
      SetCellAt(row, found, static_cast<VarData&&>(value));
    } else {
      AppendColumn(column, row, &value);
    }
  }
  /// The cell at (data row, column index) becomes `value`; rows and cells are
  /// appended as needed. A value equal to the cell already there changes
  /// nothing. Negative positions are ignored. When memory runs out the table
  /// is left as it was (VarData::SetElement).
  void SetCellAt(std::int32_t row, std::int32_t column, VarData value) {
    if (row < 0 || column < 0) return;
    rows.SetElement(RowElement(row), CellElement(column), static_cast<VarData&&>(value));
  }
  /// A copy of the cell, or Empty outside the table.
  VarData GetCell(std::int32_t row, std::int32_t column) const {
    if (row < 0 || column < 0) return VarData();
    return rows.GetElement(RowElement(row), CellElement(column));
  }
  /// The element of `rows` that holds data row `row` (not negative): the
  /// header row comes first.
  static constexpr std::uint32_t RowElement(std::int32_t row) {
    return static_cast<std::uint32_t>(row) + 1;
  }
  /// The element of a row that holds column `column` (not negative): the
  /// name cell comes first.
  static constexpr std::uint32_t CellElement(std::int32_t column) {
    return static_cast<std::uint32_t>(column) + 1;
  }

 private:
  // Adds the column `name` (absent from `columns`) as header cell n, the
  // header's size, and index n - 1, and stores *value at data row `row` of
  // it when `value` is given and `row` is not negative. The steps are made
  // on rows that a saved copy still shares, and the column map, which has
  // no removal, changes last: when any step fails the table gets its saved
  // rows back, and the map is as it was. -1 then, else the index.
  std::int32_t AppendColumn(const AString& name, std::int32_t row, const VarData* value) {
    const VarData saved = rows;
    const std::uint32_t n = rows.GetElement(0).Size();
    const std::int32_t index = static_cast<std::int32_t>(n) - 1;
    const VarData name_cell(name.c_str());
    // A name that could not be copied would be stored as the empty text.
    bool done = name_cell.Guts() != nullptr || name.c_str()[0] == '\0';
    if (done) {
      rows.SetElement(0, n, name_cell);
      done = rows.GetElement(0).Size() == n + 1;
    }
    if (done && value != nullptr && row >= 0 && index >= 0) {
      rows.SetElement(RowElement(row), CellElement(index), *value);
      done = Holds(rows.GetElement(RowElement(row), CellElement(index)), *value);
    }
    if (done) {
      const std::int32_t before = SIMapSize(columns);
      SIMapInsert(columns, &name, index);
      done = SIMapSize(columns) == before + 1;
    }
    if (!done) {
      rows = saved;
      return -1;
    }
    return index;
  }
  // Whether a cell holds what was stored into it: it compares equal, or both
  // are the same double (Compare finds no infinity or NaN equal to itself).
  static bool Holds(const VarData& cell, const VarData& value) {
    if (cell.Type() == VarDataType::Double && value.Type() == VarDataType::Double) {
      const double a = cell.ToDouble();
      const double b = value.ToDouble();
      return a == b || (a != a && b != b);
    }
    return cell.Compare(value) == 0;
  }
  // The text of a cell that is an Ansi value, else "".
  static AString TextOf(const VarData& cell) {
    const char* text = nullptr;
    if (cell.Type() != VarDataType::Ansi || !cell.GetText(&text)) return AString();
    return AString(text);
  }
};

static_assert(offsetof(VarDataTable, rows) == 0, "rows come first");
static_assert(offsetof(VarDataTable, columns) == sizeof(VarData), "columns follow rows");

/// One field of a registered format: its name and the type tag of its sample
/// in each sample row (Empty accepts any type).
struct FormatField {
  AString name;                      ///< the column name
  std::vector<VarDataType> samples;  ///< the sample's tag in each sample row
};

/// A registered format as the registry holds it.
struct FormatDescription {
  AString name;                     ///< the format's name
  bool emptyAllowed = false;        ///< whether a table without data rows passes
  std::uint32_t sampleRows = 0;     ///< the number of sample rows
  std::vector<FormatField> fields;  ///< the fields, in column order
};

QVD_EXTERN_C_BEGIN
/// The number of registered formats (behind RegisteredFormats).
QVD_API std::uint32_t QvdAbiFormatCount(void);
/// The registered format at `index` in the registry's order: its name, its
/// flag and a copy of its template (rows and column map), each written over
/// the existing object. False, with nothing written, past the last one.
QVD_API bool QvdAbiFormatAt(std::uint32_t index, AString* name, std::uint8_t* emptyAllowed,
                            VarDataTable* format);
QVD_EXTERN_C_END

/// Every registered format, in the registry's order (names ignoring case).
inline std::vector<FormatDescription> RegisteredFormats() {
  std::vector<FormatDescription> formats;
  const std::uint32_t count = QvdAbiFormatCount();
  formats.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    FormatDescription description;
    std::uint8_t emptyAllowed = 0;
    VarDataTable format;
    if (!QvdAbiFormatAt(i, &description.name, &emptyAllowed, &format)) break;
    description.emptyAllowed = emptyAllowed != 0;
    description.sampleRows = format.RowCount();
    for (const AString& field_name : format.ColumnNames()) {
      FormatField field;
      field.name = field_name;
      const std::int32_t column = format.ColumnIndex(field_name);
      for (std::uint32_t r = 0; r < description.sampleRows; ++r) {
        field.samples.push_back(format.GetCell(static_cast<std::int32_t>(r), column).Type());
      }
      description.fields.push_back(static_cast<FormatField&&>(field));
    }
    formats.push_back(static_cast<FormatDescription&&>(description));
  }
  return formats;
}

#endif  // QVDYNAMIC_TABLE_H
