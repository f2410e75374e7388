// Builds against the installed headers and library only, and proves that it
// lays out the library's types as the library does.
#include <qvdynamic.h>
#include <qvdynamic_conformance.h>

#include <cstdio>
#include <cstring>

int main() {
  if (std::uint32_t mismatches = QvdCheckModuleLayout()) {
    std::printf("consumer: layout differs from the library's (0x%x)\n",
                static_cast<unsigned>(mismatches));
    return 1;
  }
  VarData name("Archive");
  VarData copy(name);
  const char* text = nullptr;
  if (!copy.GetText(&text) || std::strcmp(text, "Archive") != 0) return 1;
  if (name.Compare(VarData("ARCHIVE")) != 0) return 1;
  if (QvdVersion() != QVDYNAMIC_VERSION) {
    std::printf("consumer: headers %s, library %s\n", QVDYNAMIC_VERSION_STRING, QvdVersionString());
    return 1;
  }
  void* block = qvd_malloc(8);
  qvd_free(block);
  std::printf("consumer ok (layout agrees, library %s): %s\n", QvdVersionString(), text);
  return 0;
}
