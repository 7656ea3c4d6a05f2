// Helpers of the driver stand-in's tests: sessions, reading decoded frames until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/Properties.h"
#include "driver/RawFrame.h"
#include "driver/Sessions.h"
#include "driver/Status.h"
#include "driver/tarvix.h"
#include "tarvix/TarvixControl.h"

namespace tarvix::test {

// Generous: machine speed must never decide a test.
inline constexpr auto kDeadline = std::chrono::seconds(20);

// Payload is copied out, so a Frame stays valid after the read buffer is reused.
struct Frame {
  uint64_t timestamp = 0;
  uint32_t identifier = 0;
  uint8_t type = 0;
  uint32_t length = 0;
  std::vector<uint8_t> payload;
};

// Splits a read batch into frames.
inline std::vector<Frame> Decode(const uint8_t* data, uint32_t size) {
  std::vector<Frame> frames;
  driver::RawFrameWalker walker(data, size);
  driver::RawFrameView f;
  while (walker.next(f)) {
    frames.push_back({f.header.timestamp, f.header.identifier, f.header.type, f.payloadLength,
                      std::vector<uint8_t>(f.payload, f.payload + f.payloadLength)});
  }
  // An offset short of size means trailing bytes that no whole frame consumed; the check is
  // non-fatal, so the frames found are still returned.
  EXPECT_EQ(walker.offset(), size) << "a batch holds whole frames only";
  return frames;
}

// Reads with time-out 0 until `done(frames so far)` holds or the deadline passes.
inline std::vector<Frame> ReadUntil(kxRef session,
                                    const std::function<bool(const std::vector<Frame>&)>& done) {
  std::vector<Frame> all;
  // One buffer is reused; each batch is decoded before the next read overwrites it.
  std::vector<uint8_t> buffer(100000);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // The condition is checked before the first read; when the deadline passes, callers get whatever
  // arrived and check the count themselves.
  while (!done(all) && std::chrono::steady_clock::now() < deadline) {
    uint32_t bytes = 0;
    const kxStatus st =
        kxReadFrame(session, buffer.data(), static_cast<uint32_t>(buffer.size()), 0.0, &bytes);
    // An overflow warning still delivers frames, so it is accepted like success and time-out.
    EXPECT_TRUE(st == 0 || st == driver::kReadTimeout || st == driver::kWarnReceiveQueueOverflow)
        << std::hex << st;
    const auto batch = Decode(buffer.data(), bytes);
    all.insert(all.end(), batch.begin(), batch.end());
    // Sleeps only after an empty read, so a busy session is drained without pause.
    if (bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

inline size_t CountId(const std::vector<Frame>& frames, uint32_t id, uint8_t type) {
  size_t n = 0;
  // A match needs both identifier and type; bus-error frames are counted with identifier 0.
  for (const Frame& f : frames) n += f.identifier == id && f.type == type;
  return n;
}

inline constexpr uint8_t kErrorsOn[2] = {1, 0};

inline void Load(const std::string& json, const std::string& dir = ".") {
  std::string error;
  ASSERT_TRUE(LoadConfiguration(json, dir, &error)) << error;
}

inline kxRef Open(const char* database, const char* interfaceName, const char* cluster = "") {
  kxRef ref = 0;
  // EXPECT rather than ASSERT: a failed create returns 0 and the test continues.
  EXPECT_EQ(kxCreateSession(database, cluster, "", interfaceName, driver::kModeReceiveStream, &ref),
            0)
      << database << " on " << interfaceName;
  return ref;
}

template <typename T>
kxStatus Set(kxRef ref, uint32_t id, T value) {
  // sizeof value makes T choose the width sent, e.g. Set<uint64_t> passes 8 bytes.
  return kxSetProperty(ref, id, sizeof value, &value);
}

// Every test starts from the default hardware with nothing recorded or injected.
class TarvixTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetToDefaults(); }
  void TearDown() override { ResetToDefaults(); }
};

}  // namespace tarvix::test
