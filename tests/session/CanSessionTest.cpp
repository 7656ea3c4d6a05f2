// A host monitors the simulated CAN buses over TCP: statistics, database rates, J1939.
#include <gtest/gtest.h>

#include "driver/Properties.h"
#include "tarvix/TarvixControl.h"
#include "tests/support/BusSessionFixture.h"

namespace kvtest {
namespace {

using Payload = std::vector<uint8_t>;

const std::string kCan1 = "SET_PROP_SESSION_PORTNAME=CAN1";
const std::string kCan2 = "SET_PROP_SESSION_PORTNAME=CAN2";
const std::string kNormal = "SET_PROP_SESSION_RUNMODE=NORMAL";
const std::string kBusErrors = "SET_PROP_SESSION_LOG_BUS_ERROR_FRAMES=1";

constexpr uint32_t kBodyExtended = 0x18FEF100 | kExtendedFlag;
// Bus load in 0.01 % units of the default body traffic at 500 kbit/s: the mean durations with and
// without worst-case stuff bits of 100 standard 8-byte, 20 standard 3-byte and 10 extended 8-byte
// frames a second take 30 ms.
constexpr double kBodyBusLoad = 300;

using CanSessionTest = BusSessionTest;

// The full table lists only its two first identifiers, yet its statistics count the whole bus;
// bus-error frames show only to the host that asked for them. A subordinate session learns the bit
// rate its frame durations take from the interface.
TEST_F(CanSessionTest, StatisticsCountTheWholeBusWhateverTheTableShows) {
  kvhost::HostClient full = StartedHost({kCan1, "SET_PROP_DATA_LOG_IDS_MAX=2"});
  kvhost::HostClient logging = StartedHost({kCan2, kBusErrors});
  auto withErrors = RecordsWhere(
      logging, [](const RecordMessage& m) { return m.find(0, kTypeBusError) != nullptr; });
  ASSERT_TRUE(withErrors.has_value());
  EXPECT_EQ(withErrors->find(0, kTypeBusError)->payloadLength, 0u);
  auto message = RecordsWhere(
      full, [](const RecordMessage& m) { return !m.records.empty() && m.records[0].count > 50; });
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->records.size(), 2u);
  EXPECT_EQ(message->header.idCount, 2u);

  // A full window of each (the first period began with the session).
  ASSERT_TRUE(NextStatistics(full).has_value());
  ASSERT_TRUE(NextStatistics(logging).has_value());
  auto a = NextStatistics(full);
  auto b = NextStatistics(logging);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NEAR(b->standardFramesPerSecond, 120.0, 12.0);
  EXPECT_NEAR(b->extendedFramesPerSecond, 10.0, 2.0);
  EXPECT_NEAR(b->remoteFramesPerSecond, 2.0, 1.0);
  EXPECT_NEAR(b->errorFramesPerSecond, 1.0, 1.0);
  EXPECT_NEAR(b->busLoad, kBodyBusLoad, 30.0);
  EXPECT_GE(b->peakBusLoad, b->busLoad);
  EXPECT_GT(b->standardFrames, b->standardFramesPerSecond);
  EXPECT_EQ(b->faultCode, 0u);
  EXPECT_NEAR(a->standardFramesPerSecond, b->standardFramesPerSecond, 12.0);
  EXPECT_NEAR(a->extendedFramesPerSecond, b->extendedFramesPerSecond, 2.0);
  EXPECT_NEAR(a->remoteFramesPerSecond, b->remoteFramesPerSecond, 1.0);
  EXPECT_NEAR(a->busLoad, b->busLoad, 30.0);
}

// The database's rates replace the host's: read back as a host reads them, and an FD cluster's
// data rate gives its bus load. A bit rate without digits keeps the stored one. A refused I/O mode
// is acknowledged with the one kept.
TEST_F(CanSessionTest, DatabaseModeTakesTheRatesFromTheDatabase) {
  const struct {
    std::string port;
    std::string cluster;
    std::string rateReply;
  } cases[] = {
      {"CAN1", "Body", "<ACK: SET_PROP_SESSION_BAUDRATE 500000> \n"},
      {"CAN5", "FD", "<ACK: SET_PROP_SESSION_CANFD_BAUDRATE 2000000> \n"},
      {"LIN1", "LIN", "<ACK: SET_PROP_SESSION_BAUDRATE 19200> \n"},
      {"FlexRay1", "FlexRay", "<ACK: SET_PROP_SESSION_BAUDRATE 10000000> \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    kvhost::HostClient host =
        StartedHost({"SET_PROP_SESSION_PORTNAME=" + c.port, kNormal, "SET_PROP_SESSION_ALIAS=SimDB",
                     "SET_PROP_SESSION_CLUSTER=" + c.cluster, "SET_PROP_SESSION_BAUDRATE=9600"});
    const std::string query = c.rateReply.substr(6, c.rateReply.find(' ', 6) - 6) + "=?";
    ExpectReply(host, query, c.rateReply);
    if (c.port == "CAN1") {
      ExpectReply(host, "SET_PROP_SESSION_CAN_IOMODE=9",
                  "<ERROR: SET_PROP_SESSION_CAN_IOMODE: Value range error>\n", kvhost::kErrorText);
      auto kept = NextMessage(
          host, [](const kvhost::HostMessage& m) { return m.header.type == kvhost::kText; });
      EXPECT_TRUE(kept && kept->text() == "<ACK: SET_PROP_SESSION_IOMODE 0> \n");
    }
    if (c.port.starts_with("CAN")) {
      ASSERT_TRUE(NextStatistics(host).has_value());  // the first period began with the session
      auto statistics = NextStatistics(host);
      ASSERT_TRUE(statistics.has_value());
      EXPECT_GT(statistics->busLoad, 0u);
    }
    ExpectReply(host, "CMD_SESSION_TERMINATE", "<ACK: CMD_SESSION_TERMINATE>\n");
  }
}

// A second node that wants the claimed address on the same bus fails its start.
TEST_F(CanSessionTest, J1939SessionClaimsItsAddressAndSeesExtendedFramesAsJ1939) {
  const std::vector<std::string> j1939 = {"SET_PROP_SESSION_APPLICATION_PROTOCOL=1",
                                          "SET_PROP_SESSION_NODE_ADDRESS=128"};
  tarvix::StartRecording();
  kvhost::HostClient host = StartedHost({kCan1, j1939[0], j1939[1]});
  auto message = RecordsWhere(host, [](const RecordMessage& m) {
    return m.find(kBodyExtended, 0xC0) != nullptr && m.find(0x100) != nullptr;
  });
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->find(kBodyExtended, 0xC0)->payloadLength, 8u);
  const auto address = SetPropertyCalls("CAN1", driver::kPropJ1939NodeAddress);
  ASSERT_EQ(address.size(), 1u);
  EXPECT_EQ(address[0].value, (Payload{0x80, 0, 0, 0}));
  ExpectReply(host, "CMD_SESSION_READ_LAST_ERROR", "<CAN Error: 0>  <TCP Error: 0> \n");

  std::optional<kvhost::HostMessage> refused;
  HostWith({kCan2, j1939[0], j1939[1]}, &refused);  // the address is not claimed
  EXPECT_TRUE(refused && refused->text() == "<ERROR: -1074384374>\n");
}

}  // namespace
}  // namespace kvtest
