// The internal tests link the library's static build, whose module-lifetime
// objects the host builds itself.
#include <gtest/gtest.h>

#include "runtime/module.h"

int main(int argc, char** argv) {
  qvd::ModuleLoad();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  qvd::ModuleUnload();
  return result;
}
