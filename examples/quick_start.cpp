// The quick start of the API reference's main page: values, a dictionary, a
// message table checked against its format, a display format. Built with the
// examples and run as a test, so that the page stays true.
#include <qvdynamic.h>

#include <cstdio>

int main() {
  // Values: scalars in the payload, texts in shared guts.
  VarData pages(250);                                 // Double 250.0
  VarData start(std::uint64_t{3218918400000000000});  // UInt64 (nanoseconds)
  VarData name("Plant1.Temp");                        // Ansi
  VarData copy(name);  // shares the guts: one more reference
  const char* text = nullptr;
  if (copy.GetText(&text)) std::printf("%s, %g\n", text, pages.ToDouble());

  // A dictionary: keys and values are VarData; string keys ignore letter case.
  VarData dictionary = VarData::NewDictionary();
  IVarDataDictionary* entries = nullptr;
  bool found = false;
  if (dictionary.Guts() != nullptr &&
      dictionary.Guts()->QueryInterface(IID_IVarDataDictionary,
                                        reinterpret_cast<void**>(&entries)) == S_OK) {
    entries->Set(VarData("MaxPages"), pages);
    found = entries->HasKey(VarData("maxpages"));  // true
    qvd_wchar* rendered = entries->ToText();       // {"MaxPages":250}
    qvd_free(rendered);                            // the caller frees it
    entries->Release();  // the reference that QueryInterface added
  }

  // A message table, checked against one of the built-in formats.
  VDTRegisterTessaryFormats();
  VarData traces("Plant1.Temp;Plant1.Flow");
  traces.ChangeType(VarDataType::Unicode);  // the format wants 16-bit text
  VarData destination("D:/Archives/Plant1");
  destination.ChangeType(VarDataType::Unicode);
  VarDataTable archive;
  archive.SetName(AString("Archive"));
  archive.SetCell(0, AString("Traces"), traces);
  archive.SetCell(0, AString("Destination"), destination);
  archive.SetCell(0, AString("StartTime"), start);
  archive.SetCell(0, AString("EndTime"), VarData(std::uint64_t{3218983200000000000}));
  archive.SetCell(0, AString("Destructive"), VarData(false));
  archive.SetCell(0, AString("MaxPages"), pages);
  char reason[VDT_REASON_SIZE];
  const bool fits = VDTExplainFormat("Archive", &archive, reason, sizeof reason) == 1;
  if (!fits) std::printf("%s\n", reason);  // not reached: the table fits its format

  // A display format: code 49 renders a day number as "mm/dd/yy hh:mm".
  char buffer[32];
  if (RenderDouble(44926.75, 49, buffer, sizeof buffer) >= 0) {
    std::printf("%s\n", buffer);  // 12/31/22 18:00
  }
  VDTUnregisterTessaryFormats();
  return found && fits ? 0 : 1;
}
