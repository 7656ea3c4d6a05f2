// Unit conversion edges, the clock read in units, and the sleep.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/timing/FakeClock.h"
#include "timing/Time.h"

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Truncated at every step, wrapped past 2^64.
TEST(ConvertTimeTest, GivesTruncatedOrWrappedValue) {
  const struct {
    TimeUnit from;
    uint64_t value;
    TimeUnit to;
    uint64_t expected;
  } rows[] = {{kPicoseconds, kMax, kPicoseconds, kMax},
              {kHours, kMax, kHours, kMax},
              {kHours, 1, kMilliseconds, 3600000},
              {kMilliseconds, 59999, kMinutes, 0},
              {kMilliseconds, 60000, kMinutes, 1},
              {kPicoseconds, 1999999999, kMilliseconds, 1},
              {kPicoseconds, 999999, kMicroseconds, 0},  // 999 ns + 999 ps: 0 us
              {kHours, 10000, kPicoseconds, 10000ULL * 3600000000000000ULL},
              {kMinutes, 90, kHours, 1},
              {kNanoseconds, 1000000000, kSeconds, 1}};
  for (const auto& c : rows) {
    EXPECT_EQ(ConvertTime(c.from, c.value, c.to), c.expected)
        << c.value << " " << c.from << " " << c.to;
  }
}

TEST(ConvertTimeTest, OutOfRangeUnitCodesActAsNearestUnit) {
  EXPECT_EQ(ConvertTime(static_cast<TimeUnit>(-5), 1000, kNanoseconds), 1u);
  EXPECT_EQ(ConvertTime(kMinutes, 2, static_cast<TimeUnit>(99)), 0u);
  EXPECT_EQ(ConvertTime(static_cast<TimeUnit>(INT32_MIN), 7, static_cast<TimeUnit>(INT32_MAX)), 0u);
}

// The counter reading goes through picoseconds per tick, truncated; a zero frequency is taken as
// one tick per second instead of a division by zero.
TEST(NowInTest, ConvertsCounterReadingThroughPicoseconds) {
  const struct {
    uint64_t frequency, ticks;
    TimeUnit unit;
    uint64_t expected;
  } rows[] = {{1000000000ULL, 2500000000ULL, kMilliseconds, 2500},
              {1000000000ULL, 2500000000ULL, kSeconds, 2},
              {3, 3, kPicoseconds, 999999999999ULL},
              {0, 1, kSeconds, 1}};
  for (const auto& row : rows) {
    FakeClock clock(row.frequency);
    clock.ticks = row.ticks;
    EXPECT_EQ(NowIn(row.unit), row.expected) << row.frequency << " Hz, " << row.ticks;
  }
}

}  // namespace
