// Property ids, sizes and values are checked against the kind of session, as real hardware does,
// so that a host's wrong setting shows; interface settings wait for a stopped session.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/Properties.h"
#include "driver/Status.h"
#include "tests/tarvix/TarvixTestSupport.h"

namespace tarvix::test {
namespace {

using PropertyStrictnessTest = TarvixTest;

// `value` defaults to 0, so cases without one send all-zero bytes.
struct PropertyCase {
  const char* database;
  const char* interfaceName;
  uint32_t id;
  uint32_t size;
  kxStatus expected;
  uint64_t value = 0;
};

// The same property id can give different statuses by session kind. For example, termination is
// unknown on LIN, read-only on a subordinate session, and echo may still be set there.
TEST_F(PropertyStrictnessTest, EachPropertyHasItsSizeItsRangeAndItsKindOfSession) {
  const PropertyCase cases[] = {
      {":can:", "CAN1", driver::kPropBaudRate, 8, driver::kInvalidPropertyValue},  // 0 bit/s
      {":can:", "CAN1", driver::kPropBaudRate, 4, driver::kWrongPropertySize},
      {":can:", "CAN1", driver::kPropListenOnly, 4, driver::kWrongPropertySize},
      {":can:", "CAN1", driver::kPropCanIoMode, 4, driver::kPropertyReadOnly},
      {":can:", "CAN1", driver::kPropJ1939NodeName, 8, driver::kUnknownProperty},
      {":can_j1939:", "CAN1", driver::kPropJ1939NodeAddress, 8, driver::kWrongPropertySize},
      {":memory:", "LIN1", driver::kPropLinChecksumFlag, 1, 0},
      {":memory:", "LIN1", driver::kPropTermination, 4, driver::kUnknownProperty},
      {"SimDB", "FlexRay1", driver::kPropKeySlot, 2, driver::kWrongPropertySize},
      {"SimDB", "FlexRay1", driver::kPropBusErrorFrames, 2, driver::kUnknownProperty},
      {":can:", "CAN1", driver::kPropTransceiverType, 4, driver::kInvalidPropertyValue, 5},
      {":can:", "CAN1", driver::kPropBaudRate, 8, driver::kInvalidPropertyValue, 2000000},
      {":subordinate:", "CAN1", driver::kPropTermination, 4, driver::kSubordinateReadOnly, 1},
      {":subordinate:", "CAN1", driver::kPropEcho, 1, 0, 1},
  };
  for (const PropertyCase& c : cases) {
    kxRef s = 0;
    // Only the SimDB database is opened with a cluster name.
    const char* cluster = std::strcmp(c.database, "SimDB") == 0 ? "FlexRay" : "";
    ASSERT_EQ(
        kxCreateSession(c.database, cluster, "", c.interfaceName, driver::kModeReceiveStream, &s),
        0);
    // The buffer always holds eight bytes, so no case's size, at most 8, reads past it.
    uint8_t bytes[8] = {};
    std::memcpy(bytes, &c.value, 8);
    EXPECT_EQ(kxSetProperty(s, c.id, c.size, bytes), c.expected)
        << c.database << " 0x" << std::hex << c.id << " size " << std::dec << c.size;
    // Each case clears its session so the next case can open the same interface again.
    EXPECT_EQ(kxClear(s), 0);
  }
}

// While the session runs, the baud rate is refused but echo is accepted. Stopping with
// interface-only scope is enough for the baud rate to be accepted. After `kxClear` the reference
// is no longer valid.
TEST_F(PropertyStrictnessTest, InterfaceSettingsWaitForAStoppedSession) {
  const kxRef s = Open(driver::kDatabaseCan, "CAN1");
  ASSERT_EQ(kxStart(s, driver::kScopeNormal), 0);
  EXPECT_EQ(Set<uint64_t>(s, driver::kPropBaudRate, 250000), driver::kPropertyWhileRunning);
  EXPECT_EQ(Set<uint8_t>(s, driver::kPropEcho, 1), 0) << "session settings change while running";
  ASSERT_EQ(kxStop(s, driver::kScopeInterfaceOnly), 0);
  EXPECT_EQ(Set<uint64_t>(s, driver::kPropBaudRate, 250000), 0);
  ASSERT_EQ(kxClear(s), 0);
  EXPECT_EQ(Set<uint8_t>(s, driver::kPropEcho, 1), driver::kInvalidReference);
}

}  // namespace
}  // namespace tarvix::test
