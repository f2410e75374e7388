/* The C-linkage headers compile as C and link against the library. */
#include "qvdynamic/export.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/threads.h"

int main(void) {
  void* block = qvd_malloc(16);
  if (block == 0) return 1;
  qvd_free(block);
  qvd_free(0);
  DoLogObjectCreate(block, 1);
  DoLogObjectDestroy();

  QvdThreadHandle self = OpenCurrentThreadHandle();
  if (self == 0) return 1;
  ThreadStartup();
  ThreadCleanup();
  RegisterThreadHandle(self); /* closed: ignored, the handle stays ours */
  UnregisterThreadHandle(self, CurrentThreadId());
  CloseThreadHandle(self);
  return 0;
}
