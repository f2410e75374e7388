// Builds against the installed headers and library only.
#include <qvdynamic.h>

#include <cstdio>
#include <cstring>

int main() {
  VarData name("Archive");
  VarData copy(name);
  const char* text = nullptr;
  if (!copy.GetText(&text) || std::strcmp(text, "Archive") != 0) return 1;
  if (name.Compare(VarData("ARCHIVE")) != 0) return 1;
  void* block = qvd_malloc(8);
  qvd_free(block);
  std::printf("consumer ok: %s\n", text);
  return 0;
}
