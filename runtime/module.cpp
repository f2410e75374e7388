#include "runtime/module.h"

#include <new>

namespace qvd {

Module* g_module = nullptr;

namespace {
alignas(Module) unsigned char g_moduleStorage[sizeof(Module)];
}

void ModuleLoad() {
  if (g_module != nullptr) return;
  g_module = new (g_moduleStorage) Module;
}

void ModuleUnload() {
  if (g_module == nullptr) return;
  Module* module = g_module;
  module->~Module();
  g_module = nullptr;
}

}  // namespace qvd
