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
/// Every member is inline, over VarData, AString and the SIMap functions;
/// adding a column and the list of registered formats come from exported C
/// functions of the QvdAbi family.
///
/// Out of memory: the members that take or make an AString raise
/// std::bad_alloc as AString does, in the caller's own code; a cell or column
/// that cannot be stored is left as it was (VarData::SetElement,
/// QvdAbiTableAppendColumn); the library's functions behind them raise
/// nothing.
#ifndef QVDYNAMIC_TABLE_H
#define QVDYNAMIC_TABLE_H

#include "qvdynamic/cxx_only.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvdynamic/astring.h"
#include "qvdynamic/export.h"
#include "qvdynamic/formats.h"
#include "qvdynamic/simap.h"
#include "qvdynamic/vardata.h"

struct VarDataTable;

QVD_EXTERN_C_BEGIN
/// VarDataTable's adding of a column (behind AddColumn and SetCell):
/// `name`, which the column map lacks, becomes header cell n (n the header
/// row's size) and the column n - 1; with a non-null `value` and a `row` not
/// negative, *value is then stored at data row `row` of that column as
/// SetElement stores it. *value is taken over and left Empty. Returns the
/// index, or -1 with the table unchanged when memory runs out, when `table`
/// or `name` is null or when the name is already a column (a table without
/// its name cell gets the name as header cell 0, and -1: set the name
/// first). Where the rows, the header row and the data row written are the
/// library's own sequences, every allocation is made before anything
/// changes, and only what is shared is copied: the cost is that of the
/// stores and the map's insertion. Other rows (another module's sequences)
/// are changed through a saved copy that comes back on a failure, copying
/// the rows, the header row and the data row written once. Raises nothing.
QVD_API std::int32_t QvdAbiTableAppendColumn(VarDataTable* table, const AString* name,
                                             std::int32_t row, VarData* value);
QVD_EXTERN_C_END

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
  /// runs out. Adding a column to rows of the library's own sequences copies
  /// nothing that is not shared (QvdAbiTableAppendColumn).
  std::int32_t AddColumn(const AString& name) {
    const std::int32_t found = SIMapFind(columns, &name);
    if (found != -1) return found;
    return QvdAbiTableAppendColumn(this, &name, -1, nullptr);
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
  void SetCell(std::int32_t row, const AString& column, VarData value) {
    const std::int32_t found = SIMapFind(columns, &column);
    if (found != -1) {
      SetCellAt(row, found, static_cast<VarData&&>(value));
    } else {
      QvdAbiTableAppendColumn(this, &column, row, &value);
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
/// the existing object. False, with nothing written, past the last one and
/// when any of the three pointers is null.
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
