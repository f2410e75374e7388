/* The C-linkage headers compile as C and link against the library. */
#include "qvdynamic/export.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/text.h"

int main(void) {
  void* block = qvd_malloc(16);
  if (block == 0) return 1;
  qvd_free(block);
  qvd_free(0);
  DoLogObjectCreate(block, 1);
  DoLogObjectDestroy();
  {
    char text[32];
    if (RenderDouble(1234567.0, 0, text, sizeof text) != 10) return 2;
    if (text[9] != '6' || text[10] != 0) return 3;
    if (DisplayFormatName(QVD_DISPLAY_FORMAT_COUNT - 1)[0] != 'h') return 4;
  }
  return 0;
}
