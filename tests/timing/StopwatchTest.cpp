// The stopwatch: zero states, elapsed time and the wrap of the picosecond product.
#include <gtest/gtest.h>

#include "tests/timing/FakeClock.h"
#include "timing/Stopwatch.h"
#include "timing/Time.h"

namespace {

constexpr uint64_t kTicksPerMs = 1000000;  // nanosecond counter

// Zero until restarted and right after; then whole milliseconds since the latest restart, also
// across the wrap of the picosecond product.
TEST(StopwatchTest, ReportsWholeMillisecondsSinceTheLatestRestart) {
  FakeClock clock;
  clock.ticks = 123456789;
  Stopwatch watch;
  EXPECT_EQ(watch.ElapsedMilliseconds(), 0u);
  watch.Restart();
  EXPECT_EQ(watch.ElapsedMilliseconds(), 0u);
  clock.ticks += 10000 * kTicksPerMs + kTicksPerMs - 1;
  EXPECT_EQ(watch.ElapsedMilliseconds(), 10000u);
  clock.ticks += 1;
  EXPECT_EQ(watch.ElapsedMilliseconds(), 10001u);
  // 1000 ps per tick: restart 2 ms before the product wraps at 2^64.
  clock.ticks = (UINT64_MAX / 1000) - 2 * kTicksPerMs;
  watch.Restart();
  clock.ticks += 3 * kTicksPerMs;
  EXPECT_EQ(watch.ElapsedMilliseconds(), 3u);
}

// On the system's clock, a sleep lasts at least what was asked and the stopwatch sees it.
TEST(StopwatchTest, MeasuresASleepOnTheSystemClock) {
  constexpr uint64_t kRequestedMs = 20;
  Stopwatch watch;
  watch.Restart();
  const uint64_t before = NowIn(kMilliseconds);
  SleepFor(kRequestedMs);
  EXPECT_GE(NowIn(kMilliseconds) - before, kRequestedMs);
  EXPECT_GE(watch.ElapsedMilliseconds(), kRequestedMs);
}

}  // namespace
