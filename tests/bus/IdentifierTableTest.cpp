// Identifier tables of the three buses: the keys and entries of each bus, the frames a table takes,
// and how it meets refused memory and a failing send. Search, sort, reset and message splitting
// are compared against the plain reference table in IdentifierTableReferenceTest.
#include <gtest/gtest.h>

#include "bus/IdentifierTable.h"
#include "host/RecordDecoder.h"
#include "tests/bus/FrameBatch.h"

namespace nKV_DLL300 {
namespace {

using test::CountingResource;
using test::FrameBatch;
using test::MessageCapture;

// The echo test's rows show that the first setting admits echoes and the second admits bus errors,
// so these all-zero defaults admit neither.
constexpr TableSettings kDefaults{};
constexpr uint8_t kCanRemote = 0x01, kCanBusError = 0x02;
constexpr uint8_t kLinData = 0x40, kLinNoResponse = 0x42;
constexpr uint8_t kFrData = 0x20, kFrNull = 0x21;
constexpr uint8_t kChannelA = 0x10, kChannelB = 0x20, kEcho = 0x80;

// The records of a CAN or FlexRay message, read as a host reads them.
std::vector<kvhost::IdentifierRecord> Records(const test::Message& m) {
  // Message type 0 is decoded as CAN records and any other type as FlexRay records; LIN messages
  // are read as raw entries in their own test instead.
  auto records = m.type == 0 ? kvhost::DecodeCanRecords(m.bytes, m.records)
                             : kvhost::DecodeFlexRayRecords(m.bytes, m.records);
  EXPECT_TRUE(records.has_value());
  return records.value_or(std::vector<kvhost::IdentifierRecord>{});
}

template <class Table>
std::vector<test::Message> Send(Table& table) {
  MessageCapture capture;
  // Reset is false, so the counts go on growing across the repeated sends in one test.
  EXPECT_EQ(table.sendIdentifierRecords(false, capture.sink()), 0);
  return capture.messages;
}

// 0x321 is counted once as remote and once as data; its remote key was seen first (timestamp 1),
// so it comes before the data key in records 1 and 2, and 0x100 sorts first.
TEST(CanIdentifierTable, TypeIsPartOfTheKeyAndTiesKeepTheirFirstSeenOrder) {
  auto table = CanIdentifierTable::create(1000);
  FrameBatch batch;
  batch.can(1, 0x321, {}, kCanRemote)
      .can(2, 0x321, {1, 2})
      .can(3, 0x100, {})
      .can(4, 0x321, {}, kCanRemote);
  ASSERT_EQ(table->updateIdentifierTable(batch.data(), batch.size(), kDefaults), 0);
  const auto records = Records(Send(*table)[0]);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].type, kCanRemote);
  EXPECT_EQ(records[1].count, 2u);
  EXPECT_EQ(records[2].type, 0);
  EXPECT_EQ(records[2].count, 1u);
}

// Only the frames a table takes are handed on to the statistics.
TEST(CanIdentifierTable, EchoesAndBusErrorsEnterOnlyWhenTheirSettingAllowsIt) {
  // An echo enters only with {1, 0}, a bus error only with {0, 1}, a bus error that is also an
  // echo not even then, and a remote frame always enters.
  const struct {
    uint8_t type, flags;
    TableSettings settings;
    bool taken;
  } rows[] = {{0, kEcho, kDefaults, false},         {0, kEcho, {1, 0}, true},
              {kCanBusError, 0, kDefaults, false},  {kCanBusError, 0, {0, 1}, true},
              {kCanBusError, kEcho, {0, 1}, false}, {kCanRemote, 0, kDefaults, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.type) << " " << int(row.flags));
    auto table = CanIdentifierTable::create(10);
    FrameBatch batch;
    batch.can(1, 0x10, {}, row.type, row.flags);
    int taken = 0;
    // The callback runs once for each frame the table takes, so its count must equal idCount.
    table->updateIdentifierTable(batch.data(), batch.size(), row.settings,
                                 [&](const driver::RawFrameView&) { ++taken; });
    EXPECT_EQ(table->idCount(), row.taken ? 1 : 0);
    EXPECT_EQ(taken, row.taken ? 1 : 0);
    if (row.taken) {
      EXPECT_EQ(table->entry(0).echo, row.flags & kEcho);
    }
  }
}

TEST(LinIdentifierTable, OneEntryPerIdentifierShowsItsLastFrame) {
  auto table = LinIdentifierTable::create(10);
  FrameBatch batch;
  // Two identifiers give two 40-byte entries, and 0x11 sorts after 0x10; its count of 3 includes
  // the no-response frame, while type, echo, flag, checksum byte 0xC7 and payload all come from
  // its last frame (flags 0x81, info 0xC7).
  batch.add(1, 0x11, kLinData, 0x01, 0x5A, {1, 2, 3, 4, 5, 6, 7, 8})
      .add(2, 0x10, kLinData, 0, 0x33, {0x12, 0x34})
      .add(3, 0x11, kLinNoResponse, 0, 0x00, {})
      .add(4, 0x11, kLinData, 0x81, 0xC7, {9, 8});
  // Settings {1, 1} are needed here because the last 0x11 frame carries the echo flag.
  table->updateIdentifierTable(batch.data(), batch.size(), TableSettings{1, 1});
  const auto messages = Send(*table);
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].bytes.size(), 2 * 40u);
  LinIdentifierEntry e;
  std::memcpy(&e, messages[0].bytes.data() + 40, sizeof e);
  EXPECT_EQ(e.identifier, 0x11u);
  EXPECT_EQ(e.count, 3u);
  EXPECT_EQ(e.type, kLinData);
  EXPECT_EQ(e.echo, kEcho);
  EXPECT_EQ(e.flag, 1);
  EXPECT_EQ((std::vector<uint8_t>(e.checksum, e.checksum + 4)),
            (std::vector<uint8_t>{0xC7, 0, 0, 0}));
  EXPECT_EQ(e.payloadLength, 2);
  // The shorter payload cleared the bytes the 8-byte one had left behind.
  EXPECT_EQ((std::vector<uint8_t>(e.payload, e.payload + 8)),
            (std::vector<uint8_t>{9, 8, 0, 0, 0, 0, 0, 0}));
}

TEST(FlexRayIdentifierTable, ChannelKeyFollowsFlagsOrTheFrameBeforeIt) {
  auto table = FlexRayIdentifierTable::create(100);
  FrameBatch batch;
  // Frames 1 and 6 form key (5, A), frames 2 and 3 form (5, B), and frames 4 and 5 form (9, B);
  // each record keeps its last cycle and payload length, and its type stays kFrData even where a
  // null frame came last.
  batch.add(1, 5, kFrData, kChannelA | 0x03, 7, {1, 2})
      .add(2, 5, kFrData, kChannelB, 7, {3})
      .add(3, 5, kFrNull, 0, 8, {})   // after a channel B frame: channel B
      .add(4, 9, kFrData, 0, 8, {4})  // new slot, still channel B
      .add(5, 9, kFrData, 0, 9, {5});
  table->updateIdentifierTable(batch.data(), batch.size(), kDefaults);
  FrameBatch next;
  next.add(6, 5, kFrNull, 0, 9, {});  // first of its batch: channel A
  table->updateIdentifierTable(next.data(), next.size(), kDefaults);

  const auto records = Records(Send(*table)[0]);
  ASSERT_EQ(records.size(), 3u);
  const struct {
    uint32_t slot, count;
    uint8_t channel, cycle;
    uint32_t payloadLength;
  } expected[] = {{5, 2, 0, 9, 0}, {5, 2, 1, 8, 0}, {9, 2, 1, 9, 1}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].identifier, expected[i].slot);
    EXPECT_EQ(records[i].count, expected[i].count);
    EXPECT_EQ(records[i].channel, expected[i].channel);
    EXPECT_EQ(records[i].type, kFrData);
    EXPECT_EQ(records[i].startup, 0);
    EXPECT_EQ(records[i].cycle, expected[i].cycle);
    EXPECT_EQ(records[i].payloadLength, expected[i].payloadLength);
  }
}

TEST(IdentifierTable, CapacityIsCappedAtTheIdCountRange) {
  EXPECT_EQ(CanIdentifierTable::create(0xFFFFFFFF)->capacity(), kIdentifierTableLimit);
}

TEST(CanIdentifierTable, RefusedPayloadCopyIsReportedAndSentWithoutPayload) {
  CountingResource resource;
  auto table = CanIdentifierTable::create(10, &resource);
  // Every allocation after create is refused, so copying the 3-byte payload fails, but both
  // entries are still counted and the call reports kStatusPayloadNotStored.
  resource.refuseFrom = resource.allocations;
  FrameBatch batch;
  batch.can(1, 0x100, {1, 2, 3}).can(2, 0x101, {});
  EXPECT_EQ(table->updateIdentifierTable(batch.data(), batch.size(), kDefaults),
            kStatusPayloadNotStored);
  auto records = Records(Send(*table)[0]);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].payloadLength, 0u);
  EXPECT_EQ(records[0].count, 1u);

  resource.refuseFrom = SIZE_MAX;
  // Once allocation is allowed again, the same batch stores the payload the earlier call could
  // not.
  EXPECT_EQ(table->updateIdentifierTable(batch.data(), batch.size(), kDefaults), 0);
  records = Records(Send(*table)[0]);
  EXPECT_EQ(records[0].payload, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(IdentifierTable, TableThatCannotBeAllocatedIsNotMade) {
  CountingResource resource;
  // The first two allocations succeed and the third is refused; no table comes back, and zero
  // outstanding allocations show the first two were released.
  resource.refuseFrom = 2;
  EXPECT_EQ(FlexRayIdentifierTable::create(1000, &resource), nullptr);
  EXPECT_EQ(resource.outstanding, 0u);
}

TEST(IdentifierTable, KnownIdentifiersCostNoAllocation) {
  CountingResource resource;
  auto table = CanIdentifierTable::create(100, &resource);
  FrameBatch batch;
  // The 50 identifiers carry payloads of 0 to 8 bytes (id % 9); after the first round, repeating
  // the same traffic and sends must not allocate.
  for (uint32_t id = 0; id < 50; ++id) batch.can(id, id, std::vector<uint8_t>(id % 9, 1));
  table->updateIdentifierTable(batch.data(), batch.size(), kDefaults);
  Send(*table);
  const size_t settled = resource.allocations;
  for (int round = 0; round < 20; ++round) {
    table->updateIdentifierTable(batch.data(), batch.size(), kDefaults);
    Send(*table);
  }
  EXPECT_EQ(resource.allocations, settled);
}

TEST(IdentifierTable, FailedSendEndsTheSendWithItsStatus) {
  constexpr int32_t kSendFailed = -3;
  auto table = FlexRayIdentifierTable::create(100, std::pmr::get_default_resource(), 100);
  FrameBatch batch;
  for (uint32_t slot = 1; slot <= 20; ++slot) batch.add(slot, slot, kFrData, kChannelA, 0, {1});
  table->updateIdentifierTable(batch.data(), batch.size(), kDefaults);
  MessageCapture capture;
  capture.result = kSendFailed;
  // The sink fails its first message; exactly one captured message shows the send stops there and
  // returns that status.
  EXPECT_EQ(table->sendIdentifierRecords(false, capture.sink()), kSendFailed);
  EXPECT_EQ(capture.messages.size(), 1u);
}

}  // namespace
}  // namespace nKV_DLL300
