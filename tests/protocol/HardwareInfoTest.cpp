// Listing the driver's devices into hardware records and reading its version values: what the
// default hardware cannot show (its table, in order, is checked over TCP).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "protocol/HardwareInfo.h"
#include "tarvix/TarvixControl.h"

namespace nKV_DLL300 {
namespace {

constexpr int32_t kDriverError = static_cast<int32_t>(0xBFF63008);

size_t CallsOf(const std::string& operation) {
  const auto calls = tarvix::RecordedCalls();
  return std::count_if(calls.begin(), calls.end(),
                       [&](const tarvix::CallRecord& c) { return c.operation == operation; });
}

class HardwareInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { tarvix::ResetToDefaults(); }
  void TearDown() override { tarvix::ResetToDefaults(); }
  DriverSystem& driver = TarvixDriverSystem();
};

// An interface that reports CAN FD capability on a LIN bus: only CAN interfaces carry it.
TEST_F(HardwareInfoTest, NonCanInterfaceHasZeroAtOffset24AndAfter) {
  std::string error;
  ASSERT_TRUE(tarvix::LoadConfiguration(
      R"({"buses": [{"name": "l", "protocol": "LIN"}], "devices": [{"name": "D", )"
      R"("interfaces": [{"name": "LIN1", "bus": "l", "canFd": true}]}]})",
      ".", &error))
      << error;
  std::vector<HardwareRecord> table;
  ASSERT_EQ(buildHardwareTable(driver, table), 0);
  ASSERT_EQ(table.size(), 1u);
  uint8_t bytes[sizeof(HardwareRecord)];
  std::memcpy(bytes, &table[0], sizeof bytes);
  EXPECT_EQ(table[0].protocol, 2u);
  for (size_t offset = 24; offset < sizeof bytes; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
}

TEST_F(HardwareInfoTest, VersionValuesAreReadInOrder) {
  uint32_t version[kDriverVersionCount] = {};
  EXPECT_EQ(readDriverVersion(driver, version), 0);
  const uint32_t expected[] = {21, 5, 0, 3, 0x15503000};
  for (size_t i = 0; i < kDriverVersionCount; ++i) EXPECT_EQ(version[i], expected[i]) << i;
}

// A failing system open, or a property failing part way, leaves no records, no version values
// and the driver's status; the system is closed again either way.
TEST_F(HardwareInfoTest, DriverFailureLeavesNoRecordsNorVersionAndGivesItsStatus) {
  for (bool failOpen : {false, true}) {
    tarvix::ClearInjections();
    tarvix::StartRecording();
    tarvix::InjectStatus(failOpen ? "kxSystemOpen" : "kxGetProperty", failOpen ? "" : "CAN1",
                         kDriverError, true);
    std::vector<HardwareRecord> table(2);
    EXPECT_EQ(buildHardwareTable(driver, table), kDriverError) << failOpen;
    EXPECT_TRUE(table.empty()) << failOpen;
    if (!failOpen) tarvix::InjectStatus("kxGetProperty", "", kDriverError, false);
    uint32_t version[kDriverVersionCount] = {1, 1, 1, 1, 1};
    EXPECT_EQ(readDriverVersion(driver, version), kDriverError) << failOpen;
    for (uint32_t value : version) EXPECT_EQ(value, 0u) << failOpen;
    EXPECT_EQ(CallsOf("kxSystemClose"), 2u) << failOpen;
  }
}

}  // namespace
}  // namespace nKV_DLL300
