// The status precedence rule and what a taken code records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvapal/StatusBlock.h"

namespace {

using nQVAPAL000::setStatus;
using nQVAPAL000::StatusBlock;

constexpr int32_t kError = -52008;
constexpr int32_t kWarning = 12;

// An error is taken over a warning or nothing, a warning only over nothing; success never.
TEST(SetStatusTest, TakesCodeOnlyByPrecedence) {
  const struct {
    int32_t held, offered;
    bool taken;
  } rows[] = {{0, kError, true},        {0, kWarning, true},       {0, 0, false},
              {kWarning, kError, true}, {kWarning, 3, false},      {kWarning, 0, false},
              {kError, -7, false},      {kError, kWarning, false}, {kError, 0, false}};
  for (const auto& row : rows) {
    StatusBlock status;
    status.code = row.held;
    EXPECT_EQ(setStatus(status, row.offered, "file", 1), row.taken)
        << row.held << " " << row.offered;
    EXPECT_EQ(status.code, row.taken ? row.offered : row.held) << row.held << " " << row.offered;
  }
}

// A full record gets component, file and line; one a byte short gets the code alone.
TEST(SetStatusTest, RecordOfFullSizeGetsComponentFileAndLine) {
  for (uint32_t size : {StatusBlock::kFullSize, StatusBlock::kFullSize - 1}) {
    const bool full = size == StatusBlock::kFullSize;
    StatusBlock status;
    status.structSize = size;
    status.reserved = 99;
    ASSERT_TRUE(setStatus(status, kError, "qvapal/quarks/thread", 536));
    EXPECT_EQ(status.code, kError);
    EXPECT_STREQ(status.component, full ? "kelvanert" : "");
    EXPECT_STREQ(status.file, full ? "qvapal/quarks/thread" : "");
    EXPECT_EQ(status.line, full ? 536u : 0u);
    EXPECT_EQ(status.reserved, full ? 0u : 99u);
  }
}

// The file is kept whole up to 100 characters, longer ones keep their first and last 49.
TEST(SetStatusTest, FileIsRecordedWholeCutInTheMiddleOrEmpty) {
  std::string longPath;
  for (int i = 0; i < 120; ++i) longPath += static_cast<char>('A' + i % 26);
  const std::string hundred(100, 'p');
  const std::pair<const char*, std::string> rows[] = {
      {hundred.c_str(), hundred},
      {longPath.c_str(), longPath.substr(0, 49) + ".." + longPath.substr(120 - 49)},
      {nullptr, ""}};
  for (const auto& [file, recorded] : rows) {
    StatusBlock status;
    std::snprintf(status.file, sizeof status.file, "stale");
    setStatus(status, kError, file, 4);
    EXPECT_EQ(std::string(status.file), recorded);
    EXPECT_EQ(status.line, 4u);
  }
}

}  // namespace
