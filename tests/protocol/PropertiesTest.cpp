// Every property message as a host receives its replies over TCP: exact texts, types, sequence
// numbers and header session fields, the values stored, and what changes while the connection
// holds a session. The handlers run on the test thread, so the test gives the connection a session
// directly and reads the stored values without racing a poll thread.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/HostClient.h"
#include "hostlink/HostConnection.h"
#include "platform/net/Socket.h"
#include "protocol/Dispatcher.h"
#include "service/Listener.h"
#include "tests/support/FakeSession.h"

namespace kvtest {
namespace {

namespace net = platform::net;
using driver::BusKind;
using nKV_DLL300::HostConnection;
using Replies = std::vector<std::string>;

constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(10);

// What header bytes 12 to 19 carry: a session's identifier count and status, or zeros.
struct Shown {
  uint32_t idCount;
  int32_t lastStatus;
};
constexpr Shown kShown{0x1234, -21};
constexpr Shown kHidden{0, 0};

// kShows: the replies carry a running session in the header; kLocked: a running session refuses
// the value (after storing it for the next one) unless it is out of range.
enum Kind { kPlain, kShows, kLocked };

struct Row {
  Kind kind;
  std::string message;
  Replies replies;  // in the order the host receives them
};

const std::string kSetPort = "SET_PROP_SESSION_PORTNAME=";
const std::string kLongTail(220, 'x');  // makes replies longer than 200 characters
const std::string kUnknownProperty = "<ERROR: unknown SETPROP command>\n";
const std::string kNoValidName = "<ERROR: no valid file name, file name KelvaneLog will be used>\n";

std::string RangeError(const std::string& property) {
  return "<ERROR: " + property + ": Value range error>\n";
}

// A switch that takes 0 and 1: 2 is a range error, then 1 and 0 are acknowledged.
void AddSwitch(std::vector<Row>& rows, Kind kind, const std::string& property) {
  rows.push_back({kind, property + "=2", {RangeError(property)}});
  rows.push_back({kind, property + "=1", {"<ACK: " + property + " 1> \n"}});
  rows.push_back({kind, property + "=0", {"<ACK: " + property + " 0> \n"}});
}

// Rows that keep or show an earlier value follow the row that set it.
std::vector<Row> Rows() {
  const std::string io = "SET_PROP_SESSION_CAN_IOMODE";
  const std::string app = "SET_PROP_SESSION_APPLICATION_PROTOCOL";
  const std::string xcvr = "SET_PROP_SESSION_TRANSCEIVER_TYPE";
  std::vector<Row> rows = {
      {kPlain, kSetPort + "CAN3", {"<ACK: SET_PROP_SESSION_PORTNAME CAN3>"}},
      {kPlain, kSetPort + "LIN1", {"<ACK: SET_PROP_SESSION_PORTNAME LIN1>"}},
      {kPlain, kSetPort + "FlexRay2", {"<ACK: SET_PROP_SESSION_PORTNAME FlexRay2>"}},
      {kPlain, kSetPort + "ETH1", {"<ERROR: WRONG PORT NAME>\n"}},
      {kPlain, kSetPort + "Flex1", {"<ERROR: WRONG PORT NAME>\n"}},
      {kPlain, kSetPort, {"<ERROR: SET_PROP_SESSION_PORTNAME: empty paramter>\n"}},
      {kPlain, kSetPort + "CAN1\n", {"<ACK: SET_PROP_SESSION_PORTNAME CAN1\n>"}},
      {kPlain,
       kSetPort + "CAN" + kLongTail,
       {"<ACK: SET_PROP_SESSION_PORTNAME CAN" + kLongTail + ">"}},
      {kPlain, "SET_PROP_SESSION_BAUDRATE=500000", {"<ACK: SET_PROP_SESSION_BAUDRATE 500000> \n"}},
      {kPlain, "SET_PROP_SESSION_BAUDRATE=abc", {"<ACK: SET_PROP_SESSION_BAUDRATE 500000> \n"}},
      {kPlain, "SET_PROP_TX_TIME_DATA=-5", {"<ACK: SETPROP_TXTIMECAN -5> \n"}},
      {kPlain, "SET_PROP_DATA_LOG_IDS_MAX=5000", {"<ACK: SET_PROP_MEM_SIZE_ID 5000> \n"}},
      {kShows, "SET_PROP_SESSION_KEY_SLOT=0xFFFFFFFF", {"<ACK: SET_PROP_SESSION_KEY_SLOT -1> \n"}},
      {kShows,
       "SET_PROP_SESSION_CANFD_BAUDRATE=2",
       {"<ACK: SET_PROP_SESSION_CANFD_BAUDRATE 2> \n"}},
      {kShows, "SET_PROP_SESSION_ISOFD_MODE=1", {"<ACK: SET_PROP_SESSION_ISOFD_MODE  1> \n"}},
      {kShows, "SET_PROP_SESSION_NODE_ADDRESS=33", {"<ACK: SET_PROP_SESSION_NODE_ADDRESS>\n"}},
      {kShows,
       "SET_PROP_SESSION_NODE_NAME=12345678901234567890",
       {"<ACK: SET_PROP_SESSION_NODE_NAME 12345678901234567890> \n"}},
      // An I/O mode out of 0 to 2 is refused, then the kept one is acknowledged.
      {kShows, io + "=2", {"<ACK: SET_PROP_SESSION_IOMODE 2> \n"}},
      {kShows, io + "=3", {RangeError(io), "<ACK: SET_PROP_SESSION_IOMODE 2> \n"}},
      {kShows, io + "=0", {"<ACK: SET_PROP_SESSION_IOMODE 0> \n"}},
      {kShows, io + "=-1", {RangeError(io), "<ACK: SET_PROP_SESSION_IOMODE 0> \n"}},
      {kShows, app + "=1", {"<ACK: SET_PROP_SESSION_APPLICATION_PROTOCOL 1> \n"}},
      {kShows, app + "=2", {RangeError(app), "<ACK: SET_PROP_SESSION_APPLICATION_PROTOCOL 1> \n"}},
      // Checked values are stored even when out of range; the log switch is read as a byte.
      {kPlain, "SET_PROP_LOGFILE=1", {"<ACK: SET_PROP_LOGFILE 1> \n"}},
      {kPlain, "SET_PROP_LOGFILE=2", {RangeError("SET_PROP_LOGFILE")}},
      {kPlain, "SET_PROP_LOGFILE=-1", {RangeError("SET_PROP_LOGFILE")}},
      {kPlain, "SET_PROP_LOGFILE=256", {"<ACK: SET_PROP_LOGFILE 0> \n"}},
      {kPlain, "SET_PROP_LOGFILE_TYPE=0", {"<ACK: SET_PROP_LOGFILE_TYPE 0> \n"}},
      {kPlain, "SET_PROP_LOGFILE_TYPE=2", {"<ACK: SET_PROP_LOGFILE_TYPE 2> \n"}},
      {kPlain, "SET_PROP_LOGFILE_TYPE=3", {RangeError("SET_PROP_LOGFILE_TYPE")}},
      {kPlain, "SET_PROP_TX_TIME_STATISTIC=999", {RangeError("SET_PROP_TX_TIME_STATISTIC")}},
      {kPlain, "SET_PROP_TX_TIME_STATISTIC=1000", {"<ACK: SET_PROP_TX_TIME_STATISTIC 1000> \n"}},
      {kPlain, "SET_PROP_TX_TIME_STATISTIC=-1", {"<ACK: SET_PROP_TX_TIME_STATISTIC -1> \n"}},
      {kShows, xcvr + "=0", {"<ACK: SET_PROP_SESSION_TRANSCEIVER_TYPE 0> \n"}},
      {kShows, xcvr + "=4", {"<ACK: SET_PROP_SESSION_TRANSCEIVER_TYPE 4> \n"}},
      {kShows, xcvr + "=5", {RangeError(xcvr)}},
      {kShows, xcvr + "=-1", {RangeError(xcvr)}},
      {kLocked, "SET_PROP_SESSION_TERMINATION=-1", {RangeError("SET_PROP_SESSION_TERMINATION")}},
      {kLocked, "SET_PROP_SESSION_RUNMODE=MASTER", {RangeError("SET_PROP_SESSION_RUNMODE")}},
      {kLocked,
       "SET_PROP_SESSION_RUNMODE=XNORMALX",
       {"<ACK: SET_PROP_SESSION_RUNMODE XNORMALX> \n"}},
      {kLocked, "SET_PROP_SESSION_ALIAS=a=b", {"<ACK: SET_PROP_SESSION_ALIAS a=b> \n"}},
      {kLocked, "SET_PROP_SESSION_CLUSTER=Body", {"<ACK: SET_PROP_SESSION_CLUSTER Body> \n"}},
      {kPlain, "SET_PROP_LOGFILE_NAME=run2", {"<ACK: SET_PROP_LOGFILE_NAME run2> \n"}},
      {kPlain, "SET_PROP_LOGFILE_VORA_GROUP_NAME=G", {"<ACK: SET_PROP_LOGFILE_VORA_GROUP_NAME G>"}},
      {kPlain,
       "SET_PROP_LOGFILE_VORA_GROUP_NAME=",
       {"<ERROR: SET_PROP_LOGFILE_VORA_GROUP_NAME: empty paramter>\n"}},
      {kPlain,
       "SET_PROP_LOGFILE_VORA_CHANNEL_NAME=F",
       {"<ACK: SET_PROP_LOGFILE_VORA_CHANNEL_NAME F>"}},
      {kShows, "CMD_NOPE", {"<ERROR: unknown command>\n"}},
      {kPlain, "SET_PROP_NOPE=1", {kUnknownProperty}},
  };
  for (const char* name : {"SHOW_NULL_FRAMES", "NO_RESPONSE_FRAMES", "LOG_CHECKSUM"}) {
    AddSwitch(rows, kShows, std::string("SET_PROP_SESSION_") + name);
  }
  for (const char* name :
       {"LOG_TRANSMITTED_FRAMES", "LISTEN_ONLY", "LOG_BUS_ERROR_FRAMES", "TERMINATION"}) {
    AddSwitch(rows, kLocked, std::string("SET_PROP_SESSION_") + name);
  }
  // A name that would put the log outside the service directory is no valid name.
  for (const char* bad : {"", "..\\..\\evil", "sub/evil", ".", ".."}) {
    rows.push_back({kPlain,
                    std::string("SET_PROP_LOGFILE_NAME=") + bad,
                    {kNoValidName, "<ACK: SET_PROP_LOGFILE_NAME KelvaneLog> \n"}});
  }
  return rows;
}

// What a message leaves stored that its replies do not show, checked right after it.
using StoredCheck = std::function<bool(const HostConnection&)>;
#define STORED(condition) [](const HostConnection& c) { return c.settings.condition; }

bool PortIs(const HostConnection& c, BusKind bus, const std::string& interfaceName) {
  return c.busType.load() == bus && c.settings.interfaceName.get() == interfaceName;
}

const std::map<std::string, StoredCheck> kStored = {
    {kSetPort + "CAN3", [](auto& c) { return PortIs(c, BusKind::kCan, "CAN3@qv_corle_tarvix"); }},
    // A name of no bus, or none, keeps the bus type but is stored.
    {kSetPort + "ETH1",
     [](auto& c) { return PortIs(c, BusKind::kFlexRay, "ETH1@qv_corle_tarvix"); }},
    {kSetPort, [](auto& c) { return PortIs(c, BusKind::kFlexRay, "@qv_corle_tarvix"); }},
    {"SET_PROP_SESSION_ISOFD_MODE=1", STORED(isoFdMode.load() == 1)},
    {"SET_PROP_SESSION_NODE_ADDRESS=33", STORED(nodeAddress.load() == 33)},
    {"SET_PROP_LOGFILE=2", STORED(logFileEnabled.load() == 2)},
    {"SET_PROP_LOGFILE=-1", STORED(logFileEnabled.load() == 255)},
    {"SET_PROP_SESSION_TERMINATION=-1", STORED(termination.load() == 0xFFFFFFFFu)},
    {"SET_PROP_SESSION_RUNMODE=MASTER", STORED(runMode.get() == "MASTER")},
    {"SET_PROP_SESSION_CLUSTER=Body", STORED(cluster.get() == "Body")},
};

// A connection over loopback TCP whose handlers the test calls; the host side reads the replies.
class PropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(nKV_DLL300::OpenListener("0", listener_), 0);
    const int32_t port = net::LocalPort(listener_);
    ASSERT_TRUE(host_.Connect("127.0.0.1", static_cast<uint16_t>(port))) << host_.error();
    net::SocketHandle accepted = net::Accept(listener_);
    ASSERT_NE(accepted, net::kInvalidSocket);
    connection_ = std::make_unique<HostConnection>(accepted, nKV_DLL300::ConnectionSetup{});
  }
  void TearDown() override {
    connection_.reset();
    if (listener_ != net::kInvalidSocket) net::Close(listener_);
  }

  // A session as its start leaves it: the port name chose its bus.
  void StartSession(BusKind bus) {
    connection_->busType.store(bus);
    auto session = std::make_unique<FakeSession>(connection_.get(), calls_, bus);
    session->idCount.store(kShown.idCount);
    session->lastStatus.store(kShown.lastStatus);
    connection_->session = std::move(session);
  }

  // Handles `text` as the dispatcher does and checks each reply it sends, in order.
  void Expect(const std::string& text, const Replies& replies, Shown shown) {
    nKV_DLL300::HandleMessageText(*connection_, text);
    for (const std::string& expected : replies) {
      auto message = host_.Receive(kDeadline);
      ASSERT_TRUE(message.has_value()) << text << ": no reply, expected " << expected;
      const uint8_t type = expected.starts_with("<ERROR") ? kvhost::kErrorText : kvhost::kText;
      EXPECT_EQ(message->text(), expected) << text;
      EXPECT_EQ(message->header.type, type) << text;
      EXPECT_EQ(message->header.sequence, sequence_++) << text;
      EXPECT_EQ(message->header.payloadLength, expected.size()) << text;
      EXPECT_EQ(message->header.idCount, shown.idCount) << text;
      EXPECT_EQ(message->header.lastStatus, shown.lastStatus) << text;
    }
  }
  // Proves that nothing was sent since the last checked reply.
  void ExpectNothingMore() { Expect("SET_PROP_FOO=1", {kUnknownProperty}, kHidden); }

  net::SocketHandle listener_ = net::kInvalidSocket;
  kvhost::HostClient host_;
  FakeSession::Calls calls_;
  std::unique_ptr<HostConnection> connection_;
  uint32_t sequence_ = 0;
};

std::string Refusal(const std::string& message, const std::string& bus) {
  return "<ERROR: " + message.substr(0, message.find('=')) + ": " + bus + " Session yet created>\n";
}

TEST_F(PropertiesTest, EveryPropertyAnswersAndStoresWithAndWithoutASession) {
  for (bool session : {false, true}) {
    SCOPED_TRACE(session ? "with a CAN session" : "without a session");
    if (session) StartSession(BusKind::kCan);
    for (const Row& row : Rows()) {
      const bool refused = session && row.kind == kLocked && !row.replies[0].starts_with("<ERROR");
      const Shown shown = session && (refused || row.kind == kShows) ? kShown : kHidden;
      Expect(row.message, refused ? Replies{Refusal(row.message, "CAN")} : row.replies, shown);
      if (auto stored = kStored.find(row.message); stored != kStored.end()) {
        EXPECT_TRUE(stored->second(*connection_)) << row.message;
      }
    }
  }
  // The port names set meanwhile do not change the kind of the running session.
  Expect("SET_TX_PROP_FOO=1", {kUnknownProperty}, kHidden);
  ExpectNothingMore();
}

// A session of no known bus refuses silently; transmit properties reach only a CAN session.
TEST_F(PropertiesTest, RefusalsNameTheBusOfTheSessionAndOnlyCanTakesTransmitProperties) {
  const std::pair<BusKind, std::string> buses[] = {
      {BusKind::kLin, "LIN"}, {BusKind::kFlexRay, "FR"}, {BusKind::kNone, ""}};
  for (const auto& [bus, word] : buses) {
    StartSession(bus);
    const std::string cluster = "SET_PROP_SESSION_CLUSTER=Body";
    Expect(cluster, word.empty() ? Replies{} : Replies{Refusal(cluster, word)}, kShown);
    Expect("SET_TX_PROP_FOO=1", {}, kHidden);
  }
  ExpectNothingMore();
}

TEST_F(PropertiesTest, LogFileNameIsRefusedOnlyWhileASessionLogs) {
  Expect("SET_PROP_LOGFILE=1", {"<ACK: SET_PROP_LOGFILE 1> \n"}, kHidden);
  Expect("SET_PROP_LOGFILE_NAME=first", {"<ACK: SET_PROP_LOGFILE_NAME first> \n"}, kHidden);
  StartSession(BusKind::kCan);
  Expect("SET_PROP_LOGFILE_NAME=", {"<ERROR: SET_PROP_LOGFILE_NAME, logging is active>\n"},
         kHidden);
  EXPECT_EQ(connection_->settings.logFileName.get(), "first");
  Expect("SET_PROP_LOGFILE=0", {"<ACK: SET_PROP_LOGFILE 0> \n"}, kHidden);
  Expect("SET_PROP_LOGFILE_NAME=second", {"<ACK: SET_PROP_LOGFILE_NAME second> \n"}, kHidden);
  ExpectNothingMore();
}

}  // namespace
}  // namespace kvtest
