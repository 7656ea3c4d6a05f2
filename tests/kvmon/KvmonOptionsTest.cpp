// kvmon's command line: the property messages each option set becomes, the refused values, and
// the --tx frame texts with their transmit messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/kvmon/KvmonOptions.h"
#include "host/kvmon/SessionSetup.h"
#include "host/kvmon/TransmitText.h"

namespace kvmon {
namespace {

// Bundles what one ParseOptions call gives back: its result, the options it filled and everything
// it wrote to its error stream.
struct Parsed {
  ParseResult result;
  Options options;
  std::string err;
};

// Runs ParseOptions the way main would get its arguments: "kvmon" is put in front as argv[0], and
// controllerVariable is passed through as the environment value, with nullptr meaning the variable
// is not set.
Parsed Parse(std::vector<std::string> args, const char* controllerVariable = nullptr) {
  args.insert(args.begin(), "kvmon");
  std::vector<char*> argv;
  // The pointers point into the local copy `args`, so that vector must not change until
  // ParseOptions has returned.
  for (auto& arg : args) argv.push_back(arg.data());
  // argc counts only the real arguments, not this trailing nullptr, as main's argv does.
  argv.push_back(nullptr);
  Parsed parsed;
  char* text = nullptr;
  size_t size = 0;
  // The error text goes into a growing malloc'd buffer so tests can search it; text and size only
  // become valid once the stream is flushed or closed.
  std::FILE* err = open_memstream(&text, &size);
  parsed.result = ParseOptions(static_cast<int>(args.size()), argv.data(), parsed.options, err,
                               controllerVariable);
  // Closing first makes text and size final; reading them before this could miss the last output.
  // The buffer is then copied and freed.
  std::fclose(err);
  parsed.err.assign(text, size);
  std::free(text);
  return parsed;
}

// One property-message case: the interface name is the last argument and also labels failures.
struct PropertyCase {
  std::vector<std::string> args;
  std::string properties;  // the messages without their SET_PROP_ prefix, blank-separated
};

// The property messages of `options` for its first interface, as a PropertyCase writes them.
std::string Properties(const Options& options) {
  // Joins the messages with single blanks, for example "SET_PROP_LOGFILE=1" and
  // "SET_PROP_LOGFILE_NAME=l" become "LOGFILE=1 LOGFILE_NAME=l".
  std::string text;
  for (const auto& message : SessionProperties(options, options.interfaces.at(0)))
    text += (text.empty() ? "" : " ") + message.substr(message.rfind("SET_PROP_", 0) == 0 ? 9 : 0);
  return text;
}

TEST(KvmonOptions, OptionsBecomeTheControllersPropertyMessagesInOrder) {
  // Whole strings are compared, so order counts too. Options may come before or after the
  // interface name. A hex value is read as a number: 0x7A120 gives 500000 and 0x80 gives 128. LIN
  // gets SESSION_LOG_CHECKSUM=1 without being asked, except with a text log.
  const PropertyCase cases[] = {
      {{"--alias", "SimDB", "--cluster", "FlexRay", "FlexRay1"},
       "SESSION_PORTNAME=FlexRay1 SESSION_RUNMODE=NORMAL SESSION_ALIAS=SimDB "
       "SESSION_CLUSTER=FlexRay"},
      {{"LIN1", "--run-mode", "Normal", "-b", "19200"},
       "SESSION_PORTNAME=LIN1 SESSION_RUNMODE=NORMAL SESSION_BAUDRATE=19200 "
       "SESSION_LOG_CHECKSUM=1"},
      {{"--baud", "0x7A120", "--fd-baud", "2000000", "--io-mode", "fd-brs", "--iso-fd", "1",
        "CAN3"},
       "SESSION_PORTNAME=CAN3 SESSION_BAUDRATE=500000 SESSION_CANFD_BAUDRATE=2000000 "
       "SESSION_CAN_IOMODE=2 SESSION_ISOFD_MODE=1"},
      {{"--j1939", "--node-address", "0x80", "--node-name", "0x10", "CAN1"},
       "SESSION_PORTNAME=CAN1 SESSION_APPLICATION_PROTOCOL=1 SESSION_NODE_ADDRESS=128 "
       "SESSION_NODE_NAME=16"},
      {{"--listen-only", "--bus-errors", "--echo", "--termination", "--transceiver", "4", "CAN1"},
       "SESSION_PORTNAME=CAN1 SESSION_LISTEN_ONLY=1 SESSION_LOG_BUS_ERROR_FRAMES=1 "
       "SESSION_LOG_TRANSMITTED_FRAMES=1 SESSION_TERMINATION=1 SESSION_TRANSCEIVER_TYPE=4"},
      {{"--data-period", "200", "--stats-period", "1000", "--table-size", "50", "LIN2"},
       "SESSION_PORTNAME=LIN2 TX_TIME_DATA=200 TX_TIME_STATISTIC=1000 DATA_LOG_IDS_MAX=50 "
       "SESSION_LOG_CHECKSUM=1"},
      // A text log gets a checksum column only when asked for.
      {{"--log", "text", "--log-name", "lin", "LIN2"},
       "SESSION_PORTNAME=LIN2 LOGFILE=1 LOGFILE_TYPE=0 LOGFILE_NAME=lin"},
      {{"-l", "vora", "--log-name", "run", "--log-group", "g", "--log-channel", "c", "CAN1"},
       "SESSION_PORTNAME=CAN1 LOGFILE=1 LOGFILE_TYPE=2 LOGFILE_NAME=run LOGFILE_VORA_GROUP_NAME=g "
       "LOGFILE_VORA_CHANNEL_NAME=c"},
      {{"--no-response", "--log-checksum", "--log", "text", "--log-name", "l", "LIN1"},
       "SESSION_PORTNAME=LIN1 SESSION_NO_RESPONSE_FRAMES=1 SESSION_LOG_CHECKSUM=1 LOGFILE=1 "
       "LOGFILE_TYPE=0 LOGFILE_NAME=l"},
      {{"--null-frames", "--key-slot", "5", "FlexRay2"},
       "SESSION_PORTNAME=FlexRay2 SESSION_SHOW_NULL_FRAMES=1 SESSION_KEY_SLOT=5"},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args);
    EXPECT_EQ(parsed.result, ParseResult::kRun) << c.args.back() << ": " << parsed.err;
    // ASSERT rather than EXPECT, because Properties calls interfaces.at(0), which throws on an
    // empty list.
    ASSERT_EQ(parsed.options.interfaces.size(), 1u) << c.args.back();
    EXPECT_EQ(Properties(parsed.options), c.properties) << c.args.back();
  }
}

TEST(KvmonOptions, SeveralInterfacesShareTheSettingsAndLogToFilesOfTheirOwn) {
  // "binary" gives LOGFILE_TYPE=1, between text (0) and vora (2) above.
  const auto parsed = Parse({"--log", "binary", "--log-name", "run", "CAN1", "LIN1"});
  ASSERT_EQ(parsed.result, ParseResult::kRun) << parsed.err;
  // With two interfaces, each one's log name gets "-" and the interface name added, so CAN1 logs
  // to "run-CAN1".
  EXPECT_EQ(
      SessionProperties(parsed.options, "CAN1"),
      (std::vector<std::string>{"SET_PROP_SESSION_PORTNAME=CAN1", "SET_PROP_LOGFILE=1",
                                "SET_PROP_LOGFILE_TYPE=1", "SET_PROP_LOGFILE_NAME=run-CAN1"}));
}

// The controller address, --json, --reports and --hardware are checked through kvmon runs.
TEST(KvmonOptions, DurationAndViewOptionsAreRead) {
  // The filter text is kept exactly as given. An integer age such as "2" is read as 2.0 seconds.
  const auto parsed = Parse({"-d", "2.5", "-f", "100,~1A0", "--changed", "--age", "2", "--sort",
                             "count", "--timing", "--overdue", "2.5", "CAN2"});
  ASSERT_EQ(parsed.result, ParseResult::kRun) << parsed.err;
  EXPECT_EQ(parsed.options.durationSeconds, 2.5);
  const ViewOptions& view = parsed.options.view;
  EXPECT_EQ(view.filter.text(), "100,~1A0");
  EXPECT_TRUE(view.changedOnly);
  EXPECT_EQ(view.ageSeconds, 2.0);
  EXPECT_EQ(view.sort, SortOrder::kCount);
  EXPECT_TRUE(view.timing);
  EXPECT_EQ(view.overdueFactor, 2.5);
  // --help is accepted with no interface named.
  EXPECT_EQ(Parse({"--help"}).result, ParseResult::kHelp);
}

struct AddressCase {
  const char* option;    // -c, or nullptr
  const char* variable;  // KVMON_CONTROLLER, or nullptr
  const char* host;
  uint16_t port;
};

TEST(KvmonOptions, ControllerComesFromTheOptionOrElseTheEnvironment) {
  const AddressCase cases[] = {
      {nullptr, nullptr, "127.0.0.1", 13456},
      {"bench-pc", nullptr, "bench-pc", 13456},
      {"bench-pc:2000", nullptr, "bench-pc", 2000},
      {"[fe80::1]:2000", nullptr, "fe80::1", 2000},
      {"[::1]", nullptr, "::1", 13456},
      {"::1", nullptr, "::1", 13456},
      {nullptr, "rig7:2100", "rig7", 2100},
      {"10.0.0.7", "rig7:2100", "10.0.0.7", 13456},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"CAN1"};
    if (c.option != nullptr) args = {"-c", c.option, "CAN1"};
    const auto parsed = Parse(args, c.variable);
    ASSERT_EQ(parsed.result, ParseResult::kRun) << parsed.err;
    EXPECT_EQ(parsed.options.controller.host, c.host);
    EXPECT_EQ(parsed.options.controller.port, c.port) << c.host;
  }
  // Port 0 from the environment is refused, and the message names the variable it came from.
  const auto bad = Parse({"CAN1"}, "rig7:0");
  EXPECT_EQ(bad.result, ParseResult::kUsageError);
  EXPECT_NE(bad.err.find("KVMON_CONTROLLER: '0' is not a TCP port"), std::string::npos) << bad.err;
}

TEST(KvmonOptions, BadValuesAreUsageErrorsThatNameTheProblem) {
  // Each case pairs arguments with words that must appear in the error text; the exact wording is
  // not fixed.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "name the interface"},
      {{"CAN1", "CAN1"}, "named twice"},
      {{"--log", "text", "CAN1"}, "--log needs --log-name"},
      {{"--log-name", "run", "CAN1"}, "--log-name needs --log"},
      {{"--log", "text", "--log-name", "../x", "CAN1"}, "not a plain file name"},
      {{"--run-mode", "normal", "LIN1"}, "needs its bit rate: give --baud"},
      {{"--run-mode", "normal", "-b", "500000", "--io-mode", "fd-brs", "CAN3"}, "--fd-baud"},
      {{"--tx", "123#11", "CAN3", "CAN4"}, "one interface only"},
      {{"-f", "1G0", "CAN1"}, "'1G0' is no identifier"},
      {{"--sort", "name", "CAN1"}, "--sort"},
      {{"--overdue", "1", "CAN1"}, "--overdue"},
      {{"--stats-period", "999", "CAN1"}, "--stats-period"},
      {{"--node-address", "256", "CAN1"}, "--node-address"},
      {{"--io-mode", "3", "CAN1"}, "--io-mode"},
      {{"--baud", "-5", "CAN1"}, "--baud"},
      {{"--log", "xml", "CAN1"}, "--log"},
      {{"--log-name", "", "CAN1"}, "--log-name"},
      {{"--run-mode", "fast", "CAN1"}, "--run-mode"},
      {{"--tx", "123#11", "LIN1"}, "CAN interfaces only"},
      {{"--tx-every", "10", "CAN1"}, "needs a --tx frame"},
      {{"-c", "127.0.0.1:70000", "CAN1"}, "not a TCP port"},
      {{"-c", ":2000", "CAN1"}, "names no host"},
      {{"--frobnicate", "CAN1"}, "unknown option"},
      {{"CAN1=x"}, "not an interface name"},
  };
  for (const auto& [args, words] : cases) {
    const auto parsed = Parse(args);
    // The label is the first argument; the case with no arguments is labelled "".
    EXPECT_EQ(parsed.result, ParseResult::kUsageError) << (args.empty() ? "" : args.front());
    EXPECT_NE(parsed.err.find(words), std::string::npos) << parsed.err;
  }
}

struct FrameCase {
  const char* text;
  uint32_t identifier;
  bool extended;
  uint8_t frameType;
  std::vector<uint8_t> payload;
  uint32_t length;
};

// A plain standard frame is checked through a kvmon run that sends it.
TEST(KvmonTransmitText, FrameTextsGiveIdentifierKindAndPayload) {
  // Three hex digits or fewer give a standard identifier; more give an extended one, so "0123" is
  // extended. "R" is a remote frame with an optional length digit. After "##" one flag digit comes
  // before the payload: 1 gives frame type 0x18, 0 gives 0x10. Dots between bytes are allowed.
  const FrameCase cases[] = {
      {"7FF#", 0x7FF, false, 0, {}, 0},
      {"18FEF100#00.11", 0x18FEF100, true, 0, {0x00, 0x11}, 2},
      {"0123#aa", 0x123, true, 0, {0xAA}, 1},
      {"321#R", 0x321, false, 1, {}, 0},
      {"321#R4", 0x321, false, 1, {}, 4},
      {"200##1000102030405060708090A0B",
       0x200,
       false,
       0x18,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       12},
      {"201##0AB", 0x201, false, 0x10, {0xAB}, 1},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto frame = ParseTransmitFrame(c.text, error);
    ASSERT_TRUE(frame) << c.text << ": " << error;
    EXPECT_EQ(frame->identifier, c.identifier) << c.text;
    EXPECT_EQ(frame->extended, c.extended) << c.text;
    EXPECT_EQ(frame->frameType, c.frameType) << c.text;
    EXPECT_EQ(frame->payload, c.payload) << c.text;
    EXPECT_EQ(frame->length, c.length) << c.text;
  }
}

TEST(KvmonTransmitText, MalformedOrOversizedFramesAreRefused) {
  // This is 64 bytes of 0xFF, refused even though 64 is an FD length. Listed in full, its payload
  // message would be 20 + 64×4 − 1 = 275 characters, more than the 256 allowed further down.
  const std::string allFf64 = "200##0" + std::string(128, 'F');
  // The refused texts, in order: no "#"; 0x800 is too big for three digits; the identifier is
  // beyond 29 bits; an odd number of hex digits; nine classic bytes; a non-hex digit; a remote
  // length of 9; nine FD bytes after the flag; no identifier.
  for (const std::string text :
       {"123", "800#11", "20000000#00", "123#112", "123#1122334455667788AA", "12G#11", "123#R9",
        "123##1001122334455667788", "#11", allFf64.c_str()}) {
    std::string error;
    EXPECT_FALSE(ParseTransmitFrame(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(KvmonTransmitText, MessagesDefineTheFrameThenStartIt) {
  std::string error;
  auto cyclic = *ParseTransmitFrame("18FEF100#0102000000", error);
  // 100 ms is sent as a cyclic rate of 0.1, in seconds.
  cyclic.periodMs = 100;
  // 0x18FEF100 is 419361024 in decimal. The payload length is 5, but the payload message lists
  // "1,2": the three trailing zero bytes are left out.
  EXPECT_EQ(
      TransmitMessages(cyclic),
      (std::vector<std::string>{"SET_TX_PROP_IDENTIFIER=419361024", "SET_TX_PROP_EXTENDED_ID=1",
                                "SET_TX_PROP_FRAME_TYPE=0", "SET_TX_PROP_PAYLOAD_LENGTH=5",
                                "SET_TX_PROP_TIMING_TYPE=0", "SET_TX_PROP_CYCLIC_RATE=0.1",
                                "SET_TX_PROP_PAYLOAD=1,2", "CMD_TX_START"}));
  const auto remote = *ParseTransmitFrame("321#R2", error);
  const auto messages = TransmitMessages(remote);
  // These indexes rely on the message order shown above. With no period, the timing type is 3 and
  // the rate is 0.
  EXPECT_EQ(messages[2], "SET_TX_PROP_FRAME_TYPE=1");
  EXPECT_EQ(messages[4], "SET_TX_PROP_TIMING_TYPE=3");
  EXPECT_EQ(messages[5], "SET_TX_PROP_CYCLIC_RATE=0");
  for (const auto& message : TransmitMessages(
           *ParseTransmitFrame("200##0" + std::string(118, 'F') + std::string(10, '0'), error))) {
    EXPECT_LE(message.size(), 256u);
  }
}

}  // namespace
}  // namespace kvmon
