#include "runtime/module.h"

#include <gtest/gtest.h>

#include "qvdynamic.h"
#include "runtime/guts_lock.h"
#include "test_support.h"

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

// A count that changes after the unload (a thread still dropping a value)
// reaches the guts lock at its fixed address: it changes under the lock as
// before, and nothing of the unloaded module is dereferenced.
TEST(ModuleTest, CountsChangeUnderTheLockAfterTheUnload) {
  VarData value("outlives the module");
  const long before = RefCount(value.Guts());
  qvd::ModuleUnload();
  {
    VarData copy(value);
    EXPECT_EQ(RefCount(value.Guts()), before + 1);
  }
  EXPECT_EQ(RefCount(value.Guts()), before);
  // The lock is free again and still serves a holder.
  {
    qvd::platform::QuickLockHold hold(qvd::GutsLock());
  }
  qvd::ModuleLoad();
}

}  // namespace
