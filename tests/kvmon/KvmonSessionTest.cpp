// kvmon as a child process against a service on the simulated hardware: JSON and text lines of the
// default traffic, the live table on a pseudo-terminal, the hardware table, transmit, and the
// controller's refusals in plain words.
#include <signal.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostClient.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/ToolRunner.h"

namespace kvtest {
namespace {

using nlohmann::json;

constexpr auto kToolDeadline = 60s;  // a loaded machine runs the child slowly

class KvmonSession : public ServiceFixture {
 protected:
  std::vector<std::string> Args(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-c", "127.0.0.1:" + std::to_string(port()), "-w", "30"});
    return args;
  }
  ToolProcess Start(const std::vector<std::string>& args) {
    return ToolProcess::WithPipes(KVMON_PATH, Args(args));
  }
  // Ctrl-C: the tool must end its session and exit 0.
  static void Interrupt(ToolProcess& process) {
    process.Signal(SIGINT);
    EXPECT_EQ(process.WaitForExit(kToolDeadline), 0) << process.err();
  }
  void ExpectNoHostLeft() {
    EXPECT_TRUE(WaitUntil([&] { return service().statistics().connectionsOpen.load() == 0; }));
  }
};

// The complete JSON lines of `out`, each parsed (a line that is not JSON fails the test).
std::vector<json> JsonObjects(const std::string& out) {
  std::vector<json> objects;
  std::istringstream lines(out.substr(0, out.rfind('\n') + 1));  // the last may be unfinished
  for (std::string line; std::getline(lines, line);) {
    auto object = json::parse(line, nullptr, false);
    EXPECT_FALSE(object.is_discarded()) << line;
    if (!object.is_discarded()) objects.push_back(std::move(object));
  }
  return objects;
}

// The latest record of each "interface id/type" (FlexRay: "interface slot/channel").
std::map<std::string, json> LatestRecords(const std::string& out) {
  std::map<std::string, json> latest;
  for (const auto& object : JsonObjects(out)) {
    if (object["kind"] != "record") continue;
    const std::string second = object.contains("channel") ? object["channel"].get<std::string>()
                                                          : object["type"].get<std::string>();
    latest[object["interface"].get<std::string>() + " " +
           std::to_string(object["id"].get<uint32_t>()) + "/" + second] = object;
  }
  return latest;
}

// Several interfaces go through one kvmon, each with a connection and session of its own; the
// default traffic itself is checked over TCP against the controller.
TEST_F(KvmonSession, JsonLinesShowTheRecordsOfEachInterface) {
  const std::set<std::string> keys = {"CAN1 419361024/data", "CAN1 801/remote", "LIN2 16/data",
                                      "LIN2 18/no-resp",     "FlexRay2 1/A",    "FlexRay2 1/B"};
  auto kvmon = Start({"--json", "-c", "localhost:" + std::to_string(port()), "--no-response",
                      "CAN1", "LIN2", "FlexRay2"});
  const auto seenTwice = [&](const std::string& out) {
    const auto latest = LatestRecords(out);
    return std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
      return latest.count(key) > 0 && latest.at(key)["count"].get<uint32_t>() >= 2;
    });
  };
  EXPECT_TRUE(kvmon.ReadUntil(seenTwice, kToolDeadline)) << kvmon.out() << kvmon.err();
  EXPECT_TRUE(LatestRecords(kvmon.out()).at("LIN2 16/data")["checksum"].is_number());
  Interrupt(kvmon);
  ExpectNoHostLeft();
}

// The README's walk-through pasted into a script: kvmon returns by itself after the asked number
// of reports, once the controller closed the session, so kvlog at once finds a complete log that
// holds the frame of the last report.
TEST_F(KvmonSession, RunEndsAfterTheAskedReportsWithTheLogCompleteForKvlog) {
  auto kvmon = Start({"--json", "--log", "binary", "--log-name", "walk", "-n", "2", "CAN1"});
  ASSERT_EQ(kvmon.WaitForExit(kToolDeadline), 0) << kvmon.err();
  size_t counterRecords = 0, statistics = 0;
  for (const auto& object : JsonObjects(kvmon.out())) {
    counterRecords += object["kind"] == "record" && object["id"] == 256;
    statistics += object["kind"] == "statistics";
  }
  EXPECT_EQ(counterRecords, 2u) << kvmon.out();
  EXPECT_GE(statistics, 1u) << kvmon.out();
  const uint64_t last = LatestRecords(kvmon.out()).at("CAN1 256/data")["raw_timestamp"];
  const std::string path = drive_.Native("QV-RT\\tarvix\\kelvane\\walk.zfl").string();
  const auto kvlog = RunTool(KVLOG_PATH, {"--bus", "can", "--candump", path});
  ASSERT_EQ(kvlog.exitCode, 0) << kvlog.err;
  EXPECT_EQ(kvlog.err, "");  // no cut record
  EXPECT_GT(std::count(kvlog.out.begin(), kvlog.out.end(), '\n'), 100);
  const auto file = drive_.ReadFile("QV-RT\\tarvix\\kelvane\\walk.zfl");
  ASSERT_TRUE(file);
  EXPECT_NE(file->find(std::string(reinterpret_cast<const char*>(&last), sizeof last)),
            std::string::npos)
      << "the frame of the last report is missing from the log";
}

TEST_F(KvmonSession, TerminalShowsTheLiveTableAndCtrlCEndsTheSession) {
  auto kvmon = ToolProcess::OnTerminal(KVMON_PATH, Args({"CAN1"}), 100, 30);
  ASSERT_TRUE(kvmon.started());
  const std::string highlighted = "\x1b[1;31m";  // the counter byte of 0x100 changes every report
  ASSERT_TRUE(kvmon.ReadUntil(
      [&](const std::string& out) {
        return out.find("18FEF100  data") != std::string::npos &&
               out.find("error active") != std::string::npos &&
               out.find(highlighted) != std::string::npos;
      },
      kToolDeadline))
      << kvmon.out();
  EXPECT_NE(kvmon.out().find("CAN1 on 127.0.0.1:"), std::string::npos);
  kvmon.Type("s");  // the next sort order: by count
  EXPECT_TRUE(kvmon.ReadUntil(
      [](const std::string& out) { return out.find("by count") != std::string::npos; },
      kToolDeadline));
  kvmon.Type("\x03");  // Ctrl-C typed on the terminal, which reads single keys
  EXPECT_EQ(kvmon.WaitForExit(kToolDeadline), 0) << kvmon.out();
  EXPECT_NE(kvmon.out().find("\x1b[?25h"), std::string::npos) << "the cursor is shown again";
  ExpectNoHostLeft();
}

// The frame itself reaching the bus is checked over TCP; here: the tool's messages start it, the
// sender lists its own frame marked as sent by its interface, and Ctrl-C tells what went out.
TEST_F(KvmonSession, TransmitFrameDefinedWithTxIsSentAndListed) {
  auto sender = Start({"--run-mode", "normal", "--baud", "500000", "--tx", "123#11223344",
                       "--tx-every", "20", "CAN3"});
  EXPECT_TRUE(sender.ReadUntil(
      [](const std::string& out) {
        return out.find(" CAN3 123 data [4] 11 22 33 44 count=") != std::string::npos &&
               out.find(" echo") != std::string::npos;
      },
      kToolDeadline))
      << sender.out() << sender.err();
  Interrupt(sender);
  EXPECT_NE(sender.err().find("CAN3 123#11223344 every 20 ms: "), std::string::npos)
      << sender.err();
  EXPECT_NE(sender.err().find(" sent"), std::string::npos) << sender.err();
  ExpectNoHostLeft();
}

struct RunCase {
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> words;  // in the output or on standard error
  std::string absent = "<ERROR";   // nowhere in either
};

// Runs that end by themselves: the hardware table (the interfaces themselves are checked over TCP),
// and refusals of the controller and of the network told in plain words.
TEST_F(KvmonSession, OneShotRunsPrintTheHardwareOrSayWhatWentWrong) {
  const std::string nobody = "127.0.0.1:" + std::to_string(kvhost::FreeLoopbackPort());
  const RunCase cases[] = {
      {{"--hardware"}, 0, {"\nCAN3                 3  CAN      yes\n", "\nFlexRay2    "}},
      {{"--hardware", "--json"},
       0,
       {R"({"interface":"CAN6","port":6,"protocol":0,"bus":"CAN","can_fd":true})"}},
      {{"-n", "1", "CAN3"}, 0, {"CAN3 reported no identifier"}},  // a quiet bus counts periods
      {{"CAN9"}, 1, {"could not open the session on CAN9: no such interface (status 0xBFF63040)"}},
      {{"--alias", "SimDB", "--cluster", "Nope", "CAN1"}, 1, {"no such cluster in the database"}},
      {{"-c", nobody, "-w", "0.5", "CAN1"},
       1,
       {"cannot connect to the controller", "is it running?"}},
      {{"-c", "no-such-host.invalid", "CAN1"},
       1,
       {"cannot resolve 'no-such-host.invalid'"},
       "is it running?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto run = RunTool(KVMON_PATH, Args(c.args));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::string shown = run.out + run.err;
    for (const auto& words : c.words) EXPECT_NE(shown.find(words), std::string::npos) << shown;
    EXPECT_EQ(shown.find(c.absent), std::string::npos) << shown;
  }
}

// A controller whose sockets hold little, so that a host that stops reading is soon too slow.
class KvmonSlowHost : public KvmonSession {
 protected:
  nKV_DLL300::ServiceOptions Options() override {
    nKV_DLL300::ServiceOptions options = KvmonSession::Options();
    options.socketSendBufferBytes = 4096;
    return options;
  }
};

// kvmon stops reading while nobody reads its output; the controller then skips its reports.
TEST_F(KvmonSlowHost, SkippedReportsAndAFullTableAreToldOnStandardError) {
  auto kvmon = Start({"--json", "--data-period", "1", "--table-size", "2", "CAN1"});
  EXPECT_TRUE(WaitUntil([&] { return service().statistics().snapshotsSkipped.load() > 0; }));
  EXPECT_TRUE(kvmon.ReadUntil(
      [&](const std::string&) {
        return kvmon.err().find("kvmon: host too slow: ") != std::string::npos;
      },
      kToolDeadline))
      << kvmon.err();
  EXPECT_NE(kvmon.err().find("kvmon: identifier table full (2): new identifiers are counted"),
            std::string::npos)
      << kvmon.err();
  Interrupt(kvmon);
  ExpectNoHostLeft();
}

}  // namespace
}  // namespace kvtest
