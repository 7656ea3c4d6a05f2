// Random traffic through the indexed table and the plain reference table gives the same messages.
#include <gtest/gtest.h>

#include <random>

#include "bus/IdentifierTable.h"
#include "tests/bus/FrameBatch.h"
#include "tests/bus/LiteralIdentifierTable.h"

namespace nKV_DLL300 {
namespace {

using test::FrameBatch;
using test::LiteralIdentifierTable;
using test::MessageCapture;

// One bus's random traffic: frame type, flags and payload length are each drawn uniformly from
// these pools, so a value listed twice is drawn twice as often.
struct Traffic {
  std::vector<uint8_t> types;
  std::vector<uint8_t> flags;
  std::vector<uint32_t> lengths;
  uint32_t identifiers;  // identifiers are drawn from 0 to identifiers - 1
};

// Flags are 0 in three picks of four, so one CAN frame in four carries 0x80, the echo flag in
// IdentifierTableTest; lengths 12, 64, 300 and 2047 go past the classic 8 bytes.
const Traffic kCanTraffic{
    {0x00, 0x01, 0x02, 0x10, 0x18, 0xC0}, {0, 0, 0, 0x80}, {0, 1, 3, 8, 12, 64, 300, 2047}, 300};
const Traffic kLinTraffic{{0x40, 0x40, 0x41, 0x42}, {0, 1, 0x80, 0x81}, {0, 1, 2, 4, 8}, 64};
const Traffic kFlexRayTraffic{
    {0x20, 0x20, 0x21}, {0, 0x10, 0x20, 0x11, 0x22, 0x07, 0x90}, {0, 8, 16, 32, 254}, 120};

template <class T>
T Pick(std::mt19937& random, const std::vector<T>& from) {
  // The pool must not be empty, since from.size() - 1 would wrap around and the drawn index would
  // fall outside it.
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
}

FrameBatch RandomBatch(std::mt19937& random, const Traffic& traffic, uint64_t& clock) {
  FrameBatch batch;
  // Zero frames is a possible draw, so both tables also meet empty batches.
  const int frames = std::uniform_int_distribution<int>(0, 40)(random);
  for (int i = 0; i < frames; ++i) {
    // Identifiers crowd at the low end so ties and repeats are frequent.
    const uint32_t a = std::uniform_int_distribution<uint32_t>(0, traffic.identifiers - 1)(random);
    // The divisor runs from 1 to 17, so every identifier is at most 16: a = 35 gives 35 % 2 = 1, a
    // = 16 gives 16 % 17 = 16, and any multiple of 17 gives 0.
    const uint32_t identifier = a % (1 + a % 17);
    std::vector<uint8_t> payload(Pick(random, traffic.lengths));
    for (auto& b : payload) b = static_cast<uint8_t>(random());
    // The clock is shared across a run's batches, so timestamps rise strictly from frame to frame
    // and from batch to batch.
    batch.add(++clock, identifier, Pick(random, traffic.types), Pick(random, traffic.flags),
              static_cast<uint8_t>(random()), payload);
  }
  return batch;
}

template <class Rules>
void CompareOnRandomTraffic(const Traffic& traffic, uint32_t seed) {
  std::mt19937 random(seed);
  // Capacity may be 0, and send buffers from 100 to 6000 bytes split the records into messages of
  // many sizes.
  const uint32_t capacity = std::uniform_int_distribution<uint32_t>(0, 80)(random);
  const uint32_t sendBuffer = std::uniform_int_distribution<uint32_t>(100, 6000)(random);
  auto table =
      IdentifierTable<Rules>::create(capacity, std::pmr::get_default_resource(), sendBuffer);
  LiteralIdentifierTable<Rules> reference(capacity, sendBuffer);
  uint64_t clock = 0;
  for (int step = 0; step < 300; ++step) {
    const TableSettings settings{static_cast<uint8_t>(random() % 2),
                                 static_cast<uint8_t>(random() % 2)};
    const FrameBatch batch = RandomBatch(random, traffic, clock);
    // The seed and step printed on a mismatch, together with the fixed-seed generator, replay the
    // exact failing run.
    ASSERT_EQ(table->updateIdentifierTable(batch.data(), batch.size(), settings), 0);
    reference.updateIdentifierTable(batch.data(), batch.size(), settings);
    ASSERT_EQ(table->idCount(), reference.idCount()) << "seed " << seed << " step " << step;
    // On average only one step in four sends, so counts build up over several updates before they
    // are compared.
    if (random() % 4 != 0) continue;
    const bool reset = random() % 8 == 0;
    MessageCapture ours, theirs;
    ASSERT_EQ(table->sendIdentifierRecords(reset, ours.sink()), 0);
    reference.sendIdentifierRecords(reset, theirs.sink());
    // The messages must match in type, bytes and record count, one by one and in order.
    ASSERT_EQ(ours.messages, theirs.messages) << "seed " << seed << " step " << step;
  }
}

TEST(IdentifierTableReference, MessagesOfEachBusMatchThePlainSearchAndSort) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    CompareOnRandomTraffic<CanIdentifierRules>(kCanTraffic, seed);
    CompareOnRandomTraffic<LinIdentifierRules>(kLinTraffic, seed);
    CompareOnRandomTraffic<FlexRayIdentifierRules>(kFlexRayTraffic, seed);
  }
}

}  // namespace
}  // namespace nKV_DLL300
