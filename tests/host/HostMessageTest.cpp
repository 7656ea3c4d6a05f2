// The host library's decoders on short or odd input: headers, hardware tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/HostMessage.h"

namespace kvhost {
namespace {

TEST(HostMessageTest, ShortHeadersAndPartRecordsAreRefusedAndNamesStopAt16Characters) {
  std::vector<uint8_t> bytes(27, 0);
  EXPECT_FALSE(DecodeHeader(bytes.data(), bytes.size()));
  EXPECT_FALSE(DecodeHardwareTable(std::vector<uint8_t>(45)));
  std::vector<uint8_t> record(44, 0);
  std::fill_n(record.begin(), 16, 'A');  // a name without NUL
  record[16] = 9;
  auto table = DecodeHardwareTable(record);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[0].name, std::string(16, 'A'));
  EXPECT_EQ((*table)[0].port, 9u);
}

}  // namespace
}  // namespace kvhost
