// Exceptions raised in another module reach handlers here (on 32-bit
// Windows this needs the one shared unwinder of libgcc_s_dw2-1.dll: two
// static copies cannot unwind each other's frames).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "boundary_thrower.h"

namespace {

TEST(BoundaryTest, ExceptionsCrossModules) {
  try {
    ThrowAcrossModules(true);
    ADD_FAILURE() << "nothing raised";
  } catch (const BoundaryException& error) {
    EXPECT_STREQ(error.what(), "key error");
  }
  EXPECT_THROW(ThrowAcrossModules(false), std::out_of_range);
  try {
    TheThrower()->Throw();
    ADD_FAILURE() << "nothing raised";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), "key error");
  }
}

}  // namespace
