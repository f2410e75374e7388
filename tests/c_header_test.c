/* The C-linkage headers compile as C and link against the library. */
#include "qvdynamic/export.h"
#include "qvdynamic/memory.h"

int main(void) {
  void* block = qvd_malloc(16);
  if (block == 0) return 1;
  qvd_free(block);
  qvd_free(0);
  DoLogObjectCreate(block, 1);
  DoLogObjectDestroy();
  return 0;
}
