// TARVIX_SIM_CONFIG descriptions: errors leave no hardware, replay of candump logs, bus captures;
// the short form of TARVIX_SOCKETCAN.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/FrameTypes.h"
#include "driver/Properties.h"
#include "tarvix/socketcan/DeviceBinding.h"
#include "tests/support/ServiceFixture.h"
#include "tests/tarvix/TarvixTestSupport.h"

namespace tarvix::test {
namespace {

// Constructing this TemporaryDrive also points KELVANERT_DRIVE_C at its directory, since the
// constructor always sets that variable.
class ConfigurationTest : public TarvixTest {
 protected:
  kvtest::TemporaryDrive dir_;  // the directory of the description's files
};

// Each expected message is matched as a substring of the error. Creating a CAN1 session afterwards
// must fail with `kInterfaceNotFound`, showing that a failed load leaves no interfaces behind.
TEST_F(ConfigurationTest, BrokenDescriptionsGiveAClearErrorAndNoHardware) {
  const std::pair<const char*, const char*> cases[] = {
      {"{", "not valid JSON"},
      {"[]", "expected a JSON object"},
      {R"({"buses":[{"name":"b","bitRate":"fast"}]})", "buses[0].bitRate"},
      {R"({"buses":[{"name":"b","traffic":[{"id":"0x900"}]}]})", "buses[0].traffic[0].id"},
      {R"({"buses":[{"name":"b","traffic":[{"payload":"zz"}]}]})", "bad payload token"},
      {R"({"buses":[{"name":"b"}],"devices":[{"name":"D","interfaces":[{"name":"CAN1","bus":"x"}]}]})",
       "unknown bus"},
      {R"({"buses":[{"name":"b","replay":[{"file":"missing.log"}]}]})", "cannot read candump log"},
      {R"({"faults":[{"operation":"kxStart"}]})", "\"status\" is missing"},
      {R"({"buses":[{"name":"b"}],"devices":[{"name":"D","interfaces":[{"name":"CAN7","bus":"b","device":"can0"}]}]})",
       "a bus or a device, not both"},
      {R"({"devices":[{"name":"D","interfaces":[{"name":"CAN7","device":"../can0"}]}]})",
       "interfaces[0].device: not a network device name"},
  };
  for (const auto& [json, message] : cases) {
    std::string error;
    EXPECT_FALSE(LoadConfiguration(json, dir_.path().string(), &error)) << json;
    EXPECT_NE(error.find(message), std::string::npos) << json << " gave: " << error;
    kxRef s = 0;
    EXPECT_EQ(kxCreateSession(":can:", "", "", "CAN1", 6, &s), driver::kInterfaceNotFound) << json;
  }
}

// The log holds six can0 lines and one can1 line. Only can0 is replayed (`logInterface`), and
// `loop` repeats the log.
TEST_F(ConfigurationTest, ReplayCarriesEveryFrameKindOfALog) {
  dir_.WriteFile("in.log",
                 "(1700000000.000000) can0 123#11223344\n"
                 "(1700000000.001000) can0 18FEF100#0011223344556677\n"
                 "(1700000000.002000) can0 321#R\n"
                 "(1700000000.003000) can0 200##1000102030405060708090A0B\n"
                 "(1700000000.004000) can0 201##0A0A1\n"
                 "(1700000000.005000) can0 20000080#0000000000000000\n"
                 "(1700000000.006000) can1 7FF#FF\n");
  Load(R"({"buses":[{"name":"r","dataBitRate":2000000,
      "replay":[{"file":"in.log","logInterface":"can0","loop":true}]}],
      "devices":[{"name":"D","interfaces":[{"name":"CAN1","bus":"r","canFd":true}]}]})",
       dir_.path().string());
  const kxRef s = Open(driver::kDatabaseSubordinate, "CAN1");
  // Bus error frames are switched on so that the log's error-frame line reaches the session.
  ASSERT_EQ(kxSetProperty(s, driver::kPropBusErrorFrames, 2, kErrorsOn), 0);
  // The log loops; the session may join mid-round, so one whole round is looked for.
  const auto all = ReadUntil(s, [](const auto& f) { return f.size() >= 12; });
  // Twelve frames are two rounds of six. The first 0x123 therefore lies at index 5 or lower, and
  // `first + 6` stays inside the vector.
  ASSERT_GE(all.size(), 12u);
  size_t first = 0;
  while (all[first].identifier != 0x123) ++first;
  const std::vector<Frame> frames(all.begin() + first, all.begin() + first + 6);
  // The frame after the sixth starts a new round, showing that the can1 line was not replayed.
  EXPECT_EQ(all[first + 6].identifier, 0x123u) << "can1's line is not replayed";
  EXPECT_EQ(frames[0].identifier, 0x123u);
  EXPECT_EQ(frames[0].payload, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(frames[1].identifier, 0x18FEF100u | driver::kExtendedIdFlag);
  EXPECT_EQ(frames[2].type, driver::kFrameCanRemote);
  EXPECT_EQ(frames[3].type, driver::kFrameCanFdBrsData);
  EXPECT_EQ(frames[3].length, 12u);
  EXPECT_EQ(frames[4].type, driver::kFrameCanFdData);
  EXPECT_EQ(frames[4].payload, (std::vector<uint8_t>{0xA0, 0xA1}));
  EXPECT_EQ(frames[5].type, driver::kFrameCanBusError);
  // 1 ms apart in the log: the second ends 1 ms plus the difference of their bus times later.
  EXPECT_GE(frames[1].timestamp - frames[0].timestamp, 10000u);
  // With 1 ms equal to 10000 timestamp units, as the lower bound implies, 3000 more units allow
  // 0.3 ms of difference between the two frames' bus times.
  EXPECT_LT(frames[1].timestamp - frames[0].timestamp, 10000u + 3000u);
}

// Frame 0x010 has a 1 ms period with payload "counter, then AB", and extended remote frame 0x1F
// has a 5 ms period. `ResetToDefaults` closes the capture before it is read, so every line is on
// disk. The file must start with "(", hold at least one line per frame received, write the
// extended id as eight digits with R, and hold a frame whose counter byte is 00.
TEST_F(ConfigurationTest, CaptureFileHoldsEveryFrameTheBusCarried) {
  Load(R"({"buses":[{"name":"cap","capture":"cap.log","traffic":[
      {"id":"0x010","length":2,"periodMs":1,"payload":"ctr AB"},
      {"id":"0x1F","extended":true,"kind":"remote","periodMs":5}]}],
      "devices":[{"name":"D","interfaces":[{"name":"CAN1","bus":"cap"}]}]})",
       dir_.path().string());
  const kxRef s = Open(driver::kDatabaseSubordinate, "CAN1");
  const auto frames = ReadUntil(s, [](const auto& f) { return f.size() >= 20; });
  ASSERT_EQ(kxClear(s), 0);
  ResetToDefaults();  // closes the capture file
  const std::string text = dir_.ReadFile("cap.log").value_or("");
  EXPECT_GE(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), frames.size());
  EXPECT_EQ(text.rfind('(', 0), 0u);
  EXPECT_NE(text.find(" cap 0000001F#R\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" cap 010#00AB\n"), std::string::npos) << text;
}

// "NAME=DEVICE:PORT" of each interface of a device, blank-separated.
std::string Describe(const DeviceConfig& device) {
  std::string text;
  for (const InterfaceConfig& i : device.interfaces) {
    // A blank is added only between entries, never before the first.
    text += (text.empty() ? "" : " ") + i.name + "=" + i.device + ":" + std::to_string(i.port);
  }
  return text;
}

// Unnamed devices are numbered from CAN7, each port equal to its number. An explicit numbered name
// such as CAN20 moves the numbering on to CAN21, while a name without a number, such as Bench,
// takes port 7 and leaves the next at CAN8. Commas and blanks both separate entries.
TEST(SocketCanShortFormTest, ListedDevicesJoinTheHardwareAsNumberedCanInterfaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"vcan0", "CAN7=vcan0:7"},
      {"can0, can1", "CAN7=can0:7 CAN8=can1:8"},
      {"CAN20=can0 can1", "CAN20=can0:20 CAN21=can1:21"},
      {"Bench=can0,can1", "Bench=can0:7 CAN8=can1:8"},
      {"CAN1=can0", "interface \"CAN1\" is listed twice"},
      {"can/0", "\"can/0\": not a network device name"},
      {"=can0", "\"\": an interface name has 1 to 15 characters, no '@'"},
  };
  for (const auto& [list, expected] : cases) {
    // Each case starts from fresh default hardware, so earlier cases cannot cause name clashes.
    HardwareConfig config = DefaultHardware();
    std::string error;
    const bool added = AddShortFormDevices(list, config, error);
    const std::string got = added ? Describe(config.devices.back()) : error;
    EXPECT_EQ(got, expected) << list;
    // On failure no device is added, so the last device is still the default hardware's last one.
    EXPECT_EQ(config.devices.back().name, added ? "SocketCAN" : "SIM-FR") << list;
  }
}

}  // namespace
}  // namespace tarvix::test
