// The session commands over TCP: their texts with and without a session, and how sessions end.
#include <gtest/gtest.h>

#include <chrono>

#include "bus/CBusSystem.h"
#include "driver/Status.h"
#include "tarvix/TarvixControl.h"
#include "tests/support/BusSessionFixture.h"

namespace kvtest {
namespace {

using CanSessionTest = BusSessionTest;

const std::string kCan1 = "SET_PROP_SESSION_PORTNAME=CAN1";

bool IsRecords(const kvhost::HostMessage& m) { return m.header.type == kvhost::kCanRecords; }

struct CommandCase {
  const char* command;
  const char* reply;  // nullptr: no reply at all
  uint8_t type = kvhost::kText;
};

// Without a session every command keeps the connection, except terminate.
TEST_F(CanSessionTest, CommandsWithoutASessionAnswerWithTheirTexts) {
  const CommandCase cases[] = {
      {"CMD_SESSION_START", "<ERROR: WRONG PORT NAME>\n", kvhost::kErrorText},
      {"CMD_SESSION_STOP", nullptr},
      {"CMD_SESSION_READ_LAST_ERROR", "<TCP Error: 0> \n"},
      {"CMD_SESSION_RESET", "<ACK: CMD_SESSION_RESET>\n"},
      {"CMD_HEARTBEAT", nullptr},
      {"CMD_TX_START", "<ACK: CMD_TX_START>\n"},
      {"CMD_TX_STOP", "<ACK: CMD_TX_STOP>\n"},
  };
  kvhost::HostClient host = ConnectHost();
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.reply == nullptr) {
      // A command without reply: the reply of the next command must be the next text.
      SendAndWaitDispatched(host, c.command);  // one command per receive
      ExpectReply(host, "CMD_SESSION_READ_LAST_ERROR", "<TCP Error: 0> \n");
      continue;
    }
    auto reply = ExpectReply(host, c.command, c.reply, c.type);
    EXPECT_EQ(reply ? reply->header.idCount : 99u, 0u);
  }
  ExpectReply(host, "CMD_SESSION_TERMINATE", "<ACK: CMD_SESSION_TERMINATE>\n");
  EXPECT_TRUE(host.WaitForClose(kReplyDeadline));
}

// A port name of another bus set meanwhile is stored for the next session; refusals keep
// following the running one. A reset empties the table at the next send; a stopped session sends
// nothing more.
TEST_F(CanSessionTest, CommandsOnARunningSessionAnswerWithTheirTexts) {
  const std::string canRefusal = "<ERROR: SET_PROP_SESSION_LISTEN_ONLY: CAN Session yet created>\n";
  const std::string started = "<ERROR: CAN session is already started>\n";
  kvhost::HostClient host = StartedHost({kCan1, "SET_PROP_TX_TIME_DATA=50"});
  // Records are in the table before the commands, so each command's header shows them; of the
  // property replies only the refusal by the session does.
  ASSERT_TRUE(RecordsWhere(host, AllFour));
  auto expect = [&](const char* command, const std::string& text, uint8_t type, uint32_t ids) {
    auto reply = ExpectReply(host, command, text, type);
    EXPECT_EQ(reply ? reply->header.idCount : 99u, ids) << command;
  };
  expect("CMD_SESSION_START", started, kvhost::kErrorText, 4);
  expect("CMD_SESSION_READ_LAST_ERROR", "<CAN Error: 0>  <TCP Error: 0> \n", kvhost::kText, 4);
  expect("SET_PROP_SESSION_PORTNAME=LIN1", "<ACK: SET_PROP_SESSION_PORTNAME LIN1>", kvhost::kText,
         0);
  expect("SET_PROP_SESSION_LISTEN_ONLY=1", canRefusal, kvhost::kErrorText, 4);
  expect("CMD_SESSION_START", started, kvhost::kErrorText, 4);
  expect("CMD_TX_START", "<ACK: CMD_TX_START>\n", kvhost::kText, 4);
  expect("CMD_TX_STOP", "<ACK: CMD_TX_STOP>\n", kvhost::kText, 4);
  ASSERT_TRUE(RecordsWhere(host, [](const RecordMessage& m) {
    const auto* r = m.find(0x100);
    return r != nullptr && r->count > 60;
  })) << "the other port name stopped the session";

  ExpectReply(host, "CMD_SESSION_RESET", "<ACK: CMD_SESSION_RESET>\n");
  auto after = NextRecords(host);
  ASSERT_TRUE(after.has_value());
  const auto* counter = after->find(0x100);
  ASSERT_NE(counter, nullptr);
  EXPECT_LT(counter->count, 40u);  // the table was emptied at most one period (5 frames) before

  ASSERT_TRUE(RecordsWhere(host, AllFour));
  expect("CMD_SESSION_STOP", "<ACK: CMD_SESSION_STOP>\n", kvhost::kText, 4);
  // The loop may finish the pass it was in; the reply to this command comes after that pass.
  expect("CMD_SESSION_START", started, kvhost::kErrorText, 4);
  EXPECT_FALSE(NextMessage(host, IsRecords, std::chrono::milliseconds(500)).has_value())
      << "records were sent ten periods after the stop";
}

// A host reads the status of the session's failing driver reads, in the statistics header and as
// its last error; a failed read does not end the polling, and reading nothing yet is no failure,
// neither while polling nor when the loop ends.
TEST_F(CanSessionTest, LastErrorShowsTheSessionsFailingReads) {
  const struct {
    const char* operation;
    int32_t status;
    bool persistent;
    int32_t shown;
  } rows[] = {{"kxReadState", driver::kUnknownState, true, driver::kUnknownState},
              {"kxReadFrame", driver::kInvalidFrame, false, driver::kInvalidFrame},
              {"kxReadFrame", nKV_DLL300::kReadNothingYet, true, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    tarvix::ResetToDefaults();
    tarvix::InjectStatus(row.operation, "CAN1", row.status, row.persistent);
    kvhost::HostClient host = StartedHost({kCan1});
    auto statistics = NextMessage(
        host, [](const kvhost::HostMessage& m) { return m.header.type == kvhost::kStatistics; });
    ASSERT_TRUE(statistics.has_value());
    EXPECT_EQ(statistics->header.lastStatus, row.shown);
    if (!row.persistent) {
      EXPECT_TRUE(RecordsWhere(host, AllFour)) << "polling goes on";
    }
    ExpectReply(host, "CMD_SESSION_STOP", "<ACK: CMD_SESSION_STOP>\n");
    ExpectReply(host, "CMD_SESSION_READ_LAST_ERROR",
                "<CAN Error: " + std::to_string(row.shown) + ">  <TCP Error: 0> \n");
  }
}

// A start the driver refuses is answered with the driver's status and ends the connection; a
// driver session it had opened is closed.
TEST_F(CanSessionTest, DriverFailureAtStartIsReportedAndEndsTheConnection) {
  const std::vector<std::string> flexRay = {
      "SET_PROP_SESSION_PORTNAME=FlexRay1", "SET_PROP_SESSION_RUNMODE=NORMAL",
      "SET_PROP_SESSION_ALIAS=SimDB", "SET_PROP_SESSION_CLUSTER=FlexRay"};
  const struct {
    const char* operation;  // the call that fails, nullptr: none is made to fail
    std::vector<std::string> properties;
    int32_t status;
  } rows[] = {
      {"kxCreateSession", {kCan1}, driver::kInterfaceNotFound},
      // The built-in database at the host's rate: 0.
      {nullptr, {kCan1, "SET_PROP_SESSION_RUNMODE=NORMAL"}, driver::kInvalidPropertyValue},
      // A cluster without J1939 refuses the node name.
      {nullptr,
       {kCan1, "SET_PROP_SESSION_RUNMODE=NORMAL", "SET_PROP_SESSION_ALIAS=SimDB",
        "SET_PROP_SESSION_CLUSTER=Body", "SET_PROP_SESSION_APPLICATION_PROTOCOL=1",
        "SET_PROP_SESSION_NODE_ADDRESS=128"},
       -1074384848},                              // 0xBFF63030, unknown property
      {"kxWait", flexRay, driver::kWaitTimeout},  // the bus never communicates
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    tarvix::ResetToDefaults();
    tarvix::StartRecording();
    const std::string port = row.properties[0].substr(row.properties[0].find('=') + 1);
    if (row.operation != nullptr) tarvix::InjectStatus(row.operation, port, row.status, true);
    std::optional<kvhost::HostMessage> reply;
    kvhost::HostClient host = HostWith(row.properties, &reply);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text(), "<ERROR: " + std::to_string(row.status) + ">\n");
    EXPECT_EQ(reply->header.type, kvhost::kErrorText);
    EXPECT_EQ(reply->header.lastStatus, row.status);
    EXPECT_TRUE(host.WaitForClose(kReplyDeadline));
    EXPECT_EQ(ClearsOn(port) > 0, row.status != driver::kInterfaceNotFound);
  }
}

}  // namespace
}  // namespace kvtest
