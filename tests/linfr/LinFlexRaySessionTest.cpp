// A host monitors the simulated LIN and FlexRay buses over TCP: no-response frames, checksums,
// bus errors, null frames, the key slot and the statistics of both buses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "driver/Properties.h"
#include "driver/Sessions.h"
#include "tests/support/BusSessionFixture.h"

namespace kvtest {
namespace {

using Record = kvhost::IdentifierRecord;
using LinFlexRayTest = BusSessionTest;
using LinStatistics = kvhost::LinStatisticsView;
using FlexRayStatistics = kvhost::FlexRayStatisticsView;

constexpr uint8_t kLinNoResponse = 0x42;
constexpr uint8_t kLinBusError = 0x41;
constexpr uint8_t kFlexRayData = 0x20;
constexpr uint8_t kFlexRayNull = 0x21;

const std::string kLin1 = "SET_PROP_SESSION_PORTNAME=LIN1";
const std::string kNormal = "SET_PROP_SESSION_RUNMODE=NORMAL";

// The FlexRay database mode on `port`, with `more` properties.
std::vector<std::string> FlexRayDatabase(const std::string& port, const std::string& more = "") {
  std::vector<std::string> properties = {"SET_PROP_SESSION_PORTNAME=" + port, kNormal,
                                         "SET_PROP_SESSION_ALIAS=SimDB",
                                         "SET_PROP_SESSION_CLUSTER=FlexRay"};
  if (!more.empty()) properties.push_back(more);
  return properties;
}

TEST_F(LinFlexRayTest, LinNoResponseFramesChecksumsAndStatisticsAsTheDriverSendsThem) {
  kvhost::HostClient host = StartedHost(
      {kLin1, "SET_PROP_SESSION_NO_RESPONSE_FRAMES=1", "SET_PROP_SESSION_LOG_CHECKSUM=1"});
  auto message = RecordsWhere(host, [](const RecordMessage& m) { return m.records.size() == 4; });
  ASSERT_TRUE(message.has_value());
  const Record& silent = *message->find(0x12);
  EXPECT_EQ(silent.type, kLinNoResponse);
  EXPECT_EQ(silent.payloadLength, 0u);
  // Enhanced checksums of the schedule's constant frames: the inverted carry-wrapping sum of the
  // protected identifier (0x50, 0xD3) and the data bytes.
  EXPECT_EQ(message->find(0x10)->checksum, 0x69u);
  EXPECT_EQ(message->find(0x13)->checksum, 0xF0u);
  EXPECT_EQ(message->find(0x13)->flag, 0x01) << "enhanced checksum";

  // 100 slots per second: 75 answered, 25 without response. A window on a busy machine may be
  // cut short, so a report within a few frames of the schedule is waited for.
  auto statistics =
      StatisticsWhere<LinStatistics>(host, kvhost::DecodeLinStatistics, [](const LinStatistics& s) {
        return s.dataFramesPerSecond >= 70 && s.dataFramesPerSecond <= 80 &&
               s.noResponseFramesPerSecond >= 22 && s.noResponseFramesPerSecond <= 28;
      });
  ASSERT_TRUE(statistics.has_value());
  EXPECT_EQ(statistics->errorFrames + statistics->errorFramesPerSecond, 0u);
  EXPECT_EQ(statistics->stateBits4to7, 2u) << "last error: no response";
  EXPECT_EQ(statistics->stateBits8to15, 0x12u) << "identifier of the last error";
  EXPECT_GT(statistics->dataFrames, statistics->noResponseFrames);
}

// ":memory:" runs at the host's baud rate: at the wrong one the interface sees bus-error frames,
// which enter the table and the counters only when the host asked for them.
TEST_F(LinFlexRayTest, LinBuiltInModeAtTheWrongBaudRateSeesOnlyBusErrors) {
  kvhost::HostClient quiet = StartedHost({kLin1, kNormal, "SET_PROP_SESSION_BAUDRATE=9600"});
  kvhost::HostClient errors =
      StartedHost({"SET_PROP_SESSION_PORTNAME=LIN2", kNormal, "SET_PROP_SESSION_BAUDRATE=9600",
                   "SET_PROP_SESSION_LOG_BUS_ERROR_FRAMES=1"});
  auto message = RecordsWhere(errors, [](const RecordMessage& m) { return !m.records.empty(); });
  ASSERT_TRUE(message.has_value());
  ASSERT_EQ(message->records.size(), 1u);
  EXPECT_EQ(message->records[0].type, kLinBusError);
  auto counted =
      StatisticsWhere<LinStatistics>(errors, kvhost::DecodeLinStatistics,
                                     [](const LinStatistics& s) { return s.errorFrames > 0; });
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(counted->dataFrames, 0u);

  // The quiet host gets statistics with nothing counted and never a record message.
  ASSERT_TRUE(StatisticsWhere<LinStatistics>(quiet, kvhost::DecodeLinStatistics).has_value());
  auto second = NextMessage(quiet, [](const kvhost::HostMessage& m) {
    EXPECT_NE(m.header.type, kvhost::kLinRecords);
    return m.header.type == kvhost::kStatistics;
  });
  ASSERT_TRUE(second.has_value());
  auto later = kvhost::DecodeLinStatistics(second->payload);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->errorFrames + later->dataFrames, 0u);
  EXPECT_EQ(later->stateBits4to7, 1u) << "last error: bit rate";
}

// Slot 3 carries data in even cycles and null frames in odd ones. Shown, they share its entry: the
// count follows every cycle and the type stays that of the entry's first frame while the cycle
// number follows the last frame.
TEST_F(LinFlexRayTest, FlexRayNullFramesJoinTheirSlotAndStatisticsOnlyWhenShown) {
  kvhost::HostClient shown =
      StartedHost(FlexRayDatabase("FlexRay1", "SET_PROP_SESSION_SHOW_NULL_FRAMES=1"));
  kvhost::HostClient hidden = StartedHost(FlexRayDatabase("FlexRay2"));

  auto mixed = RecordsWhere(shown, [](const RecordMessage& m) {
    const Record* slot3 = m.find(3);
    const Record* slot2 = m.find(2);
    if (slot3 == nullptr || slot2 == nullptr || slot2->count < 20) return false;
    EXPECT_LE(std::abs(int64_t{slot3->count} - int64_t{slot2->count}), 2) << "one frame per cycle";
    const bool lastWasNull = slot3->cycle % 2 == 1;
    return lastWasNull != (slot3->type == kFlexRayNull);
  });
  EXPECT_TRUE(mixed.has_value()) << "slot 3 always showed the type of its last frame";

  auto dataOnly = RecordsWhere(hidden, [](const RecordMessage& m) {
    const Record* slot3 = m.find(3);
    const Record* slot2 = m.find(2);
    return slot3 != nullptr && slot2 != nullptr && slot2->count >= 20;
  });
  ASSERT_TRUE(dataOnly.has_value());
  const Record& slot3 = *dataOnly->find(3);
  EXPECT_EQ(slot3.type, kFlexRayData);
  EXPECT_NEAR(2.0 * slot3.count, dataOnly->find(2)->count, 3.0) << "every other cycle";

  // Per 5 ms cycle: slot 1 on A and B, slots 2 and 40, and slot 3 with data in every other cycle
  // and a null frame in the others: 900 data and 100 null frames a second.
  auto statistics = StatisticsWhere<FlexRayStatistics>(
      shown, kvhost::DecodeFlexRayStatistics, [](const FlexRayStatistics& s) {
        return s.dataFramesPerSecond >= 855 && s.dataFramesPerSecond <= 945 &&
               s.nullFramesPerSecond >= 95 && s.nullFramesPerSecond <= 105;
      });
  ASSERT_TRUE(statistics.has_value());
  EXPECT_EQ(statistics->stateBits0to3, 2u) << "normal active";
  EXPECT_EQ(statistics->stateBits8to12, 1u) << "one sync slot";
  EXPECT_GT(statistics->statisticsWords[1], statistics->statisticsWords[2]) << "data over null";
  EXPECT_LT(statistics->statisticsWords[5], 64u) << "current cycle";
  EXPECT_EQ(statistics->lastStateWord, 3u) << "channels A and B active";
  auto hiddenCounts = StatisticsWhere<FlexRayStatistics>(
      hidden, kvhost::DecodeFlexRayStatistics,
      [](const FlexRayStatistics& s) { return s.dataFrames > 0; });
  ASSERT_TRUE(hiddenCounts.has_value());
  EXPECT_EQ(hiddenCounts->nullFrames, 0u);
}

// The key slot is set, before the start, only when given (the database mode above sets none); 0
// is given too, and the value may be hexadecimal. The start waits up to 3 s for the bus to
// communicate. Without alias and cluster a normal start is refused before a session opens, and
// the connection stays open without a session.
TEST_F(LinFlexRayTest, FlexRayKeySlotIsSetBeforeTheStartOnlyWhenGiven) {
  const std::tuple<std::string, std::string, uint32_t> cases[] = {{"FlexRay1", "0", 0},
                                                                  {"FlexRay2", "0x10", 16}};
  tarvix::StartRecording();
  std::optional<kvhost::HostMessage> refused;
  kvhost::HostClient plain = HostWith({"SET_PROP_SESSION_PORTNAME=FlexRay1", kNormal}, &refused);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->header.type, kvhost::kErrorText);
  EXPECT_EQ(refused->text(), "<ERROR: CMD_SESSION_START: no Alias and Cluster defined>\n");
  EXPECT_TRUE(SetPropertyCalls("FlexRay1", driver::kPropEcho).empty()) << "a session was opened";
  ExpectReply(plain, "CMD_SESSION_READ_LAST_ERROR", "<TCP Error: 0> \n");
  for (const auto& [port, text, value] : cases) {
    SCOPED_TRACE(port);
    kvhost::HostClient host =
        StartedHost(FlexRayDatabase(port, "SET_PROP_SESSION_KEY_SLOT=" + text));
    const auto set = SetPropertyCalls(port, driver::kPropKeySlot);
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(set[0].value.size(), sizeof value);
    EXPECT_EQ(ValueOf(set[0]), value);
    const auto calls = CallsOn(port);
    const auto at = [&](const std::string& operation, uint32_t id) {
      return std::find_if(calls.begin(), calls.end(),
                          [&](const tarvix::CallRecord& c) {
                            return c.operation == operation && c.id == id;
                          }) -
             calls.begin();
    };
    const auto wait = at("kxWait", driver::kWaitInterfaceCommunicating);
    EXPECT_LT(at("kxSetProperty", driver::kPropKeySlot), at("kxStart", driver::kScopeNormal));
    ASSERT_LT(wait, calls.end() - calls.begin());
    EXPECT_DOUBLE_EQ(calls[wait].timeout, 3.0);
  }
}

}  // namespace
}  // namespace kvtest
