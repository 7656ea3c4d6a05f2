// A host defines, starts, updates and stops a frame on CAN3; a second host watches CAN4 on the
// same quiet test bus and sees exactly that frame, and the driver gets the values of the frame.
// Transmit messages by session kind: acknowledged on CAN, acknowledged and nothing else on LIN and
// FlexRay, dropped unanswered without a CAN session.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "driver/Properties.h"
#include "driver/Sessions.h"
#include "driver/Status.h"
#include "hostlink/HostLink.h"
#include "tarvix/TarvixControl.h"
#include "tests/support/BusSessionFixture.h"

namespace kvtest {
namespace {

using Bytes = std::vector<uint8_t>;
using Record = kvhost::IdentifierRecord;
using Value = std::optional<uint64_t>;

constexpr uint32_t kTxId = 0x123;
constexpr uint8_t kTypeFdBrs = 0x18;
constexpr uint8_t kEchoFlag = 0x80;
const std::string kRecordPeriod = "SET_PROP_TX_TIME_DATA=100";
// Record messages that pass while a stopped frame must not be counted again (at 100 ms each,
// far longer than the 50 ms repetition).
constexpr int kQuietMessages = 6;
// How long a host waits for a message between two heartbeats of its neighbour.
constexpr std::chrono::milliseconds kHeartbeatPoll = 100ms;

const std::vector<std::string> kTxProperties = {
    "SET_TX_PROP_PAYLOAD_LENGTH=8", "SET_TX_PROP_EXTENDED_ID=1",   "SET_TX_PROP_FRAME_TYPE=0",
    "SET_TX_PROP_TIMING_TYPE=1",    "SET_TX_PROP_CYCLIC_RATE=0,5", "SET_TX_PROP_PAYLOAD=1,2",
    "SET_TX_PROP_IDENTIFIER=16"};

// True when the driver was asked to build or use a transmit database or output session.
bool AnyTransmitCall() {
  for (const tarvix::CallRecord& call : tarvix::RecordedCalls()) {
    if (call.operation.starts_with("kxdb") || call.operation == "kxWriteFrame") return true;
  }
  return false;
}

// The last recorded `operation` call (on `reference` when given, of property `id` when given).
std::optional<tarvix::CallRecord> LastCall(const std::string& operation, int64_t id = -1,
                                           uint32_t reference = 0) {
  std::optional<tarvix::CallRecord> found;
  for (const tarvix::CallRecord& call : tarvix::RecordedCalls()) {
    if (call.operation == operation && (id < 0 || call.id == id) &&
        (reference == 0 || call.reference == reference)) {
      found = call;
    }
  }
  return found;
}

// The value of the last `operation` call on property `id`; nullopt when it was not set.
Value ValueSet(const std::string& operation, uint32_t id, uint32_t reference = 0) {
  auto call = LastCall(operation, id, reference);
  return call ? Value(ValueOf(*call)) : std::nullopt;
}

class TransmitTest : public BusSessionTest {
 protected:
  // A CAN session on CAN3 at the test bus's rates, classic unless `canIoMode` says FD, with
  // `more` properties.
  kvhost::HostClient Transmitter(uint32_t canIoMode = 0,
                                 const std::vector<std::string>& more = {}) {
    std::vector<std::string> properties = {
        "SET_PROP_SESSION_PORTNAME=CAN3",
        "SET_PROP_SESSION_RUNMODE=NORMAL",
        "SET_PROP_SESSION_BAUDRATE=500000",
        "SET_PROP_SESSION_CANFD_BAUDRATE=2000000",
        "SET_PROP_SESSION_CAN_IOMODE=" + std::to_string(canIoMode),
        kRecordPeriod};
    properties.insert(properties.end(), more.begin(), more.end());
    return StartedHost(properties);
  }

  // Watches CAN4 as the bus runs, with a record message every 100 ms.
  kvhost::HostClient Monitor() {
    return StartedHost({"SET_PROP_SESSION_PORTNAME=CAN4", kRecordPeriod});
  }

  // Sends each message and checks its acknowledgement, "<ACK: NAME>\n".
  void Define(kvhost::HostClient& host, const std::vector<std::string>& messages) {
    for (const std::string& message : messages)
      ExpectReply(host, message, "<ACK: " + message.substr(0, message.find('=')) + ">\n");
  }

  // Sends `command` and waits until the service has carried it out (it acknowledges first).
  void Done(kvhost::HostClient& host, const std::string& command) {
    Define(host, {command});
    ASSERT_TRUE(Command(host, "CMD_SESSION_READ_LAST_ERROR").has_value());
  }

  // The first record of `identifier` and `type` counted at least `atLeast` times.
  std::optional<Record> SeenCount(kvhost::HostClient& host, uint32_t atLeast,
                                  uint32_t identifier = kTxId, uint8_t type = kTypeData) {
    auto message = RecordsWhere(host, [&](const RecordMessage& m) {
      const Record* record = m.find(identifier, type);
      return record != nullptr && record->count >= atLeast;
    });
    if (!message) return std::nullopt;
    return *message->find(identifier, type);
  }

  // The count of `identifier` in the next record message, 0 when it is not listed. A session
  // with an empty table sends no records, so a statistics message (once a second) also ends the
  // wait, giving `noNews`.
  std::optional<uint32_t> NextCount(kvhost::HostClient& host, uint32_t identifier = kTxId,
                                    uint32_t noNews = 0) {
    auto message = NextMessage(host, [](const kvhost::HostMessage& m) {
      return m.header.type == kvhost::kCanRecords || m.header.type == kvhost::kStatistics;
    });
    if (!message) return std::nullopt;
    if (message->header.type == kvhost::kStatistics) return noNews;
    auto records = kvhost::DecodeCanRecords(message->payload, message->header.idCount);
    if (!records) return std::nullopt;
    for (const Record& record : *records) {
      if (record.identifier == identifier) return record.count;
    }
    return 0u;
  }

  // The frame is no longer on the bus: its count stays the same over several record messages.
  // The first message may still hold a frame that was in flight at the stop.
  void ExpectCountStops(kvhost::HostClient& monitor, uint32_t identifier = kTxId) {
    ASSERT_TRUE(NextCount(monitor, identifier).has_value());
    auto settled = NextCount(monitor, identifier);
    ASSERT_TRUE(settled.has_value());
    for (int i = 0; i < kQuietMessages; ++i) {
      EXPECT_EQ(NextCount(monitor, identifier, *settled), settled) << "still being sent";
    }
  }

  void DefineCyclic(kvhost::HostClient& host) {
    Define(host, {"SET_TX_PROP_IDENTIFIER=291", "SET_TX_PROP_PAYLOAD_LENGTH=5",
                  "SET_TX_PROP_PAYLOAD=1,2,3", "SET_TX_PROP_TIMING_TYPE=0",
                  "SET_TX_PROP_CYCLIC_RATE=0,05"});
  }
};

TEST_F(TransmitTest, EventFrameGoesOutOncePerStartWithItsIdentifierLengthAndPayload) {
  kvhost::HostClient sender = Transmitter();
  kvhost::HostClient monitor = Monitor();
  Define(sender, {"SET_TX_PROP_IDENTIFIER=291", "SET_TX_PROP_PAYLOAD_LENGTH=5",
                  "SET_TX_PROP_PAYLOAD=1,2,3", "SET_TX_PROP_TIMING_TYPE=1", "CMD_TX_START"});
  auto first = SeenCount(monitor, 1);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->count, 1u);
  EXPECT_EQ(first->payloadLength, 5u);
  EXPECT_EQ(first->payload, (Bytes{1, 2, 3, 0, 0}));
  EXPECT_EQ(NextCount(sender), 0u) << "an echo without asking for it";
  tarvix::StartRecording();
  Done(sender, "SET_TX_PROP_PAYLOAD=7");
  EXPECT_FALSE(LastCall("kxWriteFrame").has_value()) << "an event frame's update is only stored";

  Define(sender, {"CMD_TX_START"});
  ASSERT_TRUE(SeenCount(monitor, 2).has_value());
  for (int i = 0; i < kQuietMessages; ++i)
    EXPECT_EQ(NextCount(monitor), 2u) << "an event frame repeated";

  // A stop empties the payload: the next start sends the length in zeros.
  Define(sender, {"CMD_TX_STOP", "CMD_TX_START"});
  auto third = SeenCount(monitor, 3);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->payload, (Bytes{0, 0, 0, 0, 0}));
}

TEST_F(TransmitTest, CyclicFrameRepeatsFollowsUpdatesIsReplacedByASecondStartAndEndsWithStop) {
  kvhost::HostClient sender = Transmitter();
  kvhost::HostClient monitor = Monitor();
  DefineCyclic(sender);
  Define(sender, {"CMD_TX_START"});

  ASSERT_TRUE(SeenCount(monitor, 3).has_value()) << "the frame does not repeat";
  Define(sender, {"SET_TX_PROP_PAYLOAD=9,8,7"});
  EXPECT_TRUE(RecordsWhere(monitor, [](const RecordMessage& m) {
    const Record* r = m.find(kTxId, kTypeData);
    return r != nullptr && r->payload == Bytes{9, 8, 7, 0, 0};
  }));

  // A second start replaces the running frame instead of adding one; the stop ends it.
  Define(sender, {"SET_TX_PROP_IDENTIFIER=292", "CMD_TX_START"});
  ASSERT_TRUE(SeenCount(monitor, 3, kTxId + 1).has_value());
  ExpectCountStops(monitor, kTxId);
  Define(sender, {"CMD_TX_STOP"});
  ExpectCountStops(monitor, kTxId + 1);
}

// What each kind of frame hands the driver, and what the other interface sees of it. FD clusters
// (I/O mode above 0) also get the data rate; frame types 0x08, 0x10, 0x18 choose the frame's I/O
// mode 0, 1, 2 unless the ISO FD mode is set; an event frame goes to a queued session and the
// start waits until it was sent, a cyclic one to a single-point session. A session that logs
// transmitted frames sees its own frame as an echo (one that does not, in the event test).
TEST_F(TransmitTest, EachKindOfFrameReachesTheDriverAndTheOtherInterface) {
  const struct {
    uint32_t canIoMode, isoFdMode, logTransmitted, identifier, extended, frameType, length,
        timingType;
    Value frameMode;
    bool watched;
  } rows[] = {
      {0, 0, 0, 801, 0, 1, 0, 1, {}, true},       // remote
      {0, 0, 1, 28036592, 1, 0, 8, 1, {}, true},  // extended, and echoed to the sender
      {2, 0, 0, 512, 0, 0x18, 12, 0, 2, true},    // FD with bit-rate switching, cyclic
      {1, 0, 0, 513, 0, 0x10, 0, 1, 1, false},   {2, 0, 0, 514, 0, 0x08, 0, 4, 0, false},
      {2, 1, 0, 515, 0, 0x18, 0, 1, {}, false},  // non-ISO FD mode
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.identifier);
    tarvix::ResetToDefaults();
    StartService();
    kvhost::HostClient sender = Transmitter(
        row.canIoMode,
        {"SET_PROP_SESSION_ISOFD_MODE=" + std::to_string(row.isoFdMode),
         "SET_PROP_SESSION_LOG_TRANSMITTED_FRAMES=" + std::to_string(row.logTransmitted)});
    kvhost::HostClient monitor = Monitor();
    std::string payload;
    for (uint32_t i = 1; i <= row.length; ++i) payload += std::to_string(i) + ",";
    Define(sender, {"SET_TX_PROP_IDENTIFIER=" + std::to_string(row.identifier),
                    "SET_TX_PROP_EXTENDED_ID=" + std::to_string(row.extended),
                    "SET_TX_PROP_FRAME_TYPE=" + std::to_string(row.frameType),
                    "SET_TX_PROP_PAYLOAD_LENGTH=" + std::to_string(row.length),
                    "SET_TX_PROP_PAYLOAD=" + payload,
                    "SET_TX_PROP_TIMING_TYPE=" + std::to_string(row.timingType),
                    "SET_TX_PROP_CYCLIC_RATE=0,05"});
    tarvix::StartRecording();
    Done(sender, "CMD_TX_START");
    const std::pair<uint32_t, Value> databaseValues[] = {
        {driver::kPropClusterApplicationProtocol, 0},
        {driver::kPropClusterBaudRate, 500000},
        {driver::kPropClusterCanIoMode, row.canIoMode},
        {driver::kPropClusterCanFdBaudRate, row.canIoMode ? Value(2000000) : std::nullopt},
        {driver::kPropFrameExtendedId, row.extended ? Value(1) : std::nullopt},
        {driver::kPropFrameIdentifier, row.identifier},
        {driver::kPropFramePayloadLength, row.length},
        {driver::kPropFrameCyclicRate, std::bit_cast<uint64_t>(0.05)},
        {driver::kPropFrameTimingType, row.timingType},
        {driver::kPropFrameCanIoMode, row.frameMode}};
    for (const auto& [id, value] : databaseValues)
      EXPECT_EQ(ValueSet("kxdbSetProperty", id), value) << std::hex << id;
    const bool event = row.timingType == driver::kTimingEventData;
    auto created = LastCall("kxCreateSession");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->id, event ? driver::kModeOutputQueued : driver::kModeOutputSinglePoint);
    EXPECT_EQ(std::vector<std::string>(created->texts.begin() + 1, created->texts.end()),
              (std::vector<std::string>{"Cluster", "TxFrame", "CAN3"}));
    const std::pair<uint32_t, Value> sessionValues[] = {{driver::kPropBaudRate, 500000},
                                                        {driver::kPropTermination, 0},
                                                        {driver::kPropTransceiverType, 0}};
    for (const auto& [id, value] : sessionValues)
      EXPECT_EQ(ValueSet("kxSetProperty", id, created->result), value) << std::hex << id;
    EXPECT_EQ(LastCall("kxWait", driver::kWaitTransmitComplete).has_value(), event);
    if (!row.watched) continue;

    const uint32_t seenIdentifier = row.identifier | (row.extended ? kExtendedFlag : 0);
    const uint8_t seenType = row.frameType == 1 ? kTypeRemote : row.frameType;
    auto seen = SeenCount(monitor, 1, seenIdentifier, seenType);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->payloadLength, row.frameType == 1 ? 0 : row.length);
    for (uint32_t i = 0; i < seen->payload.size(); ++i) EXPECT_EQ(seen->payload[i], i + 1);
    if (row.logTransmitted != 0) {
      auto echo = SeenCount(sender, 1, seenIdentifier);
      ASSERT_TRUE(echo.has_value());
      EXPECT_EQ(echo->echo, kEchoFlag);
    }
  }
}

// A failing step leaves nothing written; the stop releases what was made and the next start
// writes.
TEST_F(TransmitTest, FailedStartIsUndoneByTheStopAndTheNextStartWrites) {
  const std::pair<const char*, int32_t> failures[] = {
      {"kxdbOpenDatabase", driver::kOutOfMemory}, {"kxCreateSession", driver::kInterfaceNotFound}};
  kvhost::HostClient sender = Transmitter();
  Define(sender, {"SET_TX_PROP_IDENTIFIER=291", "SET_TX_PROP_PAYLOAD_LENGTH=1"});
  for (const auto& [operation, status] : failures) {
    SCOPED_TRACE(operation);
    tarvix::InjectStatus(operation, "", status, false);
    tarvix::StartRecording();
    Done(sender, "CMD_TX_START");
    EXPECT_FALSE(LastCall("kxWriteFrame").has_value());
    const auto opened = LastCall("kxdbOpenDatabase");
    ASSERT_TRUE(opened.has_value());
    Done(sender, "CMD_TX_STOP");
    EXPECT_EQ(LastCall("kxdbCloseDatabase").has_value(), opened->status == 0);
    tarvix::StartRecording();
    Done(sender, "CMD_TX_START");
    EXPECT_TRUE(LastCall("kxWriteFrame").has_value());
    Define(sender, {"CMD_TX_STOP"});
  }
}

// Terminate, a closed socket and a lost heartbeat each stop a cyclic frame and clear the sender's
// receive and output sessions, while the monitor, kept alive by its heartbeats, stays connected.
TEST_F(TransmitTest, EveryEndOfTheConnectionStopsTheFrameAndClearsTheSessions) {
  heartbeatLimitMs_ = kTestHeartbeatLimitMs;
  enum class End { kTerminate, kCloseSocket, kHeartbeatLoss };
  for (End end : {End::kTerminate, End::kCloseSocket, End::kHeartbeatLoss}) {
    SCOPED_TRACE(static_cast<int>(end));
    tarvix::ResetToDefaults();
    StartService();
    tarvix::StartRecording();
    kvhost::HostClient sender = Transmitter();
    kvhost::HostClient monitor = Monitor();
    DefineCyclic(sender);
    Define(sender, {"CMD_TX_START"});
    ASSERT_TRUE(SeenCount(monitor, 3).has_value());

    if (end == End::kTerminate) {
      Define(sender, {"CMD_SESSION_TERMINATE"});
      EXPECT_TRUE(sender.WaitForClose(kReplyDeadline));
    } else if (end == End::kCloseSocket) {
      sender.Close();
    } else {
      std::optional<kvhost::HostMessage> farewell;
      ASSERT_TRUE(WaitUntil([&] {
        SendAndWaitDispatched(monitor, "CMD_HEARTBEAT");
        farewell = NextMessage(
            sender,
            [](const kvhost::HostMessage& m) { return m.header.type == kvhost::kErrorText; },
            kHeartbeatPoll);
        return farewell.has_value();
      }));
      EXPECT_EQ(farewell->text(), nKV_DLL300::kHeartbeatErrorText);
      EXPECT_TRUE(sender.WaitForClose(kReplyDeadline));
    }
    EXPECT_TRUE(WaitUntil([&] { return ClearsOn("CAN3") >= 2; }));
    ASSERT_TRUE(WaitUntil([&] { return service().statistics().connectionsEnded.load() >= 1; }));
    EXPECT_EQ(service().statistics().connectionsEnded.load(), 1u) << "the active host was ended";
    // The monitor's unread messages predate the end: a fresh watcher finds the bus quiet until
    // its first statistics message.
    kvhost::HostClient watcher = Monitor();
    EXPECT_TRUE(NextMessage(watcher, [](const kvhost::HostMessage& m) {
      if (m.header.type == kvhost::kCanRecords) {
        EXPECT_EQ(m.header.idCount, 0u) << "the frame is still being sent";
      }
      return m.header.type == kvhost::kStatistics;
    }));
  }
}

// Transmit properties are acknowledged on a CAN session only and dropped unanswered elsewhere;
// LIN and FlexRay sessions acknowledge the transmit commands and send nothing. Each bus answers
// the session commands with its own texts, and terminating clears its driver session.
TEST_F(TransmitTest, TransmitAndSessionCommandsByKindOfSession) {
  const std::pair<const char*, std::string> rows[] = {
      {"CAN3", "CAN"}, {"CAN2", ""}, {"LIN1", "LIN"}, {"FlexRay1", "FlexRay"}};
  for (const auto& [port, bus] : rows) {
    SCOPED_TRACE(port);
    const std::string name = std::string("SET_PROP_SESSION_PORTNAME=") + port;
    kvhost::HostClient host = bus.empty() ? ConnectHost() : StartedHost({name});
    if (bus.empty()) {
      ASSERT_TRUE(Command(host, name).has_value());  // a CAN port, but no session
    } else {
      ExpectReply(host, "CMD_SESSION_START", "<ERROR: " + bus + " session is already started>\n",
                  kvhost::kErrorText);
    }
    tarvix::StartRecording();
    if (bus == "CAN") {
      Define(host, kTxProperties);
    } else {
      Define(host, {"CMD_TX_START", "CMD_TX_STOP"});
      for (const std::string& message : kTxProperties) SendAndWaitDispatched(host, message);
      ExpectReply(host, "CMD_SESSION_READ_LAST_ERROR",
                  (bus.empty() ? "" : "<" + bus + " Error: 0>  ") + "<TCP Error: 0> \n");
      EXPECT_FALSE(AnyTransmitCall());
    }
    if (bus.empty()) continue;
    ExpectReply(host, "CMD_SESSION_TERMINATE", "<ACK: CMD_SESSION_TERMINATE>\n");
    EXPECT_TRUE(host.WaitForClose(kReplyDeadline));
    EXPECT_TRUE(WaitUntil([&] { return ClearsOn(port) > 0; }));
  }
}

}  // namespace
}  // namespace kvtest
