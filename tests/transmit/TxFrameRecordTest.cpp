// The frame record a transmit write carries, and the payload list a host sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "hostlink/SessionSettings.h"
#include "tarvix/TarvixControl.h"
#include "transmit/CTransmitFrame.h"
#include "transmit/TransmitDatabaseName.h"
#include "transmit/TxFrameRecord.h"

namespace kvtest {
namespace {

using nKV_DLL300::BuildTxFrameRecord;
using nKV_DLL300::TxFrameFields;
using nKV_DLL300::TxFrameRecord;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kExtendedBit = 0x20000000;

// Each row: identifier, extended, remote, payload length, payload, record size, and the record's
// payload bytes up to its length (the padding after them is zeros).
TEST(TxFrameRecordTest, CarriesIdentifierTypeLengthAndZeroPaddedPayload) {
  const struct {
    uint32_t identifier;
    bool extended, remote;
    uint32_t payloadLength;
    Bytes payload;
    uint32_t expectedSize;
    Bytes expectedPayload;
  } rows[] = {
      {0x123, false, false, 5, {1, 2, 3}, 24, {1, 2, 3, 0, 0}},
      {0x10, false, false, 2, {9, 8, 7}, 24, {9, 8}},  // a longer payload is cut
      {0x10, false, false, 9, Bytes(9, 0x55), 32, Bytes(9, 0x55)},
      {0x321, false, true, 4, {}, 24, {0, 0, 0, 0}},
      {0x200, false, false, 64, Bytes(64, 0xA5), 80, Bytes(64, 0xA5)},
      // Only the low byte of the length counts (0x105 -> 5), and a record never holds more than
      // 64 payload bytes (200 -> 64).
      {0x1, false, false, 0x105, {1}, 24, {1, 0, 0, 0, 0}},
      {0x1, false, false, 200, Bytes(70, 3), 80, Bytes(64, 3)},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.payloadLength);
    TxFrameFields fields;
    fields.identifier = c.identifier;
    fields.extended = c.extended;
    fields.remote = c.remote;
    fields.payloadLength = c.payloadLength;
    fields.payload = &c.payload;
    TxFrameRecord record;
    record.header.flags = record.header.info = 0xEE;  // nothing of an old record may survive
    std::fill(std::begin(record.payload), std::end(record.payload), 0xEE);

    const uint32_t size = BuildTxFrameRecord(fields, record);

    EXPECT_EQ(size, c.expectedSize);
    EXPECT_EQ(record.header.timestamp, 0u);
    EXPECT_EQ(record.header.identifier, c.identifier | (c.extended ? kExtendedBit : 0u));
    EXPECT_EQ(record.header.type, c.remote ? 1 : 0);
    EXPECT_EQ(record.header.flags + record.header.info, 0);
    EXPECT_EQ(record.header.length, c.expectedPayload.size());
    const Bytes written(record.payload, record.payload + size - driver::kRawFrameHeaderSize);
    Bytes expected = c.expectedPayload;
    expected.resize(written.size(), 0);
    EXPECT_EQ(written, expected);
  }
}

// Without an active transmission the payload is only stored: no driver call is made. No
// character is checked (each adds its code minus '0'), and a long run of digits wraps instead of
// overflowing.
TEST(SetTxPayloadTest, ListTextBecomesBytes) {
  const std::pair<const char*, Bytes> rows[] = {{"1,2,255", {1, 2, 255}},
                                                {"", {}},
                                                {"1,,2", {1, 0, 2}},
                                                {"1,2,", {1, 2}},
                                                {",", {0}},
                                                {"300", {0x2C}},
                                                {" 1", {97}},
                                                {"99999999999999999999", {255}}};
  nKV_DLL300::SessionSettings settings;
  int32_t status = 0;
  nKV_DLL300::CTransmitFrame frame(settings, status);
  for (const auto& [text, bytes] : rows) {
    SCOPED_TRACE(text);
    frame.txPayload = {0xFF, 0xFF, 0xFF, 0xFF};  // an earlier payload is replaced whole
    frame.SetTxPayload(text);
    EXPECT_EQ(frame.txPayload, bytes);
    EXPECT_EQ(status, 0);
  }
}

TEST(TransmitDatabaseNameTest, SameSecondDrawsSameNumberButOpenNamesStayDistinct) {
  using nKV_DLL300::TransmitDatabaseName;
  EXPECT_EQ(TransmitDatabaseName::draw(1234), TransmitDatabaseName::draw(1234));
  EXPECT_GE(TransmitDatabaseName::draw(0xFFFFFFFF), 0);
  EXPECT_LE(TransmitDatabaseName::draw(0xFFFFFFFF), 32767);

  const int first = TransmitDatabaseName::acquire();
  const int second = TransmitDatabaseName::acquire();
  EXPECT_NE(first, second);
  EXPECT_EQ(TransmitDatabaseName::format(first), ":memory" + std::to_string(first));
  TransmitDatabaseName::release(first);
  TransmitDatabaseName::release(second);
  TransmitDatabaseName::release(-1);  // nothing held: no effect
}

// A session stops its frame before it ends; a frame destroyed while active still releases its
// output session.
TEST(TransmitFrameTest, FrameDestroyedWhileActiveReleasesItsOutputSession) {
  tarvix::ResetToDefaults();
  nKV_DLL300::SessionSettings settings;
  settings.portName.set("CAN3");
  settings.baudRate.store(500000);
  int32_t status = 0;
  auto frame = std::make_unique<nKV_DLL300::CTransmitFrame>(settings, status);
  frame->StartTransmit();
  ASSERT_EQ(status, 0);
  const uint32_t session = frame->txSession;
  tarvix::StartRecording();
  frame.reset();
  const auto calls = tarvix::RecordedCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].operation, "kxClear");
  EXPECT_EQ(calls[0].reference, session);
  tarvix::ResetToDefaults();
}

}  // namespace
}  // namespace kvtest
