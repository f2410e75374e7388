// The census of thread handles that test builds keep (see
// CountThreadHandlesForTests in runtime/platform.h): both platform files
// report every handle they open and close. In other builds the calls do
// nothing.
#ifndef QVDYNAMIC_RUNTIME_HANDLE_CENSUS_H
#define QVDYNAMIC_RUNTIME_HANDLE_CENSUS_H

namespace qvd::platform {

#if defined(QVD_TEST_HOOKS)
void CountHandleOpened(void* handle);
// Whether `handle` is open; counts the close either way (as stray when not).
bool CountHandleClosed(void* handle);
// Whether `handle` is open; counts a stray wait when not.
bool CountHandleWaited(void* handle);
#else
inline void CountHandleOpened(void*) {}
inline bool CountHandleClosed(void*) { return true; }
inline bool CountHandleWaited(void*) { return true; }
#endif

}  // namespace qvd::platform

#endif  // QVDYNAMIC_RUNTIME_HANDLE_CENSUS_H
