// Text log lines of every bus, byte for byte, with the options that change columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/TextLogFormat.h"
#include "tests/logging/FrameBuilder.h"

namespace nKV_DLL300 {
namespace {

using kvtest::Counting;
using kvtest::FrameSpec;

// Checks the text log formatters of every bus against exact expected lines, and checks how long
// those lines can get. Format picks the formatter for a bus and turns what it wrote into a string.
// kLines pairs frames built with the test's FrameBuilder with the exact line each must produce;
// FormatsExactLines wraps each frame in a batch and compares the result. The bounds test formats
// frames with extreme fields and checks the length limits from every side.
enum class Bus { kCan, kLin, kLinChecksum, kFlexRay };

// A named frame, the bus whose formatter renders it, and the full expected line, including its
// time cell.
struct LineCase {
  const char* name;
  Bus bus;
  FrameSpec frame;
  const char* expected;
};

std::string Format(Bus bus, const driver::RawFrameView& view, size_t cap = kTextLineCapacity) {
  std::vector<char> out(cap);
  const size_t n = bus == Bus::kCan ? FormatCanTextLine(out.data(), cap, view)
                   : bus == Bus::kFlexRay
                       ? FormatFlexRayTextLine(out.data(), cap, view)
                       : FormatLinTextLine(out.data(), cap, view, bus == Bus::kLinChecksum ? 1 : 0);
  return std::string(out.data(), n);
}

// Identifiers are printed in hex after masking. For example, standard 0xF9A3 keeps its low 11 bits
// and prints as 1a3, extended 0xFFFFFFFF prints as 1fffffff, and FlexRay identifier 40 prints as
// 28.
const LineCase kLines[] = {
    {"CanStandardMaskedTo11Bits",
     Bus::kCan,
     {.identifier = 0x0000'F9A3, .payload = {1}},
     "09:05:03,042\t1a3\t01  \t1\tS\n"},
    {"CanExtendedMaskedTo29Bits",
     Bus::kCan,
     {.identifier = 0xFFFF'FFFF, .payload = {}},
     "09:05:03,042\t1fffffff\t\t0\tE\n"},
    {"CanExtendedRemote",
     Bus::kCan,
     {.identifier = 0x2000'0321, .type = 0x01},
     "09:05:03,042\t321\t\t0\tE/R\n"},
    {"CanFdExtended",
     Bus::kCan,
     {.identifier = 0x2000'0201, .type = 0x10, .payload = {0xff}},
     "09:05:03,042\t201\tff  \t1\tE/FD\n"},
    {"LinPaddedToEightGroups",
     Bus::kLin,
     {.identifier = 0x1a, .type = 0x40, .payload = {1, 2}},
     "09:05:03,042\t1a\t01  02  00  00  00  00  00  00  \t2\tS\n"},
    // A LIN record holds 8 payload bytes; a bad length byte must not pull in what follows.
    {"LinLengthAboveEightPrintsOnlyTheFrameBytes",
     Bus::kLin,
     {.identifier = 0x10, .type = 0x40, .payload = Counting(8, 1), .lengthByte = 200},
     "09:05:03,042\t10\t01  02  03  04  05  06  07  08  \t200\tS\n"},
    {"FlexRayBothChannelsPrintA",
     Bus::kFlexRay,
     {.identifier = 1, .type = 0x20, .flags = 0x33, .info = 63},
     "09:05:03,042\t1\t\t0\t63\tA\tX\tX\t-\n"},
    {"FlexRayChannelBPreamble",
     Bus::kFlexRay,
     {.identifier = 0x12345, .type = 0x21, .flags = 0x24},
     "09:05:03,042\t2345\t\t0\t0\tB\t-\t-\tX\n"},
    {"FlexRayNoChannel",
     Bus::kFlexRay,
     {.identifier = 40, .type = 0x20, .flags = 0x00, .payload = {1}},
     "09:05:03,042\t28\t01  \t1\t0\t-\t-\t-\t-\n"},
    {"MidnightAndLastMillisecond",
     Bus::kCan,
     {.timestamp = 133'604'640'000'000'000ull - 1, .identifier = 0x7ff, .payload = {}},
     "23:59:59,999\t7ff\t\t0\tS\n"},
    {"UnconvertibleTimeStamp",
     Bus::kCan,
     {.timestamp = 0x8000'0000'0000'0000ull, .identifier = 1},
     "--:--:--,---\t1\t\t0\tS\n"},
};

// The case name is added to each failure message so the failing row can be found.
TEST(TextLogFormat, FormatsExactLines) {
  for (const LineCase& c : kLines) {
    const auto batch = kvtest::Batch({c.frame});
    EXPECT_EQ(Format(c.bus, kvtest::FirstView(batch)), c.expected) << c.name;
  }
}

// The longest lines stay within their bounds; a buffer one below the bound gets nothing.
TEST(TextLogFormat, LinesStayWithinTheirBoundsAndNeedThemWhole) {
  // Each frame below fills its payload to the size passed to its bound helper, so the measured
  // line really is the longest one.
  const auto can = kvtest::Batch({{.identifier = 0x100, .payload = Counting(64)}});
  const auto fr = kvtest::Batch({{.identifier = 1, .type = 0x20, .payload = Counting(254)}});
  // Every field is set high, which makes each column as wide as it can be.
  const auto longCan = kvtest::Batch({{.timestamp = 0x7FFF'FFFF'FFFF'FFFFull,
                                       .identifier = 0x3FFF'FFFF,
                                       .type = 0xC0,
                                       .info = 7,
                                       .payload = std::vector<uint8_t>(2047, 0xab),
                                       .lengthByte = 0xFF}});
  const auto longLin = kvtest::Batch({{.identifier = 0xFFFF'FFFF,
                                       .type = 0x42,
                                       .info = 0xff,
                                       .payload = std::vector<uint8_t>(8, 1),
                                       .lengthByte = 255}});
  // The longest CAN and LIN-with-checksum lines must fit within the lengths that the max-length
  // helpers report.
  EXPECT_LE(Format(Bus::kCan, kvtest::FirstView(longCan)).size(), CanTextLineMaxLength(2047));
  EXPECT_LE(Format(Bus::kLinChecksum, kvtest::FirstView(longLin)).size(), kLinTextLineMaxLength);
  // A buffer one byte short of the bound yields nothing at all, never a cut line.
  EXPECT_EQ(Format(Bus::kCan, kvtest::FirstView(can), CanTextLineMaxLength(64) - 1), "");
  EXPECT_EQ(Format(Bus::kLin, kvtest::FirstView(longLin), kLinTextLineMaxLength - 1), "");
  EXPECT_EQ(Format(Bus::kFlexRay, kvtest::FirstView(fr), FlexRayTextLineMaxLength(254) - 1), "");
  // At exactly the bound the line is written, so each bound is tight.
  EXPECT_FALSE(Format(Bus::kCan, kvtest::FirstView(can), CanTextLineMaxLength(64)).empty());
  EXPECT_FALSE(Format(Bus::kFlexRay, kvtest::FirstView(fr), FlexRayTextLineMaxLength(254)).empty());
}

}  // namespace
}  // namespace nKV_DLL300
