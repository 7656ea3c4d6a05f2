// The receive path of the driver on a bound interface, in-process: the kernel's drop count and
// batched reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/Sessions.h"
#include "driver/Status.h"
#include "driver/tarvix.h"
#include "tarvix/TarvixControl.h"
#include "tests/socketcan/UmlHost.h"

namespace kvtest {
namespace {

// CANX on vcan0, with a receive queue the kernel overruns quickly.
constexpr const char* kBinding = R"({"receiveQueueFrames": 300, "devices": [{"name": "SocketCAN",
    "interfaces": [{"name": "CANX", "device": "vcan0", "port": 1}]}]})";

TEST(SocketCanDriverTest, KernelDropsBecomeTheOverflowWarningAndOneReadTakesManyFrames) {
  std::string error;
  ASSERT_TRUE(tarvix::LoadConfiguration(kBinding, "", &error)) << error;
  kxRef session = 0;
  ASSERT_EQ(kxCreateSession(driver::kDatabaseSubordinate, "", "", "CANX",
                            driver::kModeReceiveStream, &session),
            driver::kSuccess);
  ASSERT_EQ(Shell("cangen vcan0 -g 0 -n 5000 -I 555 -L 8"), 0);
  std::vector<uint8_t> buffer(100000);
  uint32_t bytes = 0;
  EXPECT_EQ(kxReadFrame(session, buffer.data(), 100000, 0.0, &bytes),
            driver::kWarnReceiveQueueOverflow);
  EXPECT_GT(bytes, 64 * 24u) << "more than one batch of the socket (24-byte classic frames)";
  tarvix::ResetToDefaults();
}

}  // namespace
}  // namespace kvtest
