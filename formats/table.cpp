#include "qvdynamic/table.h"

namespace {

// The position of a data cell in `rows`: past the header row and name cell.
// Data rows and column indexes are counted from 0; negative ones have none.
bool CellPosition(std::int32_t row, std::int32_t column, std::uint32_t* r, std::uint32_t* c) {
  if (row < 0 || column < 0) return false;
  *r = static_cast<std::uint32_t>(row) + 1;
  *c = static_cast<std::uint32_t>(column) + 1;
  return true;
}

AString TextOf(const VarData& cell) {
  const char* text = nullptr;
  if (cell.Type() != VarDataType::Ansi || !cell.GetText(&text)) return AString();
  return AString(text);
}

}  // namespace

VarDataTable::VarDataTable() : columns(SIMapCreate()) {}

VarDataTable::VarDataTable(const VarDataTable& other)
    : rows(other.rows), columns(SIMapCopy(other.columns)) {}

VarDataTable& VarDataTable::operator=(const VarDataTable& other) {
  if (this == &other) return *this;
  rows = other.rows;
  SIMapHandle copy = SIMapCopy(other.columns);
  SIMapDestroy(columns);
  columns = copy;
  return *this;
}

VarDataTable::~VarDataTable() {
  SIMapDestroy(columns);
  // `rows` goes after the column map, as a member.
}

void VarDataTable::SetName(const AString& name) { rows.SetElement(0, 0, VarData(name.c_str())); }

AString VarDataTable::GetName() const { return TextOf(rows.GetElement(0, 0)); }

std::int32_t VarDataTable::AddColumn(const AString& name) {
  std::int32_t found = SIMapFind(columns, &name);
  if (found != -1) return found;
  const std::uint32_t n = rows.GetElement(0).Size();
  rows.SetElement(0, n, VarData(name.c_str()));
  // With the name in header cell 0, header cell n is column n - 1.
  const std::int32_t index = static_cast<std::int32_t>(n) - 1;
  SIMapInsert(columns, &name, index);
  return index;
}

std::int32_t VarDataTable::ColumnIndex(const AString& name) const {
  return SIMapFind(columns, &name);
}

std::vector<AString> VarDataTable::ColumnNames() const {
  const VarData header = rows.GetElement(0);
  const std::uint32_t n = header.Size();
  std::vector<AString> names;
  if (n > 1) names.reserve(n - 1);
  for (std::uint32_t i = 1; i < n; ++i) names.push_back(TextOf(header.GetElement(i)));
  return names;
}

std::uint32_t VarDataTable::RowCount() const {
  const std::uint32_t n = rows.Size();
  return n == 0 ? 0 : n - 1;
}

void VarDataTable::SetCell(std::int32_t row, const AString& column, VarData value) {
  SetCellAt(row, AddColumn(column), static_cast<VarData&&>(value));
}

void VarDataTable::SetCellAt(std::int32_t row, std::int32_t column, VarData value) {
  std::uint32_t r = 0;
  std::uint32_t c = 0;
  if (!CellPosition(row, column, &r, &c)) return;
  rows.SetElement(r, c, static_cast<VarData&&>(value));
}

VarData VarDataTable::GetCell(std::int32_t row, std::int32_t column) const {
  std::uint32_t r = 0;
  std::uint32_t c = 0;
  if (!CellPosition(row, column, &r, &c)) return VarData();
  return rows.GetElement(r, c);
}
