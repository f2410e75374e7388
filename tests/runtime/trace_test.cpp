// The trace routine and its switch. This file is built twice: into the
// internal tests with the switch off, and into trace_on_test with it on.
#include "runtime/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform.h"

#if defined(_WIN32)
#include "win32_debug_capture.h"
#endif

namespace {

// Calls the trace routine and checks what arrives at its output. The fixture's tests install a
// hook that appends each message to a vector, reached through this pointer because the hook takes
// only the text. The channel tests do without the fixture, so they set no hook and look for the
// text on standard error or the debugger output.
std::vector<std::string>* g_sent = nullptr;

void Capture(const char* text) { g_sent->push_back(text); }

class TraceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the hook goes in, since Capture dereferences it unchecked; TearDown undoes the
    // two in reverse.
    g_sent = &sent_;
    qvd::platform::SetDebugOutputHook(Capture);
  }
  void TearDown() override {
    qvd::platform::SetDebugOutputHook(nullptr);
    g_sent = nullptr;
  }
  std::vector<std::string> sent_;
};

TEST_F(TraceTest, TracePointsFollowTheSwitch) {
  QVD_TRACE("point %d\n", 1);
  if (QVD_TRACE_ENABLED) {
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "point 1\n");
  } else {
    EXPECT_TRUE(sent_.empty()) << "a trace point with the switch off sends nothing";
  }
}

TEST_F(TraceTest, MessagesUpTo1023BytesAreSentWhole) {
  const std::string exact(1023, 'a');
  qvd::Trace("%s", exact.c_str());
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], exact);
}

TEST_F(TraceTest, LongerMessagesAreCutAndEndWithDots) {
  for (std::size_t length : {std::size_t{1024}, std::size_t{1025}, std::size_t{5000}}) {
    sent_.clear();
    std::string text(length, 'b');
    // Marks the last byte kept: 1020 bytes and three dots make 1023, the longest length sent
    // whole. A cut one byte earlier would lose the 'c'.
    text[1019] = 'c';
    qvd::Trace("%s", text.c_str());
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], text.substr(0, 1020) + "...") << length;
  }
}

#if !defined(_WIN32)
TEST(TraceChannelTest, PosixChannelIsStandardError) {
  testing::internal::CaptureStderr();
  qvd::Trace("to the channel %s\n", "now");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the channel now\n");
}
#endif

#if defined(_WIN32)
TEST(TraceChannelTest, WindowsChannelIsTheDebuggerOutput) {
  DebugChannelCapture capture;
  qvd::Trace("to the channel %s\n", "now");
  EXPECT_EQ(capture.Sent(), std::vector<std::string>{"to the channel now\n"});
}
#endif

}  // namespace
