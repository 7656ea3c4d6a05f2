// The real controller program: it loads the module, which reaches the driver and serves a host
// after its start delay, and unloads the module in order on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host/HostClient.h"
#include "host/HostMessage.h"
#include "tests/support/ServiceFixture.h"

extern char** environ;

namespace kvtest {
namespace {

constexpr std::chrono::milliseconds kStartDeadline = 60s;  // the module waits 10 s first

TEST(ControllerProcessTest, ControllerServesAHostAndStopsInOrderOnSigterm) {
  TemporaryDrive drive;
  uint16_t port = kvhost::FreeLoopbackPort();
  drive.WriteFile("QV-RT\\tarvix\\kelvane\\kelvanert.ini", "PORT=" + std::to_string(port) + "\n");

  pid_t child = 0;
  char program[] = KV_CONTROLLER_PATH;
  char* arguments[] = {program, nullptr};
  ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, arguments, environ), 0);

  kvhost::HostClient host;
  EXPECT_TRUE(WaitUntil([&] { return host.Connect("127.0.0.1", port); }, kStartDeadline));
  auto greeting = host.Receive(kReplyDeadline);
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->text(), "<Connected to Kelvane>\n");
  // A text of sequence 0 whose header ends with the version of the driver the module reached.
  const std::vector<uint8_t> header = {0, 0, 0, 0, 3, 0, 0, 0,    23, 0, 0,    0,    0,    0,
                                       0, 0, 0, 0, 0, 0, 0, 0x0F, 0,  0, 0x15, 0x05, 0x00, 0x03};
  EXPECT_EQ(greeting->headerBytes, header);
  kill(child, SIGTERM);
  EXPECT_TRUE(host.WaitForClose(kReplyDeadline)) << "the connection outlived the module";
  int status = 0;
  EXPECT_TRUE(WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace kvtest
