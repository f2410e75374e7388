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
//   {"UInt64": 0}    (an integer from 0 to 18446744073709551615; written as a
//                    string of digits above 2^53, {"UInt64": "9007199254740993"},
//                    and read in either form)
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

#include <cstdint>
#include <cstdio>
#include <functional>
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

// The tables of a file ("-" is standard input), each handed to `take` as
// soon as it is read; once `take` returns, the table, its tree and its text
// are dropped, so that memory holds one table of the file at a time.
// `progress` (may be empty) receives the count of bytes read, every 64 KiB.
// Raises UnusableInput as ReadJsonFile and ReadTables do, at the first
// problem in the order of the text; the tables before it were handed on.
void ReadTableFile(const std::string& path, std::uint64_t max_size,
                   const std::function<void(NamedTable&&)>& take,
                   const std::function<void(std::uint64_t)>& progress = {});

// ReadTableFile's reading of an open stream, named `source` in messages.
void ReadTableStream(std::FILE* file, const std::string& source, std::uint64_t max_size,
                     const std::function<void(NamedTable&&)>& take,
                     const std::function<void(std::uint64_t)>& progress = {});

// One cell of a document.
VarData ReadCell(const JsonDocument& document, const JsonNode& node);

// A table in the JSON form that ReadTables reads, cells in their typed form.
Json TableJson(const VarDataTable& table);

// A JSON value as Json::dump(2) writes it, each line after the first
// indented by `indent` spaces more (as a value nested in a document that is
// dumped whole).
std::string DumpIndented(const Json& json, std::size_t indent);

// The same as TableJson(table).dump(2) writes it, each line after the first
// indented by `indent` spaces more, handed to `write` a row at a time, so
// that no tree of the whole table is made.
void WriteTableJson(const VarDataTable& table, std::size_t indent,
                    const std::function<void(const std::string&)>& write);

}  // namespace vardata

#endif  // VARDATA_TABLE_JSON_H
