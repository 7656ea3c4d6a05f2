// The thread controller's states: start, second start, join, restart, failures, destruction.
#include <gtest/gtest.h>

#include <chrono>
#include <semaphore>
#include <string>

#include "qvapal/ErrorCodes.h"
#include "qvapal/tThreadController.h"

namespace {

using nQVAPAL000::iThread;
using nQVAPAL000::StatusBlock;
using nQVAPAL000::tThreadController;

constexpr auto kDeadline = std::chrono::seconds(30);

// A body that runs until released, so tests control when the thread ends.
class GatedBody final : public iThread {
 public:
  void run() override {
    started.release();
    gate.acquire();
    finished.release();
  }
  // Lets the body end and waits until it has.
  bool releaseAndWait() {
    gate.release();
    return finished.try_acquire_for(kDeadline);
  }
  std::binary_semaphore started{0}, gate{0}, finished{0};
};

// The system's threads with switches that make creation or the priority change fail.
class FaultyThreads final : public platform::ThreadSystem {
 public:
  bool create(platform::ThreadStartRoutine routine, void* argument, platform::ThreadHandle& handle,
              uint32_t& threadId) override {
    ++createCalls;
    return !failCreate && system.create(routine, argument, handle, threadId);
  }
  int32_t getPriority(platform::ThreadHandle handle) override {
    return abnormalPriority ? 2 : system.getPriority(handle);
  }
  bool setPriority(platform::ThreadHandle handle, int32_t priority) override {
    return !refusePriority && system.setPriority(handle, priority);
  }
  bool setName(platform::ThreadHandle handle, const char* name) override {
    lastName = name;
    return system.setName(handle, name);
  }
  void wait(platform::ThreadHandle handle) override { system.wait(handle); }
  void close(platform::ThreadHandle& handle) override {
    ++closeCalls;
    system.close(handle);
  }

  platform::ThreadSystem& system = platform::SystemThreads();
  bool failCreate = false;
  bool abnormalPriority = false;
  bool refusePriority = false;
  int createCalls = 0;
  int closeCalls = 0;
  std::string lastName;
};

// Each start, by the status it is given and what the system allows: the code and line it leaves,
// and whether the controller then runs and owns a thread. A thread left detached still ends.
TEST(tThreadControllerTest, StartOutcomes) {
  const struct {
    const char* what;
    int32_t given;
    bool failCreate, abnormalPriority, refusePriority;
    int32_t code;
    uint32_t line;
    bool running, owns;
  } rows[] = {
      {"plain start", 0, false, false, false, 0, 0, true, true},
      {"warning given", 5, false, false, false, 5, 0, true, true},
      {"error given: no thread", -3, false, false, false, -3, 0, false, false},
      {"creation fails", 0, true, false, false, qvapalerr_osFault, 536, false, false},
      {"abnormal priority forced", 0, false, true, false, 0, 0, true, true},
      {"priority refused: detached", 0, false, true, true, qvapalerr_osFault, 975, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    FaultyThreads threads;
    threads.failCreate = row.failCreate;
    threads.abnormalPriority = row.abnormalPriority;
    threads.refusePriority = row.refusePriority;
    tThreadController controller(threads);
    GatedBody body;
    StatusBlock status;
    status.code = row.given;
    controller.start(&body, status);
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(status.line, row.line);
    EXPECT_EQ(controller.isRunning(), row.running);
    EXPECT_EQ(controller.ownsThreadHandle(), row.owns);
    const bool created = row.given >= 0 && !row.failCreate;
    EXPECT_EQ(threads.createCalls, created || row.failCreate ? 1 : 0);
    if (!created) continue;
    EXPECT_EQ(threads.lastName, "kelvanert");
    EXPECT_TRUE(body.started.try_acquire_for(kDeadline));
    if (!row.owns) controller.join();  // nothing to wait for: returns at once
    body.gate.release();
    controller.join();
    EXPECT_TRUE(row.owns ? body.finished.try_acquire() : body.finished.try_acquire_for(kDeadline));
    EXPECT_FALSE(controller.isRunning());
  }
}

// A second start while running is refused with its site; after a join the controller starts
// anew; destroying it while its thread runs closes the handle without waiting for the thread.
TEST(tThreadControllerTest, SecondStartIsBusyUntilJoinedThenStartsAgain) {
  FaultyThreads threads;
  GatedBody first;
  GatedBody second;
  {
    tThreadController controller(threads);
    StatusBlock status;
    controller.start(&first, status);
    StatusBlock busy;
    controller.start(&second, busy);
    EXPECT_EQ(busy.code, qvapalerr_threadRunning);
    EXPECT_STREQ(busy.file, "qvapal\\protons\\thread\\tThreadController");
    EXPECT_EQ(busy.line, 56u);
    EXPECT_TRUE(first.releaseAndWait());
    controller.join();
    controller.start(&second, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(controller.isRunning());
    EXPECT_TRUE(second.started.try_acquire_for(kDeadline));
  }
  EXPECT_EQ(threads.closeCalls, 2);
  EXPECT_TRUE(second.releaseAndWait());
}

}  // namespace
