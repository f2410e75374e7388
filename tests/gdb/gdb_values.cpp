// The program that the gdb printer test stops in: one value of each kind, a
// nested sequence, a table and guts reached through their interfaces.
#include <cstdint>

#include "qvdynamic.h"
#include "test_support.h"

// The test's breakpoint: the values below are all alive when it is reached.
extern "C" __attribute__((noinline)) void StopHere() { asm volatile(""); }

int main() {
  VarData empty;
  VarData flag(true);
  VarData number(3.5);
  VarData count(std::uint64_t{1234567890123});
  VarData name("Plant1.Temp");
  VarData name_copy(name);  // the guts now have two references
  VarData no_text("");      // Ansi with a null guts pointer
  VarData wide(QW("K\u00fchler \"A\""));
  VarData unknown = VarData::Adopt(static_cast<VarDataType>(0x0042), nullptr);

  VarData sequence;
  sequence.SetElement(0, VarData(1.5));
  sequence.SetElement(1, VarData("a"));
  VarData inner;
  inner.SetElement(0, VarData(std::uint64_t{2}));
  sequence.SetElement(2, inner);

  VarData dictionary = VarData::NewDictionary();
  if (auto* d = static_cast<IVarDataDictionary*>(dictionary.Guts())) {
    d->Set(VarData("key"), VarData(1.0));
    d->Set(VarData(2.0), VarData(false));
  }

  std::uint8_t bytes[20];
  for (std::uint8_t i = 0; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  VarData raw = VarData::Adopt(VarDataType::Raw, NewRawGuts(bytes, sizeof bytes));
  VarData short_raw = VarData::Adopt(VarDataType::Raw, NewRawGuts(bytes, 3));
  VarData cell = VarData::Adopt(VarDataType::Cell, NewCellGuts(7, 9, VarData(2.5)));

  AString label("Archive");
  VarDataTable table;
  table.SetName("Archive");
  table.SetCell(0, "Traces", VarData(QW("T1")));
  table.SetCell(0, "MaxPages", VarData(10.0));
  table.SetCell(1, "Traces", VarData(QW("T2")));

  IVarDataAnsi* ansi_guts = NewAnsiGuts("direct");
  [[maybe_unused]] IVarDataGuts* sequence_guts = sequence.Guts();

  StopHere();

  ansi_guts->Release();
  return 0;
}
