// The JSON form of message tables and their cells.
//
// A table is an object {"name": "Archive", "rows": [row, ...]}; each row is
// an object from column name to cell, and the columns take their indexes in
// the order in which they are first written. A file holds one table or an
// array of tables. A cell is written in its typed form, an object with one
// key that names the tag:
//
//   {"Empty": null}  {"Void": null}  {"Reserved8": null}  {"Reserved11": null}
//   {"Bool": false}  {"Double": 2.5}  {"Double": "NaN"}  (also "Infinity", "-Infinity")
//   {"UInt64": 0}    (an integer from 0 to 18446744073709551615)
//   {"Ansi": "x"}  {"Unicode": "x"}  (null or "" is the value without text)
//   {"Sequence": [cell, ...]}
//   {"Dictionary": [[key, value], ...]}  or  {"Dictionary": {"key": value, ...}}
//   {"Raw": "00ff10"}  (the bytes in hexadecimal)
//   {"Cell": {"first": 1, "second": 2, "value": cell}}
//   {"Tag": 4660}  (any 16-bit tag, with a zero payload)
//
// or in the plain JSON shorthand where it is unambiguous: a string is a
// Unicode cell, a number a Double, true and false a Bool, null Empty and an
// array a Sequence. Texts hold no NUL character: 8-bit and 16-bit values end
// at one.
#ifndef VARDATA_TABLE_JSON_H
#define VARDATA_TABLE_JSON_H

#include <string>
#include <vector>

#include "common.h"
#include "json_input.h"
#include "qvdynamic.h"

namespace vardata {

// A table read from a document, with the place it came from for messages
// ("tables.json[2]" for the third table of an array, else "tables.json").
struct NamedTable {
  std::string label;
  VarDataTable table;
};

// The tables of a document; raises UnusableInput, naming the place, for
// anything that is no table or no cell.
std::vector<NamedTable> ReadTables(const JsonDocument& document);

// One cell of a document.
VarData ReadCell(const JsonDocument& document, const JsonNode& node);

// A table in the JSON form that ReadTables reads, cells in their typed form.
Json TableJson(const VarDataTable& table);

}  // namespace vardata

#endif  // VARDATA_TABLE_JSON_H
