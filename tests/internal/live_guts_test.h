// A fixture for the internal tests: every guts object a test makes is gone
// when it ends, and allocation failures are switched off again.
#ifndef QVDYNAMIC_TESTS_INTERNAL_LIVE_GUTS_TEST_H
#define QVDYNAMIC_TESTS_INTERNAL_LIVE_GUTS_TEST_H

#include <gtest/gtest.h>

#include "runtime/alloc.h"

class LiveGutsTest : public testing::Test {
 protected:
  void SetUp() override { live_before_ = qvd::LiveGutsCount(); }
  void TearDown() override {
    qvd::FailAllocationAfter(0);
    EXPECT_EQ(qvd::LiveGutsCount(), live_before_) << "every guts object made was destroyed";
  }
  long live_before_ = 0;
};

#endif  // QVDYNAMIC_TESTS_INTERNAL_LIVE_GUTS_TEST_H
