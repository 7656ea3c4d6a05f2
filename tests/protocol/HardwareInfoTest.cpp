// Listing the driver's devices into hardware records and reading its version values: what the
// default hardware cannot show (its table, in order, is checked over TCP).
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/HardwareInfo.h"
#include "tests/support/FakeDriverSystem.h"

namespace nKV_DLL300 {
namespace {

using kvtest::FakeDriverSystem;

constexpr int32_t kDriverError = static_cast<int32_t>(0xBFF63008);

TEST(HardwareInfoTest, NonCanInterfaceHasZeroAtOffset24AndNoNoiseAfterThePort) {
  FakeDriverSystem driver;
  driver.devices = {{{"LIN1", 1, 2, 77}}};
  std::vector<HardwareRecord> table;
  ASSERT_EQ(buildHardwareTable(driver, table), 0);
  ASSERT_EQ(table.size(), 1u);
  uint8_t bytes[sizeof(HardwareRecord)];
  std::memcpy(bytes, &table[0], sizeof bytes);
  EXPECT_EQ(table[0].protocol, 2u);
  for (size_t offset = 24; offset < sizeof bytes; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
}

TEST(HardwareInfoTest, VersionValuesAreReadInOrder) {
  FakeDriverSystem driver = FakeDriverSystem::DefaultHardware();
  uint32_t version[kDriverVersionCount] = {};
  EXPECT_EQ(readDriverVersion(driver, version), 0);
  const uint32_t expected[] = {21, 5, 0, 3, 0x15503000};
  for (size_t i = 0; i < kDriverVersionCount; ++i) EXPECT_EQ(version[i], expected[i]) << i;
}

// A failing system open, or a property failing part way, leaves no records, no version values
// and the driver's status; the system is closed again either way.
TEST(HardwareInfoTest, DriverFailureLeavesNoRecordsNorVersionAndGivesItsStatus) {
  for (bool failOpen : {false, true}) {
    FakeDriverSystem driver = FakeDriverSystem::DefaultHardware();
    if (failOpen) {
      driver.failOpenStatus = kDriverError;
    } else {
      driver.failingProperties[0x00130007] = kDriverError;  // the first CAN interface fails
      driver.failingProperties[0x0011000A] = kDriverError;  // and a version value
    }
    std::vector<HardwareRecord> table(2);
    EXPECT_EQ(buildHardwareTable(driver, table), kDriverError) << failOpen;
    EXPECT_TRUE(table.empty()) << failOpen;
    uint32_t version[kDriverVersionCount] = {1, 1, 1, 1, 1};
    EXPECT_EQ(readDriverVersion(driver, version), kDriverError) << failOpen;
    for (uint32_t value : version) EXPECT_EQ(value, 0u) << failOpen;
    EXPECT_EQ(driver.openCount, driver.closeCount) << failOpen;
  }
}

}  // namespace
}  // namespace nKV_DLL300
