// Loading and unloading the shared library writes nothing to the debug
// channel (standard error) while the trace switch is off, and its
// module-lifetime objects work in between.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "qvdynamic.h"

int main() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 2;
  int saved_stderr = dup(2);
  dup2(pipe_fds[1], 2);

  void* library = dlopen(QVD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  bool worked = false;
  if (library != nullptr) {
    using NewAnsi = IVarDataAnsi* (*)(const char*);
    auto new_ansi = reinterpret_cast<NewAnsi>(dlsym(library, "NewAnsiGuts"));
    if (new_ansi != nullptr) {
      IVarDataAnsi* guts = new_ansi("loaded");
      worked = guts != nullptr && guts->AddRef() == 2 && guts->Release() == 1 &&
               guts->Release() == 0;
    }
    dlclose(library);
  }

  dup2(saved_stderr, 2);
  close(pipe_fds[1]);
  char buffer[256];
  ssize_t written = read(pipe_fds[0], buffer, sizeof buffer);
  if (library == nullptr) {
    std::fprintf(stderr, "dlopen failed: %s\n", dlerror());
    return 1;
  }
  if (!worked) {
    std::fprintf(stderr, "the loaded library did not work\n");
    return 1;
  }
  if (written > 0) {
    std::fprintf(stderr, "load and unload wrote %zd bytes: %.*s\n", written,
                 static_cast<int>(written), buffer);
    return 1;
  }
  std::printf("load and unload were silent\n");
  return 0;
}
