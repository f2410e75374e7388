// Columns of text for the terminal: each column as wide as its widest cell,
// two spaces apart, right-aligned where asked, indented by two spaces. The
// last column is never padded, so lines carry no trailing blanks. Widths
// count characters (UTF-8 code points), not bytes.
#ifndef VARDATA_TEXT_TABLE_H
#define VARDATA_TEXT_TABLE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common.h"

namespace vardata {

// The characters (code points) of UTF-8 text: its bytes that are no
// continuation byte.
inline std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

class TextTable {
 public:
  // An empty header prints no header line.
  TextTable(std::vector<std::string> header, std::vector<bool> right_aligned)
      : header_(std::move(header)), right_(std::move(right_aligned)) {}

  // The cells are shown as Printable makes them.
  void Add(std::vector<std::string> row) {
    for (std::string& cell : row) cell = Printable(cell);
    rows_.push_back(std::move(row));
  }

  void Print() const {
    std::vector<std::size_t> widths(right_.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
      for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
        const std::size_t width = CharacterCount(row[c]);
        if (width > widths[c]) widths[c] = width;
      }
    };
    if (!header_.empty()) measure(header_);
    for (const auto& row : rows_) measure(row);
    if (!header_.empty()) PrintRow(header_, widths);
    for (const auto& row : rows_) PrintRow(row, widths);
  }

 private:
  void PrintRow(const std::vector<std::string>& row, const std::vector<std::size_t>& widths) const {
    std::string line = "  ";
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      const std::string& cell = row[c];
      const std::string pad(widths[c] - CharacterCount(cell), ' ');
      const bool last = c + 1 == row.size();
      if (right_[c]) {
        line += pad + cell;
      } else {
        line += cell;
        if (!last) line += pad;
      }
      if (!last) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line.push_back('\n');
    WriteOutput(line);
  }

  std::vector<std::string> header_;
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace vardata

#endif  // VARDATA_TEXT_TABLE_H
