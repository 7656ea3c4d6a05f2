// kvlog end to end: crafted binary logs converted to text logs and to candump logs that python-can
// reads back frame for frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ToolRunner.h"
#include "tests/vora/VoraDll.h"

namespace {

using namespace nKV_DLL300;
using kvtest::Counting;
using kvtest::FrameSpec;
using kvtest::RunTool;

constexpr uint64_t kT0 = kvtest::kAt090503042;
// With kStep = 1234 standing for 123.4 us, the expected candump times 042123, 042246, 042370,
// 042493 and 042617 show that fractions of a microsecond are cut off (246.8 gives 246, 493.6 gives
// 493).
constexpr uint64_t kStep = 1'234;  // 123.4 us

// A binary log as the controller writes it: the file header, then one record per frame.
std::vector<uint8_t> BinaryLog(const std::vector<FrameSpec>& frames, BinaryRecordLayout layout) {
  std::vector<uint8_t> log(kBinaryLogFileHeaderBytes.begin(), kBinaryLogFileHeaderBytes.end());
  const auto records = voratest::Records(frames, layout);
  log.insert(log.end(), records.begin(), records.end());
  return log;
}

// A frame of each kind a FD or J1939 session logs, and a long J1939 message that has no candump
// form.
std::vector<FrameSpec> MixedCanFrames() {
  // The last frame, a J1939 message with 20 payload bytes, has no candump form; that accounts for
  // the single skipped frame and the six lines python-can reads back.
  return {
      {.timestamp = kT0, .identifier = 0x38FEF100, .payload = {1, 2}},
      {.timestamp = kT0 + 1 * kStep, .identifier = 0x322, .type = 0x01, .lengthByte = 3},
      {.timestamp = kT0 + 2 * kStep, .identifier = 0x3ABCDE00, .type = 0x18, .payload = {0xf0}},
      {.timestamp = kT0 + 3 * kStep, .identifier = 0x201, .type = 0x10, .payload = Counting(12)},
      {.timestamp = kT0 + 4 * kStep, .identifier = 0, .type = 0x02},
      {.timestamp = kT0 + 5 * kStep, .identifier = 0x100, .flags = 0x80, .payload = {0x7f}},
      {.timestamp = kT0 + 6 * kStep,
       .identifier = 0x38FECA00,
       .type = 0xC0,
       .payload = Counting(20)},
  };
}

class Kvlog : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    kvtest::WriteBytes(dir.path / name, bytes);
    // The full path comes back as a string, ready to be passed as a tool argument.
    return dir / name;
  }
  voratest::TempDir dir;
};

TEST_F(Kvlog, CandumpLogReadByPythonCanGivesTheSameFrames) {
  // The python-can comparison needs python3, so the test is skipped when it is not installed.
  if (!std::filesystem::exists(PYTHON3_PATH)) GTEST_SKIP() << "python3 is not installed";
  const std::string log =
      Write("run.zfl", BinaryLog(MixedCanFrames(), BinaryRecordLayout::kCanVariable));
  const auto converted =
      RunTool(KVLOG_PATH, {"--bus", "can", "--candump", "-o", dir / "run.log", log});
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  // The skipped frame is counted on stderr while the conversion still exits 0.
  EXPECT_NE(converted.err.find("1 frames have no candump form"), std::string::npos)
      << converted.err;

  // python-can reports error frames with its default extended flag and remote frames without data.
  const auto read = RunTool(PYTHON3_PATH, {READ_CANDUMP_PY, dir / "run.log"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(
      read.out,
      "1715936703.042000 18FEF100 ext=1 rtr=0 fd=0 brs=0 err=0 dlc=2 rx=1 0102\n"
      "1715936703.042123 322 ext=0 rtr=1 fd=0 brs=0 err=0 dlc=3 rx=1 \n"
      "1715936703.042246 1ABCDE00 ext=1 rtr=0 fd=1 brs=1 err=0 dlc=1 rx=1 f0\n"
      "1715936703.042370 201 ext=0 rtr=0 fd=1 brs=0 err=0 dlc=12 rx=1 000102030405060708090a0b\n"
      "1715936703.042493 0 ext=1 rtr=0 fd=0 brs=0 err=1 dlc=0 rx=1 \n"
      "1715936703.042617 100 ext=0 rtr=0 fd=0 brs=0 err=0 dlc=1 rx=0 7f\n");
}

// Each bus gives its own header; payload bytes are written as two hex digits followed by two
// spaces, and the LIN row shows 8 zero bytes with length 0 and its info byte 0x5a as the checksum.
TEST_F(Kvlog, BinaryLogsBecomeTheTextLogOfTheirBus) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<FrameSpec> frames;
    BinaryRecordLayout layout;
    const char* expected;
  } cases[] = {
      {{"--bus", "can"},
       {{.identifier = 0x201, .type = 0x10, .payload = Counting(9)}},
       BinaryRecordLayout::kCanVariable,
       "Timestamp\tID\tPayload\tPayload Length\tType\tName\n"
       "09:05:03,042\t201\t00  01  02  03  04  05  06  07  08  \t9\tFD\n"},
      {{"--bus", "lin", "--lin-checksum"},
       {{.identifier = 0x12, .type = 0x42, .info = 0x5a}},
       BinaryRecordLayout::kFixed24,
       "Timestamp\tID\tPayload\tPayload Length\tChecksum\tType\t\n"
       "09:05:03,042\t12\t00  00  00  00  00  00  00  00  \t0\t5a\tNR\n"},
      {{"--bus", "flexray"},
       {{.identifier = 5, .type = 0x20, .flags = 0x12, .info = 3, .payload = {0x0a, 0x0b}}},
       BinaryRecordLayout::kFlexRayVariable,
       "Timestamp\tSlot ID\tPayload\tPayload Length\tCycle "
       "Number\tChannel\tStartup\tSync\tPreamble\n"
       "09:05:03,042\t5\t0a  0b  \t2\t3\tA\t-\tX\t-\n"},
  };
  for (const auto& c : cases) {
    auto arguments = c.arguments;
    // Every case writes run.zfl again, so it converts only its own frames.
    arguments.push_back(Write("run.zfl", BinaryLog(c.frames, c.layout)));
    const auto run = RunTool(KVLOG_PATH, arguments);
    EXPECT_EQ(run.exitCode, 0) << c.arguments[1] << run.err;
    EXPECT_EQ(run.out, c.expected) << c.arguments[1];
  }
}

// A copy taken while the controller wrote the log ends anywhere in a record; a classic CAN log with
// an empty remote frame must still be read in its fixed layout.
TEST_F(Kvlog, CutLastRecordIsReportedAndTheWholeOnesConverted) {
  auto bytes = BinaryLog({{.identifier = 0x321, .type = 0x01},
                          {.identifier = 0x1A0, .payload = {0xaa, 0xbb, 0xcc}},
                          {.identifier = 0x100, .payload = Counting(8, 1)}},
                         BinaryRecordLayout::kFixed24);
  // With 24-byte records, cutting 5 bytes leaves 19 bytes of the third record; only the two whole
  // records become lines, and those 19 bytes are reported.
  bytes.resize(bytes.size() - 5);
  const auto run = RunTool(KVLOG_PATH, {"--bus", "can", "--candump", Write("cut.zfl", bytes)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "(1715936703.042000) can0 321#R\n(1715936703.042000) can0 1A0#AABBCC\n");
  EXPECT_NE(run.err.find("19 bytes after the last whole frame record skipped"), std::string::npos)
      << run.err;
}

TEST_F(Kvlog, BadInputsAreRefusedWithAReason) {
  // Missing or bad arguments exit with 2 and unreadable or unsuitable input exits with 1; each
  // case also checks that its reason appears on stderr.
  const std::string log =
      Write("run.zfl", BinaryLog({{.type = 0x40}}, BinaryRecordLayout::kFixed24));
  const std::string notALog = Write("notes.zfl", {'h', 'e', 'l', 'l', 'o', '\n'});
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* error;
  } cases[] = {
      {{log}, 2, "give --bus"},
      {{"--bus", "lin", notALog}, 1, "not a binary log"},
      {{"--bus", "can", Write("empty.zfl", {})}, 1, "not a binary log"},
      {{"--bus", "lin", "--candump", log}, 1, "CAN frames only"},
      {{"--bus", "can", log},
       1,
       "not CAN records: record 1 (byte 12 of the file) has frame type "
       "0x40; they read as LIN records (--bus lin)"},
      {{"--bus", "ethernet", log}, 2, "--bus: 'ethernet' is not can, lin or flexray"},
      {{"--bus", "can", "--interface", "can 0", log}, 2, "--interface needs"},
      {{"--bus", "can", dir / "missing.zfl"}, 1, "cannot read"},
      {{"--bus", "can", dir.path}, 1, "is a directory"},
      {{"--bus", "can", log, log}, 2, "one log file at a time"},
  };
  for (const auto& c : cases) {
    const auto run = RunTool(KVLOG_PATH, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

TEST_F(Kvlog, HelpShowsTheUsage) {
  const auto run = RunTool(KVLOG_PATH, {"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.find("Usage: kvlog"), 0u);
}

// CAN channels become candump lines and other buses are left out. A channel whose stated size is
// far beyond the file (as one changed byte makes it) is named, nothing is allocated for it, and the
// other channels are still converted.
TEST(KvlogMeasurementFile, CanChannelsAreConvertedAndADamagedOneIsNamed) {
  voratest::VoraDll dll;
  ASSERT_TRUE(dll.complete());
  voratest::TempDir dir;
  const std::string path = dir / "run.vora";
  int32_t file = -1;
  ASSERT_EQ(dll.FileOpenExA(path.c_str(), 2, 2, 4713, &file), 0);
  const std::vector<FrameSpec> frames = {{.identifier = 0x1A0, .payload = {0xaa, 0xbb, 0xcc}}};
  dll.WriteChannel(file, "/'Bus'/'CAN1'", 0, frames, BinaryRecordLayout::kFixed24);
  dll.WriteChannel(file, "/'Bus'/'LIN1'", 2, frames, BinaryRecordLayout::kFixed24);
  // CAN2 is opened with no frames written, so SetExtent below is the only thing that gives it a
  // stated size.
  dll.OpenChannel(file, "/'Bus'/'CAN2'", 0);
  dll.FileClose(file);
  dll.Unload();
  // 2^40 is 1099511627776 bytes, far more than the file holds.
  constexpr hsize_t kClaimed = hsize_t{1} << 40;
  ASSERT_TRUE(voratest::SetExtent(path, "/Bus/CAN2", kClaimed));

  const struct {
    std::vector<std::string> format;
    const char* out;
    bool whole;  // the output is exactly `out`
  } cases[] = {{{"--candump", "-i", "vcan1", path}, "(1715936703.042000) vcan1 1A0#AABBCC\n", true},
               {{"--format", "text", path}, "\t1a0\taa  bb  cc  \t3\tS\n", false}};
  for (const auto& c : cases) {
    const auto run = RunTool(KVLOG_PATH, c.format);
    // The damaged CAN2 channel makes both runs exit with 1, yet the good channel's output is still
    // written.
    EXPECT_EQ(run.exitCode, 1) << c.format[0];
    EXPECT_TRUE(c.whole ? run.out == c.out : run.out.find(c.out) != std::string::npos)
        << c.format[0] << ": " << run.out;
    EXPECT_NE(run.err.find(path + ": group \"Bus\" channel \"CAN2\": its size of " +
                           std::to_string(kClaimed) + " bytes is more than the file"),
              std::string::npos)
        << c.format[0] << ": " << run.err;
  }
}

}  // namespace
