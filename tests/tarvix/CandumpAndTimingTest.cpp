// candump -l lines both ways, the bit lengths frames take on the bus, and periodic sources.
#include <gtest/gtest.h>

#include <random>

#include "driver/FrameTypes.h"
#include "tarvix/CanSource.h"
#include "tarvix/CandumpLog.h"
#include "tarvix/FrameTiming.h"

namespace tarvix {
namespace {

// `identifier` is the expected value including the extended flag. `type` and `length` are checked
// only when `valid` is true.
struct LineCase {
  const char* line;
  bool valid;
  uint32_t identifier;
  uint8_t type;
  uint8_t length;
};

// From the cases: three hex digits form a standard id above 0x7FF is refused, four digits are
// refused, and eight digits are extended. "##" takes a flags digit before the data, where 1
// expects BRS and 0 plain FD. An odd digit count, nine classic bytes, "R9", or a missing
// parenthesis is refused, while trailing text such as " T" is accepted.
TEST(CandumpLineTest, ParsesEveryFrameKindAndRejectsMalformedLines) {
  const LineCase cases[] = {
      {"(1.000001) can0 123#DEADBEEF", true, 0x123, driver::kFrameCanData, 4},
      {"(1.000001) can0 123#", true, 0x123, driver::kFrameCanData, 0},
      {"(1.000001) can0 12345678#00", true, 0x12345678 | driver::kExtendedIdFlag,
       driver::kFrameCanData, 1},
      {"(1.000001) can0 123#R", true, 0x123, driver::kFrameCanRemote, 0},
      {"(1.000001) can0 123#R3", true, 0x123, driver::kFrameCanRemote, 3},
      {"(1.000001) can0 123##1"
       "00112233445566778899AABB",
       true, 0x123, driver::kFrameCanFdBrsData, 12},
      {"(1.000001) can0 123##0AA", true, 0x123, driver::kFrameCanFdData, 1},
      {"(1.000001) can0 20000004#0000000000000000", true, 0, driver::kFrameCanBusError, 0},
      {"(1.000001) can0 123#11 T", true, 0x123, driver::kFrameCanData, 1},
      {"(1.000001) can0 800#00", false, 0, 0, 0},
      {"(1.000001) can0 1234#00", false, 0, 0, 0},
      {"(1.000001) can0 123#0", false, 0, 0, 0},
      {"(1.000001) can0 123#001122334455667788", false, 0, 0, 0},
      {"1.000001 can0 123#00", false, 0, 0, 0},
      {"(1.000001) can0", false, 0, 0, 0},
      {"(1.000001) can0 123##", false, 0, 0, 0},
      {"(1.000001) can0 123#R9", false, 0, 0, 0},
  };
  // Every line carries 1.000001 s, which is 1000001 µs.
  for (const LineCase& c : cases) {
    LoggedFrame f;
    ASSERT_EQ(ParseCandumpLine(c.line, f), c.valid) << c.line;
    if (!c.valid) continue;
    EXPECT_EQ(f.frame.identifier, c.identifier) << c.line;
    EXPECT_EQ(f.frame.type, c.type) << c.line;
    EXPECT_EQ(f.frame.length, c.length) << c.line;
    EXPECT_EQ(f.timeUs, 1000001) << c.line;
  }
}

// Other tools do not all write six decimals; the microseconds are what a replay keeps.
TEST(CandumpLineTest, TimeStampsTakeAnyNumberOfDecimals) {
  // Extra decimals are cut off, not rounded: 1.1234567 gives 1123456 µs. 4000000000.5 s is still
  // accepted, while 4000000001.0 s, negative, empty or trailing-junk times are refused.
  const struct {
    const char* time;
    bool valid;
    int64_t timeUs;
  } cases[] = {
      {"(1.0)", true, 1'000'000},
      {"(1)", true, 1'000'000},
      {"(1.1234567)", true, 1'123'456},
      {"(4000000000.5)", true, 4'000'000'000'500'000},
      {"(4000000001.0)", false, 0},
      {"(.5)", false, 0},
      {"(1.0x)", false, 0},
      {"()", false, 0},
      {"(-1.0)", false, 0},
  };
  for (const auto& c : cases) {
    LoggedFrame f;
    const std::string line = std::string(c.time) + " can0 123#11";
    ASSERT_EQ(ParseCandumpLine(line, f), c.valid) << line;
    if (c.valid) {
      EXPECT_EQ(f.timeUs, c.timeUs) << line;
    }
  }
}

// Covers a classic frame with a full payload, a 64-byte extended FD frame with BRS, a remote frame
// and an error frame. The interface name "body" must come back exactly as written.
TEST(CandumpLineTest, WrittenLinesReadBackAsTheSameFrame) {
  SimFrame frames[4];
  frames[0].identifier = 0x7FF;
  frames[0].length = 8;
  frames[0].payload[7] = 0x5A;
  frames[1].identifier = 0x1ABCDE00 | driver::kExtendedIdFlag;
  frames[1].type = driver::kFrameCanFdBrsData;
  frames[1].length = 64;
  frames[1].payload[63] = 0xFF;
  frames[2].identifier = 0x321;
  frames[2].type = driver::kFrameCanRemote;
  frames[3].type = driver::kFrameCanBusError;
  for (const SimFrame& f : frames) {
    const std::string line = FormatCandumpLine(f, "body");
    LoggedFrame back;
    ASSERT_TRUE(ParseCandumpLine(line, back)) << line;
    EXPECT_EQ(back.interfaceName, "body");
    EXPECT_EQ(back.frame.identifier, f.identifier) << line;
    EXPECT_EQ(back.frame.type, f.type) << line;
    EXPECT_EQ(back.frame.length, f.length) << line;
    EXPECT_EQ(back.frame.payload, f.payload) << line;
  }
}

// The byte-wise count (stuff-bit and CRC tables) agrees with the bit-by-bit count on every kind of
// CAN frame; payloads lean towards long runs of equal bits, where stuff bits pile up.
TEST(FrameTimingTest, ByteWiseCountMatchesTheBitByBitCount) {
  constexpr uint8_t kTypes[] = {driver::kFrameCanData, driver::kFrameCanRemote,
                                driver::kFrameCanFdData, driver::kFrameCanFdBrsData};
  // A fixed seed makes any failing round reproducible from the printed round number.
  std::mt19937 random(11);
  // The type cycles every round and the id form flips every four rounds, so each type meets both
  // standard and extended ids.
  for (int round = 0; round < 20000; ++round) {
    SimFrame f;
    f.type = kTypes[round % 4];
    const bool extended = (round / 4) % 2;
    f.identifier = extended ? (random() & driver::kExtendedIdMask) | driver::kExtendedIdFlag
                            : random() & 0x7FF;
    // The length is drawn up to 8 for classic types and up to 64 for FD types.
    f.length = static_cast<uint8_t>(random() % (f.type >= driver::kFrameCanFdData ? 65 : 9));
    for (auto& b : f.payload) {
      // Each byte is 0x00 or 0xFF with a chance of one quarter each, otherwise random, giving the
      // long equal-bit runs where stuff bits gather.
      const uint32_t pick = random() % 4;
      b = static_cast<uint8_t>(pick == 0 ? 0x00 : pick == 1 ? 0xFF : random());
    }
    const BitLength bytes = CanBitLength(f);
    const BitLength bits = CanBitLengthBitByBit(f);
    ASSERT_EQ(bytes.nominalBits, bits.nominalBits) << "round " << round;
    ASSERT_EQ(bytes.dataBits, bits.dataBits) << "round " << round;
  }
}

// Without BRS, the data phase uses the nominal rate, so a 2 Mbit/s data rate changes nothing. With
// BRS the frame gets shorter. `CanFdLength` rounds 9 up to 12 and 33 up to 48.
TEST(FrameTimingTest, FdFramesSwitchRateOnlyWithBitRateSwitching) {
  SimFrame f;
  f.identifier = 0x200;
  f.length = 64;
  f.type = driver::kFrameCanFdData;
  EXPECT_EQ(CanFrameNs(f, 500000, 2000000), CanFrameNs(f, 500000, 500000)) << "no switch";
  f.type = driver::kFrameCanFdBrsData;
  EXPECT_LT(CanFrameNs(f, 500000, 2000000), CanFrameNs(f, 500000, 500000));
  EXPECT_EQ(CanFdLength(9), 12u);
  EXPECT_EQ(CanFdLength(33), 48u);
}

// Periods nobody listened to still count: the next frame carries the counter it would have had.
TEST(PeriodicSourceTest, SkippedPeriodsAdvanceTheScheduleAndTheCounter) {
  // The first frame goes out at 0 with counter 0. The dues at 10, 20 and 30 ms fall before 35 ms,
  // so the next frame is due at 40 ms carrying counter 4. When the frame due at 40 ms starts only
  // at 55 ms, the next due of 50 ms is already past, so the source reports it due at 55 ms.
  PeriodicFrame config;
  config.length = 1;
  config.periodMs = 10;
  config.payload = PayloadPattern::CounterThen({});
  PeriodicSource source(config, 0);
  source.sent(0, 1);
  source.skipTo(35'000'000);  // the frames due at 10, 20 and 30 ms went unheard
  EXPECT_EQ(source.peek()->dueNs, 40'000'000);
  EXPECT_EQ(source.peek()->frame.payload[0], 4);
  source.sent(55'000'000, 56'000'000);  // held back by the bus past its next period
  EXPECT_EQ(source.peek()->dueNs, 55'000'000);
}

}  // namespace
}  // namespace tarvix
