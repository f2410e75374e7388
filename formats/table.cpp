// Adding a column to a message table, all or nothing. On the library's own
// sequences every allocation is made first (copies of what is shared, room
// in the header row and in the data row written, the name cell, the map's
// entry) and then the stores that cannot fail, so that nothing is copied
// that copy-on-write would not copy anyway. Rows of another module's
// sequences take the general path: the steps are made on rows that a saved
// copy shares, and the saved rows come back when one fails.
#include <cstdint>
#include <limits>

#include "guts/vector_guts.h"
#include "qvdynamic/simap.h"
#include "qvdynamic/table.h"

namespace qvd {

namespace {

// The outcome of the prepared path when the table is not made of the
// library's own sequences there: the general path takes it.
constexpr std::int32_t kNotOwnSequences = -2;

// Whether values other than the one holder hold the sequence.
bool HeldElsewhere(const VectorGuts* sequence) { return sequence->Holders() > 1; }

// One sequence that the append writes: the one in place when nothing else
// holds it, else a copy (or a new data row) that takes its place once all
// is prepared. A copy that is not taken is released.
class Writable {
 public:
  Writable() = default;
  Writable(const Writable&) = delete;
  Writable& operator=(const Writable&) = delete;
  ~Writable() {
    if (fresh_) guts_->Release();
  }

  // `existing` itself when only its holder holds it, else a copy. False
  // when the copy cannot be made.
  bool Own(VectorGuts* existing) {
    if (!HeldElsewhere(existing)) {
      guts_ = existing;
      return true;
    }
    guts_ = static_cast<VectorGuts*>(existing->Clone());
    fresh_ = guts_ != nullptr;
    return fresh_;
  }
  // A new sequence without elements. False when it cannot be made.
  bool Make() {
    guts_ = VectorGuts::Create();
    fresh_ = guts_ != nullptr;
    return fresh_;
  }
  VectorGuts* operator->() const { return guts_; }
  // Whether this is a copy or a new sequence, to be stored in place of the
  // old one.
  bool Fresh() const { return fresh_; }
  // The copy or new sequence as a value, which takes over its reference.
  VarData Take() {
    fresh_ = false;
    return VarData::Adopt(VarDataType::Sequence, guts_);
  }

 private:
  VectorGuts* guts_ = nullptr;
  bool fresh_ = false;
};

// The append on the library's own sequences: the rows, the header row and
// the data row written (when there is one) are the library's sequences, and
// the header has its name cell. -1 when memory runs out, nothing changed;
// kNotOwnSequences, nothing done, for any other shape.
std::int32_t AppendPrepared(VarDataTable& table, const AString& name, std::int32_t row,
                            VarData* value) {
  VectorGuts* rows = OwnSequence(table.rows);
  if (rows == nullptr || rows->Count() == 0) return kNotOwnSequences;
  VectorGuts* header = OwnSequence(rows->Items()[0]);
  if (header == nullptr) return kNotOwnSequences;
  // Header cell n is the new column's name, and n - 1 its index.
  const std::uint32_t n = header->Count();
  if (n == 0 || n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return kNotOwnSequences;
  }
  const std::int32_t index = static_cast<std::int32_t>(n - 1);

  // The data cell, stored unless it already compares equal to the value
  // (as SetElement leaves such a cell); a data row that is absent or Empty
  // becomes a new one.
  const std::uint32_t line_element = row >= 0 ? VarDataTable::RowElement(row) : 0;
  bool store = value != nullptr && row >= 0;
  VectorGuts* line = nullptr;
  if (store) {
    const VarData* line_value =
        line_element < rows->Count() ? &rows->Items()[line_element] : nullptr;
    if (line_value != nullptr && line_value->Type() != VarDataType::Empty) {
      line = OwnSequence(*line_value);
      if (line == nullptr) return kNotOwnSequences;
    }
    const VarData empty;
    const VarData& cell = line != nullptr && n < line->Count() ? line->Items()[n] : empty;
    store = cell.Compare(*value) != 0;
  }

  // Everything that allocates, with nothing of the table changed yet but
  // the room reserved in sequences that only the table holds.
  Writable own_rows;
  if (!own_rows.Own(rows)) return -1;
  // A copy of the rows shares the header row and the data rows, which are
  // then copied too.
  Writable own_header;
  if (!own_header.Own(header) || !own_header->Reserve(n + 1)) return -1;
  Writable own_line;
  if (store) {
    if (!(line != nullptr ? own_line.Own(line) : own_line.Make())) return -1;
    if (!own_line->Reserve(n + 1)) return -1;
    if (line_element >= own_rows->Count() && !own_rows->Reserve(line_element + 1)) return -1;
  }
  VarData name_cell(name.c_str());
  // A name that could not be copied would be stored as the empty text.
  if (name_cell.Guts() == nullptr && name.c_str()[0] != '\0') return -1;
  // The map, which has no removal, changes last of the steps that can fail.
  const std::int32_t before = SIMapSize(table.columns);
  SIMapInsert(table.columns, &name, index);
  if (SIMapSize(table.columns) != before + 1) return -1;

  // The stores, each into room already made.
  own_header->StoreAt(n, static_cast<VarData&&>(name_cell));
  if (own_header.Fresh()) own_rows->StoreAt(0, own_header.Take());
  if (store) {
    own_line->StoreAt(n, static_cast<VarData&&>(*value));
    if (own_line.Fresh()) own_rows->StoreAt(line_element, own_line.Take());
  }
  if (own_rows.Fresh()) table.rows = own_rows.Take();
  return index;
}

// Whether a cell holds what was stored into it: it compares equal, or both
// are the same double (Compare finds no infinity or NaN equal to itself).
bool Holds(const VarData& cell, const VarData& value) {
  if (cell.Type() == VarDataType::Double && value.Type() == VarDataType::Double) {
    const double a = cell.ToDouble();
    const double b = value.ToDouble();
    return a == b || (a != a && b != b);
  }
  return cell.Compare(value) == 0;
}

// The append for any rows: the steps are made on rows that a saved copy
// shares, so that each one writes copies, and the saved rows come back when
// one fails. -1 then, else the index.
std::int32_t AppendWithSavedRows(VarDataTable& table, const AString& name, std::int32_t row,
                                 const VarData* value) {
  const VarData saved = table.rows;
  bool done = false;
  std::int32_t index = -1;
  try {
    const std::uint32_t n = table.rows.GetElement(0).Size();
    // No index of a further column fits.
    if (n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    // A header without cells gives -1, and the name becomes its cell 0.
    index = static_cast<std::int32_t>(n) - 1;
    const VarData name_cell(name.c_str());
    done = name_cell.Guts() != nullptr || name.c_str()[0] == '\0';
    if (done) {
      table.rows.SetElement(0, n, name_cell);
      done = table.rows.GetElement(0).Size() == n + 1;
    }
    if (done && value != nullptr && row >= 0 && index >= 0) {
      const std::uint32_t line = VarDataTable::RowElement(row);
      const std::uint32_t cell = VarDataTable::CellElement(index);
      table.rows.SetElement(line, cell, *value);
      done = Holds(table.rows.GetElement(line, cell), *value);
    }
    if (done) {
      const std::int32_t before = SIMapSize(table.columns);
      SIMapInsert(table.columns, &name, index);
      done = SIMapSize(table.columns) == before + 1;
    }
  } catch (...) {
    // Another module's sequence raised: the table gets its saved rows back.
    done = false;
  }
  if (!done) {
    table.rows = saved;
    return -1;
  }
  return index;
}

}  // namespace

}  // namespace qvd

QVD_EXTERN_C_BEGIN

std::int32_t QvdAbiTableAppendColumn(VarDataTable* table, const AString* name, std::int32_t row,
                                     VarData* value) {
  if (table == nullptr || name == nullptr) {
    if (value != nullptr) value->Clear();
    return -1;
  }
  std::int32_t index = qvd::AppendPrepared(*table, *name, row, value);
  if (index == qvd::kNotOwnSequences) index = qvd::AppendWithSavedRows(*table, *name, row, value);
  if (value != nullptr) value->Clear();
  return index;
}

QVD_EXTERN_C_END
