// What both MSVC-ABI test modules need and link no runtime for: kernel32's
// entries of their output, the C runtime's byte functions and floating-point
// marker, writing to standard output, and the checks with their summary.
// Each module includes it from its one source file, after qvdynamic.h.
#ifndef QVD_MSVC_MODULE_SUPPORT_H
#define QVD_MSVC_MODULE_SUPPORT_H

#include "qvdynamic.h"

extern "C" {
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                             unsigned long* written, void* overlapped);

// Floating-point code links against this marker of the C runtime.
int _fltused = 0;

void* memcpy(void* to, const void* from, size_t n) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  for (size_t i = 0; i < n; ++i) t[i] = f[i];
  return to;
}
void* memset(void* to, int byte, size_t n) {
  auto* t = static_cast<unsigned char*>(to);
  for (size_t i = 0; i < n; ++i) t[i] = static_cast<unsigned char>(byte);
  return to;
}
int memcmp(const void* a, const void* b, size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  }
  return 0;
}
size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}
}  // extern "C"

namespace {

void Write(const char* text) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text,
            static_cast<unsigned long>(strlen(text)), &written, nullptr);
}

void WriteNumber(long number) {
  char digits[16];
  int n = 0;
  unsigned long rest = number < 0 ? 0ul - static_cast<unsigned long>(number)
                                  : static_cast<unsigned long>(number);
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (number < 0) Write("-");
  char text[2] = {0, 0};
  while (n > 0) {
    text[0] = digits[--n];
    Write(text);
  }
}

// ---- Checks ------------------------------------------------------------------

long g_checks = 0;
long g_failures = 0;

// Counts a check, and prints "FAIL file:line: what" when it failed.
void Check(bool ok, const char* file, int line, const char* what) {
  ++g_checks;
  if (ok) return;
  ++g_failures;
  Write("FAIL ");
  Write(file);
  Write(":");
  WriteNumber(line);
  Write(": ");
  Write(what);
  Write("\n");
}

#define CHECK(condition) Check((condition), __FILE_NAME__, __LINE__, #condition)

// Prints "<module>: all N checks passed" or how many failed, and ends the
// process with the number of failed checks.
[[noreturn]] void Finish(const char* module) {
  Write(module);
  if (g_failures == 0) {
    Write(": all ");
    WriteNumber(g_checks);
    Write(" checks passed\n");
  } else {
    Write(": ");
    WriteNumber(g_failures);
    Write(" of ");
    WriteNumber(g_checks);
    Write(" checks failed\n");
  }
  ExitProcess(static_cast<unsigned int>(g_failures));
  for (;;) {
  }
}

inline bool SameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

inline bool SameText(const qvd_wchar* a, const qvd_wchar* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

#endif  // QVD_MSVC_MODULE_SUPPORT_H
