// candump log lines of every kind of CAN frame, and the frames that have no such line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kvlog/CandumpFormat.h"
#include "tests/logging/FrameBuilder.h"

namespace kvlog {
namespace {

using kvtest::FrameSpec;

// One frame and the single candump line expected for it.
struct CandumpCase {
  const char* name;
  FrameSpec frame;
  const char* expected;  // "" when the frame has no line
};

// 2024-05-17 09:05:03.042000 UTC. The kinds python-can reads back are checked through kvlog.
const CandumpCase kCases[] = {
    {"ClassicStandard",
     {.identifier = 0x123, .payload = {0x11, 0x22, 0xab}},
     "(1715936703.042000) can0 123#1122AB\n"},
    {"StandardMaskedTo11Bits",
     {.identifier = 0xF801, .payload = {}},
     "(1715936703.042000) can0 001#\n"},
    {"Remote", {.identifier = 0x321, .type = 0x01}, "(1715936703.042000) can0 321#R\n"},
    {"ShortJ1939IsClassicExtended",
     {.identifier = 0x38FECA00, .type = 0xC0, .payload = {1, 2}},
     "(1715936703.042000) can0 18FECA00#0102\n"},
    {"ClassicOverEightHasNoLine", {.identifier = 0x100, .payload = std::vector<uint8_t>(12)}, ""},
    {"LinTypeHasNoLine", {.identifier = 0x10, .type = 0x40, .payload = {1}}, ""},
    {"BeforeUnixEpochIsZero", {.timestamp = 5, .identifier = 0x1}, "(0.000000) can0 001#\n"},
    {"MicrosecondsTruncated",
     {.timestamp = kvtest::kAt090503042 + 12'349, .identifier = 0x1},
     "(1715936703.043234) can0 001#\n"},
};

TEST(CandumpFormat, FormatsEachKindOfFrame) {
  for (const CandumpCase& c : kCases) {
    const auto batch = kvtest::Batch({c.frame});
    char line[kCandumpLineCapacity];
    // The function returns the line's length, and 0 when the frame has no line, which compares
    // equal to the empty expectation.
    const size_t n = FormatCandumpLine(line, sizeof line, kvtest::FirstView(batch), "can0");
    EXPECT_EQ(std::string(line, n), c.expected) << c.name;
  }
}

TEST(CandumpFormat, LongestLineFitsAndLongerNamesAreRefused) {
  // The longest possible line: the largest timestamp, an identifier above 29 bits, frame type
  // 0x18, the 0x80 flag and 64 payload bytes.
  const auto batch = kvtest::Batch({{.timestamp = 0x7FFF'FFFF'FFFF'FFFFull,
                                     .identifier = 0x3FFFFFFF,
                                     .type = 0x18,
                                     .flags = 0x80,
                                     .payload = std::vector<uint8_t>(64, 0xff)}});
  char line[kCandumpLineCapacity];
  const std::string longest(kMaxInterfaceName, 'x');
  EXPECT_GT(FormatCandumpLine(line, sizeof line, kvtest::FirstView(batch), longest), 0u);
  EXPECT_EQ(FormatCandumpLine(line, sizeof line, kvtest::FirstView(batch), longest + "x"), 0u);
  // A buffer one byte short of kCandumpLineCapacity is refused even for a short name, so the full
  // capacity is required however long the line turns out to be.
  EXPECT_EQ(FormatCandumpLine(line, sizeof line - 1, kvtest::FirstView(batch), "can0"), 0u);
}

}  // namespace
}  // namespace kvlog
