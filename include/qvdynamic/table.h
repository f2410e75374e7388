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
  QVD_API VarDataTable();
  /// A copy that shares the other's rows and column map until either is
  /// written.
  QVD_API VarDataTable(const VarDataTable& other);
  /// Becomes such a copy of `other`.
  QVD_API VarDataTable& operator=(const VarDataTable& other);
  /// Releases the rows and the column map.
  QVD_API ~VarDataTable();

  /// Header cell 0 becomes the Ansi value of `name`. Set the name first.
  QVD_API void SetName(const AString& name);
  /// The text of header cell 0 when it is an Ansi value, else "".
  QVD_API AString GetName() const;
  /// The column's index, the column being added (as the next header cell)
  /// when absent.
  QVD_API std::int32_t AddColumn(const AString& name);
  /// The column's index, or -1 when absent.
  QVD_API std::int32_t ColumnIndex(const AString& name) const;
  /// The column names in header order ("" for a header cell that is no Ansi
  /// value).
  QVD_API std::vector<AString> ColumnNames() const;
  /// The number of data rows.
  QVD_API std::uint32_t RowCount() const;
  /// AddColumn for the name, then SetCellAt at its index.
  QVD_API void SetCell(std::int32_t row, const AString& column, VarData value);
  /// The cell at (data row, column index) becomes `value`; rows and cells are
  /// appended as needed. A value equal to the cell already there changes
  /// nothing. Negative positions are ignored.
  QVD_API void SetCellAt(std::int32_t row, std::int32_t column, VarData value);
  /// A copy of the cell, or Empty outside the table.
  QVD_API VarData GetCell(std::int32_t row, std::int32_t column) const;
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

/// Every registered format, in the registry's order (names ignoring case).
QVD_API std::vector<FormatDescription> RegisteredFormats();

#endif  // QVDYNAMIC_TABLE_H
