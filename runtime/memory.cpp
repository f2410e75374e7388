// The exported heap entry points and the two no-op entries.
#include "qvdynamic/memory.h"

#include "runtime/alloc.h"

QVD_EXTERN_C_BEGIN

void* qvd_malloc(uint32_t size) { return qvd::Allocate(size); }

void qvd_free(void* block) { qvd::Deallocate(block); }

// Two names of one empty entry: C linkage and the caller-cleans calling
// convention let any caller pass any arguments.
void DoLogObjectCreate(...) {}
void DoLogObjectDestroy(...) {}

QVD_EXTERN_C_END
