// Receive sessions as only the driver shows them (what a host sees is tested over TCP): bus time,
// arbitration, a classic session on an FD bus, the bounded queue.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "driver/FrameTypes.h"
#include "driver/Properties.h"
#include "tests/tarvix/TarvixTestSupport.h"

namespace tarvix::test {
namespace {

using ReceiveSessionTest = TarvixTest;

TEST_F(ReceiveSessionTest, SaturatedBusCarriesWhatBitLengthsAllowAndNoMore) {
  Load(R"({"buses":[{"name":"sat","bitRate":500000,
            "traffic":[{"id":"0x123","length":8,"periodMs":0,"payload":"55 55 55 55 55 55 55 55"}]}],
          "devices":[{"name":"D","interfaces":[{"name":"CAN1","bus":"sat"}]}]})");
  const kxRef s = Open(driver::kDatabaseSubordinate, "CAN1");
  const auto frames = ReadUntil(s, [](const auto& f) { return f.size() >= 200; });
  ASSERT_GE(frames.size(), 200u);
  // A standard frame with 8 bytes takes 111 bits without stuff bits, 130 with the most; at
  // 500 kbit/s one bit is 20 units of 100 ns.
  const uint64_t gap = frames[1].timestamp - frames[0].timestamp;
  EXPECT_GE(gap, 111u * 20);
  EXPECT_LE(gap, 130u * 20);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].timestamp - frames[i - 1].timestamp, gap) << "back to back, never closer";
  }
}

TEST_F(ReceiveSessionTest, CompetingFramesGoOutByIdentifierPriority) {
  Load(R"({"buses":[{"name":"b","bitRate":500000,"traffic":[
            {"id":"0x300","length":1,"periodMs":1000},
            {"id":"0x1FFFFFFF","extended":true,"length":1,"periodMs":1000},
            {"id":"0x100","kind":"remote","periodMs":1000},
            {"id":"0x100","length":1,"periodMs":1000},
            {"id":"0x0FF","length":1,"periodMs":1000}]}],
          "devices":[{"name":"D","interfaces":[{"name":"CAN1","bus":"b"}]}]})");
  // Frames due at the same moment: the first round shows the arbitration order.
  const kxRef s = Open(driver::kDatabaseSubordinate, "CAN1");
  const auto frames = ReadUntil(s, [](const auto& f) { return f.size() >= 10; });
  ASSERT_GE(frames.size(), 10u);
  // The session may have joined in the middle of a round: find the round's first frame.
  size_t start = 0;
  while (frames[start].identifier != 0x0FF) ++start;
  ASSERT_LE(start + 5, frames.size());
  EXPECT_EQ(frames[start + 1].identifier, 0x100u);
  EXPECT_EQ(frames[start + 1].type, driver::kFrameCanData) << "a data frame beats a remote frame";
  EXPECT_EQ(frames[start + 2].type, driver::kFrameCanRemote);
  EXPECT_EQ(frames[start + 3].identifier, 0x300u);
  EXPECT_EQ(frames[start + 4].identifier, 0x1FFFFFFF | driver::kExtendedIdFlag);
}

// A host sees a session at the wrong bit rate over TCP; a classic session on an FD bus only here.
TEST_F(ReceiveSessionTest, ClassicSessionOnAnFdBusSeesErrorFramesForTheFdFrames) {
  const kxRef classic = Open(driver::kDatabaseCan, "CAN5");
  ASSERT_EQ(kxSetProperty(classic, driver::kPropBusErrorFrames, 2, kErrorsOn), 0);
  const auto mixed = ReadUntil(classic, [](const auto& f) { return CountId(f, 0x080, 0) >= 2; });
  EXPECT_EQ(CountId(mixed, 0x200, driver::kFrameCanFdBrsData), 0u);
  EXPECT_GT(CountId(mixed, 0, driver::kFrameCanBusError), 0u);
}

TEST_F(ReceiveSessionTest, OverflowDropsTheOldestFramesAndWarns) {
  Load(R"({"receiveQueueFrames":8,
          "buses":[{"name":"sat","bitRate":500000,"traffic":[{"id":"0x123","length":1,"periodMs":0,"payload":"ctr"}]}],
          "devices":[{"name":"D","interfaces":[{"name":"CAN1","bus":"sat"}]}]})");
  const kxRef s = Open(driver::kDatabaseSubordinate, "CAN1");
  std::vector<uint8_t> buffer(4096);
  uint32_t bytes = 0;
  kxStatus st = 0;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // lets more than 8 frames pass
    st = kxReadFrame(s, buffer.data(), static_cast<uint32_t>(buffer.size()), 0.0, &bytes);
  } while (st != driver::kWarnReceiveQueueOverflow && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(st, driver::kWarnReceiveQueueOverflow);
  const auto frames = Decode(buffer.data(), bytes);
  ASSERT_EQ(frames.size(), 8u);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(uint8_t(frames[i - 1].payload[0] + 1), frames[i].payload[0])
        << "the newest frames remain";
  }
}

}  // namespace
}  // namespace tarvix::test
