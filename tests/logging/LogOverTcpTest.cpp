// Logs written by live sessions against the simulated hardware, read back from the test's drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "logging/BinaryLogFormat.h"
#include "logging/TextLogFormat.h"
#include "tarvix/TarvixControl.h"
#include "tests/logging/LogRunFixture.h"
#include "tests/voralog/VoraSupport.h"

namespace kvtest {
namespace {

using namespace nKV_DLL300;
namespace fs = std::filesystem;

const std::string kFastRecords = "SET_PROP_TX_TIME_DATA=100";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// The line without its time cell, which the test cannot know.
std::string AfterTime(const std::string& line) {
  EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d\d:\d\d:\d\d,\d\d\d\t)"))) << line;
  return line.size() > kTimeCellLength ? line.substr(kTimeCellLength) : line;
}

using LogOverTcpTest = LogRunTest;

// One bus of the default hardware: what its text log holds and the records of its other logs.
struct BusCase {
  std::vector<std::string> port;  // the port, its settings and the channel's names
  std::string file;               // the name of its log in the table test
  std::string midRun;             // a property sent once the log was opened
  std::string header;
  std::string line;  // every line after its time cell matches this
  driver::BusKind bus;
  BinaryRecordLayout layout;
  std::map<uint32_t, uint32_t> recordSizes;  // identifier -> bytes of its record
  std::string group, channel;                // of the measurement-data channel
  int64_t protocol;
  uint32_t rare = ~0u;  // an identifier that a short run may miss (bus errors once a second)
};

// The log type may change and the checksum column be turned off mid-run: the log stays as opened.
const BusCase kBuses[] = {
    {{"SET_PROP_SESSION_PORTNAME=CAN1", "SET_PROP_LOGFILE_VORA_GROUP_NAME=a/b",
      "SET_PROP_LOGFILE_VORA_CHANNEL_NAME=50%"},
     "can",
     "SET_PROP_LOGFILE_TYPE=1",
     std::string(kCanTextLogHeader),
     R"((100\t[0-9a-f]{2}  01  02  03  04  05  06  07  \t8\tS|1a0\taa  bb  cc  \t3\tS|321\t\t0\tS/R)"
     R"(|18fef100\t00  11  22  33  44  55  66  77  \t8\tE|0\t\t0\tS)\n)",
     driver::BusKind::kCan,
     BinaryRecordLayout::kFixed24,
     {{0x100, 24}, {0x1A0, 24}, {0x321, 24}, {kExtendedFlag | 0x18FEF100, 24}, {0, 24}},
     "a/b",
     "50%",
     0,
     0},
    {{"SET_PROP_SESSION_PORTNAME=CAN5", "SET_PROP_LOGFILE_VORA_GROUP_NAME=Bus",
      "SET_PROP_LOGFILE_VORA_CHANNEL_NAME=Frames"},
     "fd",
     "SET_PROP_LOGFILE_TYPE=0",
     std::string(kCanTextLogHeader),
     R"((200\t([0-9a-f]{2}  ){64}\t64\tBRS|201\t([0-9a-f]{2}  ){12}\t12\tFD|1abcde00\t)"
     R"(([0-9a-f]{2}  ){16}\t16\tE/BRS|80\t[0-9a-f]{2}  (00  ){7}\t8\tS)\n)",
     driver::BusKind::kCan,
     BinaryRecordLayout::kCanVariable,
     {{0x200, 80}, {0x201, 32}, {kExtendedFlag | 0x1ABCDE00, 32}, {0x080, 24}},
     "Bus",
     "Frames",
     0},
    // No name at all is a file of the bare extension; an empty name is refused when set.
    {{"SET_PROP_SESSION_PORTNAME=LIN1", "SET_PROP_SESSION_BAUDRATE=19200",
      "SET_PROP_SESSION_LOG_CHECKSUM=1", "SET_PROP_SESSION_NO_RESPONSE_FRAMES=1"},
     "",
     "SET_PROP_SESSION_LOG_CHECKSUM=0",
     std::string(kLinTextLogHeaderWithChecksum),
     R"((10\t12  34  (00  ){6}\t2\t[0-9a-f]{2}\tS|11\t[0-9a-f]{2}  01  02  03  04  05  06  07  )"
     R"(\t8\t[0-9a-f]{2}\tS|12\t(00  ){8}\t0\t[0-9a-f]{2}\tNR|13\tde  ad  be  ef  (00  ){4}\t4)"
     R"(\t[0-9a-f]{2}\tS)\n)",
     driver::BusKind::kLin,
     BinaryRecordLayout::kFixed24,
     {{0x10, 24}, {0x11, 24}, {0x12, 24}, {0x13, 24}},
     "",
     "",
     2},
    {{"SET_PROP_SESSION_PORTNAME=FlexRay1"},
     "fr",
     "",
     std::string(kFlexRayTextLogHeader),
     R"([0-9a-f]+\t([0-9a-f]{2}  )*\t\d+\t([0-9]|[1-5][0-9]|6[0-3])\t[AB-]\t[X-]\t[X-]\t[X-]\n)",
     driver::BusKind::kFlexRay,
     BinaryRecordLayout::kFlexRayVariable,
     {{1, 32}, {2, 32}, {3, 24}, {40, 48}},
     "",
     "",
     1},
};

// The properties of a session on `c`'s port that logs to `name` in log `type`.
std::vector<std::string> Properties(const BusCase& c, const std::string& name,
                                    const std::string& type, const std::string& recordPeriod) {
  std::vector<std::string> properties = c.port;
  if (!name.empty()) properties.push_back("SET_PROP_LOGFILE_NAME=" + name);
  properties.insert(properties.end(),
                    {recordPeriod, "SET_PROP_LOGFILE_TYPE=" + type, "SET_PROP_LOGFILE=1"});
  return properties;
}

// The records of a binary log or a measurement-data channel: whole, each of its bus's size.
void ExpectRecords(const BusCase& c, const uint8_t* bytes, size_t size) {
  EXPECT_TRUE(RecordsAreConsistent(bytes, size, c.layout, c.bus));
  size_t remaining = 1;
  std::map<uint32_t, int> counted;
  for (const driver::RawFrameView& frame : ReadRecords(bytes, size, c.layout, &remaining)) {
    const auto expected = c.recordSizes.find(frame.header.identifier);
    ASSERT_NE(expected, c.recordSizes.end()) << std::hex << frame.header.identifier;
    EXPECT_EQ(BinaryRecordSize(c.layout, frame.header), expected->second);
    ++counted[frame.header.identifier];
  }
  EXPECT_EQ(remaining, 0u);
  for (const auto& [identifier, bytes] : c.recordSizes) {
    EXPECT_TRUE(counted[identifier] > 0 || identifier == c.rare) << std::hex << identifier;
  }
}

class LogFormatTest : public LogOverTcpTest, public ::testing::WithParamInterface<int> {
 protected:
  // Waits until the identifier table of `host` holds every identifier of `c` but the rare one.
  void WaitForAll(kvhost::HostClient& host, const BusCase& c) {
    EXPECT_TRUE(RecordsWhere(host, [&](const RecordMessage& m) {
      return std::all_of(c.recordSizes.begin(), c.recordSizes.end(), [&](const auto& size) {
        return size.first == c.rare || m.find(size.first) != nullptr;
      });
    }));
  }
  // The log of `c` named `name` holds only what `c`'s bus carried, in the form of log `type`.
  void ExpectLog(const BusCase& c, const std::string& name, const std::string& type) {
    SCOPED_TRACE(c.port[0] + " " + name + " " + type);
    if (type == "0") {
      const std::string file = LogFile(name + ".txt");
      const std::vector<std::string> lines = Lines(file);
      ASSERT_GT(lines.size(), 5u);
      EXPECT_EQ(lines[0], c.header + "\n");
      EXPECT_TRUE(file.ends_with('\n')) << "a cut line";
      const std::regex line("^" + c.line + "$");
      for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(AfterTime(lines[i]), line)) << lines[i];
      return;
    }
    if (type == "1") {
      const std::string file = LogFile(name + ".zfl");
      const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
      ASSERT_TRUE(HasBinaryLogMagic(bytes, file.size()));
      return ExpectRecords(c, bytes + 12, file.size() - 12);
    }
    const auto channel = OnlyChannel(LogPath(name + ".vora"));
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->channel.group, c.group);
    EXPECT_EQ(channel->channel.name, c.channel);
    ExpectFrameProperties(channel->channel, c.protocol);
    ExpectRecords(c, channel->bytes.data(), channel->bytes.size());
  }
};

// Every bus logs at once, each session to its own file, in the log type of the parameter.
TEST_P(LogFormatTest, EachBusLogsItsTrafficToItsOwnFile) {
  const std::string type = std::to_string(GetParam());
  InstallLibrary(drive_);
  std::vector<std::string> errors;
  std::vector<kvhost::HostClient> hosts;
  for (const BusCase& c : kBuses) {
    hosts.push_back(Configured(Properties(c, c.file, type, "SET_PROP_TX_TIME_DATA=250"), errors));
  }
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (!kBuses[i].midRun.empty()) {
      EXPECT_TRUE(Command(hosts[i], kBuses[i].midRun));
    }
    WaitForAll(hosts[i], kBuses[i]);
  }
  for (kvhost::HostClient& host : hosts) Terminate(host);
  EXPECT_TRUE(errors.empty());
  for (const BusCase& c : kBuses) ExpectLog(c, c.file, type);
}

// CAN1 logs under a name; LIN1 asking for the same file while that log is open gets the open
// failure and CAN1's log stays whole; once CAN1's session ended, LIN1 logs under the name.
TEST_P(LogFormatTest, SecondSessionOnAnOpenLogFileGetsTheOpenFailureAndLeavesItWhole) {
  const std::string type = std::to_string(GetParam());
  InstallLibrary(drive_);
  const BusCase &can = kBuses[0], &lin = kBuses[2];
  std::vector<std::string> errors;
  kvhost::HostClient first = Configured(Properties(can, "shared", type, kFastRecords), errors);
  WaitForRecords(first, kvhost::kCanRecords, errors, 1);
  EXPECT_EQ(Run(Properties(lin, "shared", type, kFastRecords), kvhost::kLinRecords, 1),
            std::vector<std::string>{"<ERROR:LOG FILE: -20> \n"});
  WaitForAll(first, can);
  Terminate(first);
  EXPECT_TRUE(errors.empty());
  ExpectLog(can, "shared", type);

  if (type == "0") {  // without the checksum column, LIN's text log has a header of its own
    std::vector<std::string> plain = Properties(lin, "shared", type, kFastRecords);
    plain.insert(plain.begin() + 3, "SET_PROP_SESSION_LOG_CHECKSUM=0");
    EXPECT_TRUE(Run(plain, kvhost::kLinRecords).empty());
    const std::string header = std::string(kLinTextLogHeader) + "\n";
    EXPECT_EQ(LogFile("shared.txt").substr(0, header.size()), header);
    return;
  }
  EXPECT_TRUE(Run(Properties(lin, "shared", type, kFastRecords), kvhost::kLinRecords).empty());
  ExpectLog(lin, "shared", type);
}

INSTANTIATE_TEST_SUITE_P(TextBinaryAndMeasurementData, LogFormatTest, ::testing::Values(0, 1, 2));

// CAN3's own frame comes back to its session as an echo; CAN4's frame is ordinary traffic. Two
// frames fill the stream's buffer only after minutes: they must reach the file while the session
// still runs, text and binary alike.
TEST_F(LogOverTcpTest, EchoFramesAreLoggedOnlyWithTheSettingAndReachTheFileAtOnce) {
  const std::vector<std::string> sender = {
      "SET_PROP_SESSION_RUNMODE=NORMAL", "SET_PROP_SESSION_BAUDRATE=500000",
      "SET_PROP_SESSION_CANFD_BAUDRATE=2000000", "SET_PROP_SESSION_CAN_IOMODE=0", kFastRecords};
  const auto transmit = [&](kvhost::HostClient& host, const char* identifier) {
    for (const std::string& command :
         {std::string("SET_TX_PROP_IDENTIFIER=") + identifier, std::string("CMD_TX_START")}) {
      EXPECT_TRUE(Command(host, command)) << command;
    }
  };
  for (const bool text : {true, false}) {
    const std::string logTransmitted = text ? "0" : "1", name = text ? "echo.txt" : "echo.zfl";
    std::vector<std::string> errors, own = sender, other = sender;
    own.insert(own.end(),
               {"SET_PROP_SESSION_PORTNAME=CAN3", "SET_PROP_LOGFILE_NAME=echo",
                "SET_PROP_LOGFILE_TYPE=" + std::string(text ? "0" : "1"), "SET_PROP_LOGFILE=1",
                "SET_PROP_SESSION_LOG_TRANSMITTED_FRAMES=" + logTransmitted});
    kvhost::HostClient host = Configured(own, errors);
    other.push_back("SET_PROP_SESSION_PORTNAME=CAN4");
    kvhost::HostClient peer = StartedHost(other);
    transmit(host, "51");
    transmit(peer, "68");
    const size_t size = text ? kCanTextLogHeader.size() + 1 + kTimeCellLength + 8 : 12 + 2 * 24;
    // Heartbeats keep the session alive: the end of a silent connection would close the file.
    auto lastBeat = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] {
      if (std::chrono::steady_clock::now() - lastBeat > 2s) {
        EXPECT_TRUE(host.Send("CMD_HEARTBEAT"));
        lastBeat = std::chrono::steady_clock::now();
      }
      std::error_code ignored;
      return fs::file_size(LogPath(name), ignored) >= size;
    })) << name;
    Terminate(host);
    EXPECT_TRUE(errors.empty());
    const std::string file = LogFile(name);
    std::vector<uint32_t> ids;
    for (const std::string& line : Lines(file)) {
      if (text && line[0] != 'T') ids.push_back(std::stoul(AfterTime(line), nullptr, 16));
    }
    for (const auto& frame : ReadRecords(text ? "" : file, BinaryRecordLayout::kFixed24)) {
      ids.push_back(frame.header.identifier);
    }
    EXPECT_EQ(ids, (text ? std::vector<uint32_t>{0x44} : std::vector<uint32_t>{0x33, 0x44}));
  }
}

// Each file that cannot be opened is reported with the session (measurement-data files the library
// refuses are not); a name that would leave the service directory is refused when set, and the
// session logs to the default name. The rows run in order on one drive.
TEST_F(LogOverTcpTest, FilesThatCannotBeOpenedAreReported) {
  const std::string openFailed = "<ERROR:LOG FILE: -20> \n";
  const auto block = [&](const char* file) {
    return [this, file] { fs::create_directories(LogPath(file)); };
  };
  const auto none = [] {};
  const struct {
    std::function<void()> arrange;
    std::string type, name;
    std::vector<std::string> errors;
  } cases[] = {
      {block("blocked.txt"), "0", "blocked", {openFailed}},
      {block("blocked.zfl"), "1", "blocked", {openFailed}},
      {none, "3", "any", {"<ERROR: SET_PROP_LOGFILE_TYPE: Value range error>\n", openFailed}},
      {none, "2", "late", {"<ERROR:LOG FILE: -24> \n"}},  // no measurement-data library
      {[&] {
         InstallLibrary(drive_);
         block("blocked.vora")();
       },
       "2",
       "blocked",
       {}},
      {none,
       "0",
       "..\\..\\outside",
       {"<ERROR: no valid file name, file name KelvaneLog will be used>\n"}},
      // A file stands where the directory's parent should be: the lookup fails, then the open.
      {[&] {
         fs::remove_all(drive_.Native("QV-RT\\tarvix"));
         drive_.WriteFile("QV-RT\\tarvix", "");
       },
       "0",
       "run",
       {openFailed, openFailed}},
      {none, "2", "run", {openFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.name);
    c.arrange();
    EXPECT_EQ(
        Run({"SET_PROP_SESSION_PORTNAME=CAN1", kFastRecords, "SET_PROP_LOGFILE_NAME=" + c.name,
             "SET_PROP_LOGFILE_TYPE=" + c.type, "SET_PROP_LOGFILE=1"},
            kvhost::kCanRecords, 1),
        c.errors);
    if (c.name.starts_with("..")) {
      EXPECT_EQ(Lines(LogFile("KelvaneLog.txt")).at(0), std::string(kCanTextLogHeader) + "\n");
    }
  }
  EXPECT_FALSE(fs::exists(drive_.Native("QV-RT\\outside.txt")));
  EXPECT_FALSE(fs::exists(LogPath("late.vora")));
}

}  // namespace
}  // namespace kvtest
