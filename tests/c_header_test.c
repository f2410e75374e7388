/* The C-linkage headers compile as C and link against the library. */
#include "qvdynamic/export.h"
#include "qvdynamic/formats.h"
#include "qvdynamic/layout.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/simap.h"
#include "qvdynamic/text.h"
#include "qvdynamic/threads.h"
#include "qvdynamic/version.h"

/* Returns 0 only when every check passes; statuses 2 to 7 each belong to one check, while 1 is
   shared by several. */
int main(void) {
  void* block = qvd_malloc(16);
  if (block == 0) return 1;
  qvd_free(block);
  qvd_free(0);
  DoLogObjectCreate(block, 1);
  DoLogObjectDestroy();

  SIMapHandle map = SIMapCreate();
  if (SIMapSize(map) != 0 || SIMapFind(map, 0) != -1) return 1;
  SIMapDestroy(map);

  char reason[VDT_REASON_SIZE];
  if (VDTCheckFormat("Archive", 0) != 0) return 1;
  if (VDTExplainFormat("Archive", 0, reason, sizeof reason) != 0 || reason[0] == 0) return 1;
  VDTRegisterTessaryFormats();
  VDTUnregisterTessaryFormats();
  {
    char text[32];
    /* Six significant digits turn 1234567.0 into "1.23457E+6": ten characters, so the last digit
       sits at index 9 and the terminator at index 10. */
    if (RenderDouble(1234567.0, 0, text, sizeof text) != 10) return 2;
    if (text[9] != '6' || text[10] != 0) return 3;
    if (DisplayFormatName(QVD_DISPLAY_FORMAT_COUNT - 1)[0] != 'h') return 4;
  }
  QvdThreadHandle self = OpenCurrentThreadHandle();
  if (self == 0) return 1;
  ThreadStartup();
  ThreadCleanup();
  RegisterThreadHandle(self); /* closed: ignored, the handle stays ours */
  /* The handle is not in the table and the id is the caller's own, so this neither waits nor
     closes; the close below is the only one. */
  UnregisterThreadHandle(self, CurrentThreadId());
  CloseThreadHandle(self);

  if (QvdCheckLayout(0) != QVD_LAYOUT_FIGURES) return 5;
  if (QvdVersion() != QVDYNAMIC_VERSION || QvdVersionString()[0] == 0) return 6;
  if (QvdAtomicCounts() != 0 && QvdAtomicCounts() != 1) return 7;
  return 0;
}
