// Output sessions as only the driver shows them (sends, echo and J1939 claims are tested over TCP):
// cyclic spacing, write checks, a send that never completes.
#include <gtest/gtest.h>

#include "driver/FrameTypes.h"
#include "driver/Properties.h"
#include "tests/tarvix/TarvixTestSupport.h"

namespace tarvix::test {
namespace {

class TransmitTest : public TarvixTest {
 protected:
  // The database a CAN session builds for its transmit frame (0x155, 4 bytes), and an output
  // session of `mode` on CAN3 at 500 kbit/s.
  static kxRef OpenOutput(uint32_t mode, uint32_t timingType, double cyclicRate) {
    kxRef db = 0, cluster = 0, frame = 0, out = 0;
    const uint32_t identifier = 0x155, length = 4;
    EXPECT_EQ(kxdbOpenDatabase(":memory42", &db), 0);
    EXPECT_EQ(kxdbCreateObject(db, driver::kClassCluster, "Cluster", &cluster), 0);
    EXPECT_EQ(kxdbCreateObject(cluster, driver::kClassFrame, "TxFrame", &frame), 0);
    EXPECT_EQ(kxdbSetProperty(frame, driver::kPropFrameIdentifier, 4, &identifier), 0);
    EXPECT_EQ(kxdbSetProperty(frame, driver::kPropFramePayloadLength, 4, &length), 0);
    EXPECT_EQ(kxdbSetProperty(frame, driver::kPropFrameTimingType, 4, &timingType), 0);
    EXPECT_EQ(kxdbSetProperty(frame, driver::kPropFrameCyclicRate, 8, &cyclicRate), 0);
    EXPECT_EQ(kxCreateSession(":memory42", "Cluster", "TxFrame", "CAN3", mode, &out), 0);
    EXPECT_EQ(Set<uint64_t>(out, driver::kPropBaudRate, 500000), 0);
    return out;
  }

  // A 24-byte frame record of `length` bytes starting with `first`.
  static std::vector<uint8_t> Record(uint8_t first, uint8_t length = 4) {
    std::vector<uint8_t> r(length > 8 ? 32 : 24, 0);
    r[15] = length;
    r[16] = first;
    return r;
  }
};

TEST_F(TransmitTest, SinglePointCyclicFrameRepeatsAtItsRate) {
  const kxRef rx = Open(driver::kDatabaseSubordinate, "CAN4");
  const kxRef out = OpenOutput(driver::kModeOutputSinglePoint, driver::kTimingCyclicData, 0.01);
  const auto r = Record(0x42);
  ASSERT_EQ(kxWriteFrame(out, r.data(), 24, 10.0), 0);
  const auto frames = ReadUntil(rx, [](const auto& f) { return f.size() >= 5; });
  ASSERT_GE(frames.size(), 5u);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].timestamp - frames[i - 1].timestamp, 100000u) << "10 ms in 100 ns units";
  }
  ASSERT_EQ(kxStop(out, driver::kScopeNormal), 0);
}

TEST_F(TransmitTest, BadWritesAreRefusedAndAWriteAtTheWrongRateNeverCompletes) {
  const kxRef rx = Open(driver::kDatabaseSubordinate, "CAN4");
  const kxRef out = OpenOutput(driver::kModeOutputQueued, driver::kTimingEventData, 0.0);
  const auto r = Record(1);
  EXPECT_EQ(kxWriteFrame(rx, r.data(), 24, 10.0), driver::kWrongSessionMode);
  EXPECT_EQ(kxWriteFrame(out, r.data(), 23, 10.0), driver::kInvalidFrame);
  EXPECT_EQ(kxWriteFrame(out, Record(1, 9).data(), 32, 10.0), driver::kInvalidFrame)
      << "classic frames hold 8 bytes";
  ASSERT_EQ(Set<uint64_t>(out, driver::kPropBaudRate, 250000), 0);
  ASSERT_EQ(kxWriteFrame(out, r.data(), 24, 10.0), 0);
  EXPECT_EQ(kxWait(out, driver::kWaitTransmitComplete, 0, 0.05, nullptr), driver::kWaitTimeout);
}

}  // namespace
}  // namespace tarvix::test
