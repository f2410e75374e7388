// Message tables against the built-in formats: VDTCheckFormat and
// VDTExplainFormat give the same verdict, and the verdict is the one a model
// of the format's fields and samples (RegisteredFormats) gives; a reason is
// NUL-terminated within its buffer and empty exactly when the table passes.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "qvdynamic.h"

namespace {

const qvd_wchar kWideText[] = {'x', 0};

const std::vector<FormatDescription>& Formats() {
  static const std::vector<FormatDescription> formats = [] {
    VDTRegisterTessaryFormats();
    return RegisteredFormats();
  }();
  return formats;
}

std::string Lower(const char* text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return s;
}

// The name with the case of some letters flipped, as the input says.
std::string Recased(const char* text, fuzz::Input& input) {
  std::string s(text);
  const std::uint8_t mask = input.Byte();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((mask >> (i % 8) & 1) == 0) continue;
    char& c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return s;
}

VarData CellOfTag(std::uint8_t kind) {
  switch (kind % 8) {
    case 0: return VarData();
    case 1: return VarData(true);
    case 2: return VarData(2.5);
    case 3: return VarData(std::uint64_t{7});
    case 4: return VarData("text");
    case 5: return VarData(kWideText);
    case 6: {
      VarData sequence;
      sequence.SetElement(0, VarData(1.0));
      return sequence;
    }
    default: return VarData::NewDictionary();
  }
}

// A table and, beside it, what the model knows of it: its name, and for
// each column (by lower-cased name) its index and the tag of each row.
struct ModelTable {
  std::string name;
  std::map<std::string, std::int32_t> columns;
  std::map<std::pair<std::int32_t, std::int32_t>, VarDataType> cells;
  std::int32_t rows = 0;
};

VarDataType ModelCell(const ModelTable& m, std::int32_t row, std::int32_t column) {
  const auto found = m.cells.find({row, column});
  return found == m.cells.end() ? VarDataType::Empty : found->second;
}

bool ModelVerdict(const ModelTable& m, const std::string& asked) {
  if (Lower(m.name.c_str()) != Lower(asked.c_str()) || m.name.size() != asked.size()) return false;
  const FormatDescription* format = nullptr;
  for (const FormatDescription& f : Formats()) {
    if (Lower(f.name.c_str()) == Lower(asked.c_str())) format = &f;
  }
  if (format == nullptr) return false;
  if (format->emptyAllowed && m.rows == 0) return true;
  for (const FormatField& field : format->fields) {
    const auto column = m.columns.find(Lower(field.name.c_str()));
    if (column == m.columns.end()) return false;
    for (std::uint32_t r = 0; r < format->sampleRows; ++r) {
      const VarDataType wanted = field.samples[r];
      if (wanted == VarDataType::Empty) continue;
      if (ModelCell(m, static_cast<std::int32_t>(r), column->second) != wanted) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::vector<FormatDescription>& formats = Formats();
  const long live_before = qvd::LiveGutsCount();
  {
    // The table starts as a correct table of one format, or as none, and
    // the program then breaks or mends it.
    const FormatDescription& format = formats[input.Below(static_cast<std::uint32_t>(formats.size()))];
    VarDataTable table;
    ModelTable model;
    model.name = (input.Byte() & 3) == 0 ? input.Text(10) : Recased(format.name.c_str(), input);
    model.name = model.name.c_str();  // AString takes the text up to a NUL
    table.SetName(AString(model.name.c_str()));
    auto set_cell = [&](std::int32_t row, const std::string& column, const VarData& value) {
      table.SetCell(row, AString(column.c_str()), value);
      const std::string key = Lower(column.c_str());
      auto found = model.columns.find(key);
      if (found == model.columns.end()) {
        found = model.columns.emplace(key, static_cast<std::int32_t>(model.columns.size())).first;
      }
      // A value equal to the cell changes nothing; Empty leaves Empty.
      if (value.Type() != VarDataType::Empty) model.cells[{row, found->second}] = value.Type();
      else if (ModelCell(model, row, found->second) != VarDataType::Empty) {
        model.cells[{row, found->second}] = VarDataType::Empty;
      }
      if (value.Type() != VarDataType::Empty && row + 1 > model.rows) model.rows = row + 1;
    };
    if ((input.Byte() & 1) == 0) {
      for (std::uint32_t r = 0; r < format.sampleRows; ++r) {
        for (const FormatField& field : format.fields) {
          const VarDataType wanted = field.samples[r];
          VarData cell;
          switch (wanted) {
            case VarDataType::Bool: cell = VarData(false); break;
            case VarDataType::Double: cell = VarData(1.0); break;
            case VarDataType::UInt64: cell = VarData(std::uint64_t{1}); break;
            case VarDataType::Ansi: cell = VarData("a"); break;
            case VarDataType::Unicode: cell = VarData(kWideText); break;
            default: cell = CellOfTag(input.Byte()); break;
          }
          set_cell(static_cast<std::int32_t>(r), field.name.c_str(), cell);
        }
      }
    }
    for (int step = 0; step < 40 && !input.Empty(); ++step) {
      const std::int32_t row = static_cast<std::int32_t>(input.Below(3));
      std::string column;
      if ((input.Byte() & 3) != 0 && !format.fields.empty()) {
        const FormatField& field =
            format.fields[input.Below(static_cast<std::uint32_t>(format.fields.size()))];
        column = Recased(field.name.c_str(), input);
      } else {
        column = input.Text(6).c_str();
      }
      set_cell(row, column, CellOfTag(input.Byte()));
    }
    FUZZ_CHECK(table.RowCount() == static_cast<std::uint32_t>(model.rows));

    const std::string asked = (input.Byte() & 7) == 0 ? input.Text(10).c_str()
                                                      : Recased(format.name.c_str(), input);
    const std::uint8_t verdict = VDTCheckFormat(asked.c_str(), &table);
    FUZZ_CHECK(verdict == (ModelVerdict(model, asked) ? 1 : 0));
    const std::uint32_t reason_size = input.Byte() % (VDT_REASON_SIZE + 8);
    std::unique_ptr<char[]> reason(new char[reason_size + 1]);
    std::memset(reason.get(), 'x', reason_size + 1);
    FUZZ_CHECK(VDTExplainFormat(asked.c_str(), &table, reason.get(), reason_size) == verdict);
    FUZZ_CHECK(reason[reason_size] == 'x');
    if (reason_size != 0) {
      FUZZ_CHECK(std::memchr(reason.get(), '\0', reason_size) != nullptr);
      // A buffer of 1 byte has room for the NUL alone.
      if (verdict == 1 || reason_size == 1) FUZZ_CHECK(reason[0] == '\0');
      else FUZZ_CHECK(reason[0] != '\0');
    }
    FUZZ_CHECK(VDTExplainFormat(asked.c_str(), &table, nullptr, 0) == verdict);
  }
  FUZZ_CHECK(qvd::LiveGutsCount() == live_before);
  return 0;
}
