// Trace output: the 255-character cut, length-limited text, arguments and interrupt level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Console.h"
#include "qvapal/TraceOutput.h"
#include "qvapal/tConsoleTraceDestination.h"
#include "qvapal/tTrace.h"

namespace {

using namespace nQVAPAL000;

std::vector<std::string> shown;  // test thread only

void captureOutput(const char* text) { shown.emplace_back(text); }

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shown.clear();
    consoleOutputHook = captureOutput;
  }
  void TearDown() override { consoleOutputHook = defaultConsoleOutput; }
};

// A formatted trace is cut at 255 characters; writeTextN shows at most its length.
TEST_F(TraceTest, ConsoleDestinationShowsWhatTheModuleTraces) {
  const std::string text(300, 'x');
  tracePrintf("%s", text.c_str());
  tConsoleTraceDestination console;
  console.writeTextN("abcdef", 3);
  console.writeTextN("ab", 5);
  moduleTrace().write("whole\n");
  EXPECT_EQ(shown, (std::vector<std::string>{text.substr(0, 255), "abc", "ab", "whole\n"}));
}

TEST(ConsoleDestinationTest, DestinationArgumentsTruncateAndReportNeededSize) {
  tConsoleTraceDestination console;
  char buffer[32];
  uint32_t needed = 0;
  console.getDestinationArguments(buffer, 8, &needed);
  EXPECT_STREQ(buffer, " --dest");
  EXPECT_EQ(needed, 20u);
  char untouched[4] = {'a', 'b', 'c', '\0'};
  needed = 0;
  console.getDestinationArguments(untouched, 0, &needed);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(needed, 20u);
  console.getDestinationArguments(buffer, sizeof buffer, nullptr);
  EXPECT_STREQ(buffer, " --destination apal");
  console.getDestinationArguments(nullptr, 8, &needed);
}

// Nothing reaches the console at interrupt level, and everything again after it.
TEST(DefaultConsoleOutputTest, ShowsTextOnStandardErrorExceptAtInterruptLevel) {
  testing::internal::CaptureStderr();
  {
    platform::SignalHandlerScope handler;
    tracePrintf("dropped");
  }
  tracePrintf("value %d", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "value 7");
}

}  // namespace
