// Interfaces bound to SocketCAN devices where no device is: the CAN state word (error frames, the
// device's own report, a device that is down or gone) and sessions on a lost bus. Their traffic is
// tested inside user-mode Linux (tests/socketcan); these run everywhere, sanitizer builds too.
#include <gtest/gtest.h>
#include <linux/can.h>
#include <linux/can/error.h>

#include <future>
#include <vector>

#include "driver/Properties.h"
#include "driver/Sessions.h"
#include "driver/States.h"
#include "driver/Status.h"
#include "driver/tarvix.h"
#include "tarvix/TarvixControl.h"
#include "tarvix/socketcan/BusState.h"

namespace tarvix::test {
namespace {

// Builds a Linux error frame: the error class bits sit beside CAN_ERR_FLAG in the identifier, the
// length is CAN_ERR_DLC, and each (index, value) pair sets one data byte, so byte 1 carries
// controller status, byte 2 the protocol error, and bytes 6 and 7 the transmit and receive error
// counters.
WireFrame Error(uint32_t errorClass, std::vector<std::pair<int, uint8_t>> bytes = {}) {
  WireFrame f;
  f.canId = CAN_ERR_FLAG | errorClass;
  f.length = CAN_ERR_DLC;
  for (auto [at, value] : bytes) f.data[at] = value;
  return f;
}

// Packs the expected state word a byte per field: communication state in bits 0-7, last error in
// 8-15, transmit counter in 16-23, receive counter in 24-31; Word(kCanCommErrorPassive, 0, 130, 7)
// puts 130 in the third byte and 7 in the top byte.
uint32_t Word(uint32_t comm, uint32_t lastError, uint32_t tx, uint32_t rx) {
  return comm | lastError << 8 | tx << 16 | rx << 24;
}

// One row: a label for the failure message, error frames fed in order, what the device reports,
// and the word expected.
struct StateCase {
  const char* what;
  std::vector<WireFrame> frames;
  DeviceReport device;
  uint32_t word;
};

TEST(SocketCanStateTest, StateWordFollowsErrorFramesUnlessTheDeviceReportsItsOwn) {
  using namespace driver;
  const DeviceReport up{true, true};
  const DeviceReport passive{true, true, true, 2, true, 130, 7};  // CAN_STATE_ERROR_PASSIVE
  const DeviceReport asleep{true, true, true, 5};                 // CAN_STATE_SLEEPING
  const StateCase cases[] = {
      {"passive",
       {Error(CAN_ERR_CRTL, {{1, CAN_ERR_CRTL_RX_PASSIVE}})},
       up,
       Word(kCanCommErrorPassive, 0, 0, 0)},
      {"active again",
       {Error(CAN_ERR_CRTL, {{1, CAN_ERR_CRTL_TX_PASSIVE}}),
        Error(CAN_ERR_CRTL, {{1, CAN_ERR_CRTL_ACTIVE}})},
       up,
       Word(kCanCommErrorActive, 0, 0, 0)},
      {"counters and stuff error",
       {Error(CAN_ERR_PROT | CAN_ERR_CNT, {{2, CAN_ERR_PROT_STUFF}, {6, 90}, {7, 3}})},
       up,
       Word(kCanCommErrorActive, kCanLastErrorStuff, 90, 3)},
      {"no acknowledge",
       {Error(CAN_ERR_ACK)},
       up,
       Word(kCanCommErrorActive, kCanLastErrorAck, 0, 0)},
      {"bus off, restarted",
       {Error(CAN_ERR_BUSOFF), Error(CAN_ERR_RESTARTED)},
       up,
       Word(kCanCommErrorActive, 0, 0, 0)},
      {"device down", {}, DeviceReport{true, false}, Word(kCanCommBusOff, 0, 0, 0)},
      {"device gone", {}, DeviceReport{}, Word(kCanCommBusOff, 0, 0, 0)},
      {"device's own state and counters",
       {Error(CAN_ERR_BUSOFF)},
       passive,
       Word(kCanCommErrorPassive, 0, 130, 7)},
      {"device asleep", {}, asleep, Word(kCanCommErrorActive, 0, 0, 0) | 1u << 5},
  };
  // A fresh BusState for each row keeps frames of one row from reaching the next; frames are
  // observed in order, so a later frame such as CAN_ERR_CRTL_ACTIVE or CAN_ERR_RESTARTED overrides
  // an earlier passive or bus-off.
  for (const auto& c : cases) {
    BusState state;
    for (const WireFrame& f : c.frames) state.observe(f);
    EXPECT_EQ(state.word(true, c.device), c.word) << c.what;
  }
  // With false as the first argument the word is stopped, even with the device up.
  EXPECT_EQ(BusState().word(false, up), Word(kCanCommStopped, 0, 0, 0));
}

// CAN9 on a device this machine does not have.
constexpr const char* kMissingDevice = R"({"devices": [{"name": "SocketCAN", "interfaces": [
    {"name": "CAN9", "device": "kvnone0", "port": 9}]}]})";

TEST(SocketCanStateTest, SessionsOnAMissingDeviceRunOnALostBus) {
  std::string error;
  // Loading succeeds although the named device is absent; its absence shows only in the session's
  // state.
  ASSERT_TRUE(LoadConfiguration(kMissingDevice, "", &error)) << error;
  kxRef receive = 0;
  ASSERT_EQ(
      kxCreateSession(driver::kDatabaseCan, "", "", "CAN9", driver::kModeReceiveStream, &receive),
      driver::kSuccess);
  // Starting also succeeds, so the session runs on a lost bus instead of failing.
  ASSERT_EQ(kxStart(receive, driver::kScopeNormal), driver::kSuccess);
  uint32_t state = 0;
  ASSERT_EQ(kxReadState(receive, driver::kStateCan, sizeof state, &state, nullptr), 0);
  // Only the low bits, which hold the communication state, are compared.
  EXPECT_EQ(state & 0xF, driver::kCanCommBusOff);
  uint8_t buffer[64];
  // Preset to 1 so the check below shows the timed-out read resets the count to 0.
  uint32_t bytes = 1;
  EXPECT_EQ(kxReadFrame(receive, buffer, sizeof buffer, 0.0, &bytes), driver::kReadTimeout);
  EXPECT_EQ(bytes, 0u);
  // A read that waits without limit ends when its session is cleared.
  auto waiting = std::async(std::launch::async, [&] {
    uint32_t none = 0;
    // A time-out of -1.0 blocks this thread until something ends the read.
    return kxReadFrame(receive, buffer, sizeof buffer, -1.0, &none);
  });
  // Clearing the session from this thread is what releases the blocked read.
  EXPECT_EQ(kxClear(receive), driver::kSuccess);
  // The bound turns a read that never returns into a failure rather than a hung test.
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), driver::kInvalidReference);
  // A plain TEST has no fixture teardown, so the configuration is reset here for later tests.
  ResetToDefaults();
}

}  // namespace
}  // namespace tarvix::test
