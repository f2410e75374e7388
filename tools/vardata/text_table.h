// Columns of text for the terminal: each column as wide as its widest cell,
// two spaces apart, right-aligned where asked, indented by two spaces. The
// last column is never padded, so lines carry no trailing blanks.
#ifndef VARDATA_TEXT_TABLE_H
#define VARDATA_TEXT_TABLE_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vardata {

class TextTable {
 public:
  // An empty header prints no header line.
  TextTable(std::vector<std::string> header, std::vector<bool> right_aligned)
      : header_(std::move(header)), right_(std::move(right_aligned)) {}

  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

  void Print() const {
    std::vector<std::size_t> widths(right_.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
      for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
        if (row[c].size() > widths[c]) widths[c] = row[c].size();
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
      const std::string pad(widths[c] - cell.size(), ' ');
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
    std::printf("%s\n", line.c_str());
  }

  std::vector<std::string> header_;
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace vardata

#endif  // VARDATA_TEXT_TABLE_H
