// vora-dump on files written through vora.dll: the listing, and channels decoded to text log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ToolRunner.h"
#include "tests/vora/VoraDll.h"

namespace {

using namespace nKV_DLL300;
using kvtest::FrameSpec;

class VoraDump : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll.complete());
    ASSERT_EQ(dll.FileOpenExA(path.c_str(), 2, 2, 4713, &file), 0);
  }

  kvtest::ToolRun Dump(const std::vector<std::string>& arguments) {
    dll.FileBufFlush(3, file);
    dll.FileClose(file);
    auto args = arguments;
    args.push_back(path);
    return kvtest::RunTool(VORADUMP_PATH, args);
  }

  voratest::VoraDll dll;
  voratest::TempDir dir;
  std::string path = dir / "run.vora";
  int32_t file = -1;
};

const std::vector<FrameSpec> kCanFrames = {
    {.identifier = 0x201, .type = 0x10, .payload = {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
const std::vector<FrameSpec> kLinFrames = {
    {.identifier = 0x13, .type = 0x40, .info = 0x3c, .payload = {0xde, 0xad}}};
const std::vector<FrameSpec> kFlexRayFrames = {
    {.identifier = 40, .type = 0x20, .flags = 0x20, .info = 9, .payload = {7}}};

// The listing names groups, channels and their properties; one channel named by group and channel
// is decoded alone, and without names every channel is, each under its own banner.
TEST_F(VoraDump, ListsAndDecodesChannelsToTheTextLogOfTheirBus) {
  dll.WriteChannel(file, "/'G'/'CAN1'", 0, kCanFrames, BinaryRecordLayout::kCanVariable);
  dll.WriteChannel(file, "/'G'/'FR'", 1, kFlexRayFrames, BinaryRecordLayout::kFlexRayVariable);
  dll.WriteChannel(file, "/'it's/x'/''", 2, kLinFrames, BinaryRecordLayout::kFixed24);
  const std::string properties =
      "    \"QV_network_frame_byte_order\" = 0\n"
      "    \"QV_network_frame_version\" = 512\n"
      "    \"QV_network_protocol\" = ";
  const std::string can =
      "Timestamp\tID\tPayload\tPayload Length\tType\tName\n"
      "09:05:03,042\t201\t01  02  03  04  05  06  07  08  09  \t9\tFD\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{},
       "group \"G\"\n  channel \"CAN1\": 32 bytes, CAN frames\n" + properties +
           "0\n  channel \"FR\": 24 bytes, FlexRay frames\n" + properties +
           "1\ngroup \"it's/x\"\n  channel \"\": 24 bytes, LIN frames\n" + properties + "2\n"},
      {{"--decode", "-g", "G", "-c", "CAN1"}, can},
      {{"-d", "--lin-checksum"},
       "== group \"G\" channel \"CAN1\" ==\n" + can +
           "== group \"G\" channel \"FR\" ==\n"
           "Timestamp\tSlot ID\tPayload\tPayload Length\tCycle "
           "Number\tChannel\tStartup\tSync\tPreamble\n"
           "09:05:03,042\t28\t07  \t1\t9\tB\t-\t-\t-\n"
           "== group \"it's/x\" channel \"\" ==\n"
           "Timestamp\tID\tPayload\tPayload Length\tChecksum\tType\t\n"
           "09:05:03,042\t13\tde  ad  00  00  00  00  00  00  \t2\t3c\tS\n"},
  };
  for (const auto& [arguments, expected] : cases) {
    const auto run = Dump(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected) << arguments.size();
  }
}

// A channel without a known bus and an object whose header cannot be read (here a link to nothing;
// in a damaged file a damaged header) are named, not left out silently.
TEST_F(VoraDump, UnknownBusesUnreadableObjectsAndFilesOfOtherKindsFail) {
  dll.WriteChannel(file, "/'Bus'/'C'", 0, kCanFrames, BinaryRecordLayout::kCanVariable,
                   /*withProtocol=*/false);
  dll.FileClose(file);
  ASSERT_TRUE(voratest::AddDanglingLink(path, "/Bus/CAN2"));
  const auto run = Dump({"-d"});
  EXPECT_EQ(run.exitCode, 1);
  for (const std::string& words : {std::string("no known QV_network_protocol"),
                                   path + ": group \"Bus\" object \"CAN2\": cannot be read"})
    EXPECT_NE(run.err.find(words), std::string::npos) << run.err;

  kvtest::WriteBytes(dir.path / "text.vora", {'h', 'i'});
  const auto other = kvtest::RunTool(VORADUMP_PATH, {dir / "text.vora"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("not a measurement-data (HDF5) file"), std::string::npos) << other.err;
}

}  // namespace
