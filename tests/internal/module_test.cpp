#include "runtime/module.h"

#include <gtest/gtest.h>

#include "qvdynamic.h"

namespace {

TEST(ModuleTest, LoadIsIdempotentAndUnloadRebuilds) {
  qvd::Module* loaded = qvd::g_module;
  ASSERT_NE(loaded, nullptr) << "the host loaded the module";
  qvd::ModuleLoad();
  EXPECT_EQ(qvd::g_module, loaded) << "a second load changes nothing";

  qvd::ModuleUnload();
  EXPECT_EQ(qvd::g_module, nullptr);
  qvd::ModuleUnload();  // harmless when nothing is loaded
  qvd::ModuleLoad();
  ASSERT_NE(qvd::g_module, nullptr);

  // The rebuilt guts lock serves reference counts again.
  VarData value("after reload");
  VarData copy(value);
  EXPECT_EQ(copy.Compare(value), 0);
}

}  // namespace
