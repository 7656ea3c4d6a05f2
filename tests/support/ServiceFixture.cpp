// The in-process service fixture shared by every over-TCP test.
#include "tests/support/ServiceFixture.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace kvtest {

namespace fs = std::filesystem;

// Checks `condition` every 2 ms. When the deadline passes, it returns one last evaluation of the
// condition rather than false, so a condition that comes true just at the deadline still counts.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(2ms);  // polling interval of the condition, not a wait for it
  }
  return true;
}

// `create_directory` returns false when the name already exists, so a clash with another run just
// draws a new random number. The variable is overwritten (last argument 1), so a service started
// afterwards in this process sees this directory as drive C:.
TemporaryDrive::TemporaryDrive() {
  std::random_device random;
  for (;;) {
    path_ = fs::temp_directory_path() / ("kelvanert-drive-" + std::to_string(random()));
    if (fs::create_directory(path_)) break;
  }
  setenv("KELVANERT_DRIVE_C", path_.c_str(), 1);
}

// Uses the `error_code` overload, so a failed removal is ignored and the destructor cannot throw.
TemporaryDrive::~TemporaryDrive() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Only the separators change. For example, "QV-RT\\tarvix" becomes `path_ / "QV-RT/tarvix"`, with
// no check that the result stays below the drive.
fs::path TemporaryDrive::Native(const std::string& belowDrive) const {
  std::string relative = belowDrive;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return path_ / relative;
}

// Reads the whole file in binary mode, so line endings come back unchanged. A file that cannot be
// opened gives nullopt rather than an empty string.
std::optional<std::string> TemporaryDrive::ReadFile(const std::string& belowDrive) const {
  std::ifstream file(Native(belowDrive), std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Missing parent directories are made first. The temporary stream writes and closes at the end of
// the statement, so the file is complete when this returns.
void TemporaryDrive::WriteFile(const std::string& belowDrive, const std::string& contents) const {
  fs::path native = Native(belowDrive);
  fs::create_directories(native.parent_path());
  std::ofstream(native, std::ios::binary) << contents;
}

void ServiceFixture::SetUp() { StartService(); }

void ServiceFixture::TearDown() { StopService(); }

// Port "0" lets the system pick a free port, which StartService reads back from `listeningPort()`.
nKV_DLL300::ServiceOptions ServiceFixture::Options() {
  nKV_DLL300::ServiceOptions options;
  options.startDelayMs = 0;
  options.portText = "0";
  options.heartbeatLimitMs = heartbeatLimitMs_;
  return options;
}

// Stops any running service first, so calling this again after changing options replaces the
// service. An override of `Options()` that leaves `driver` null gets the Tarvix driver. A failed
// ASSERT returns from here with `port_` still holding the previous value.
void ServiceFixture::StartService(bool requireListening) {
  StopService();
  nKV_DLL300::ServiceOptions options = Options();
  if (options.driver == nullptr) options.driver = &nKV_DLL300::TarvixDriverSystem();
  service_ = std::make_unique<nKV_DLL300::ServiceContext>(options);
  if (!requireListening) {
    ASSERT_TRUE(WaitUntil([&] { return service_->isSetUp(); })) << "the service did not set up";
    return;
  }
  ASSERT_TRUE(WaitUntil([&] { return service_->listeningPort() >= 0; }))
      << "the service did not start listening";
  port_ = static_cast<uint16_t>(service_->listeningPort());
}

// `shutdown()` runs before the object is destroyed, so the service is stopped explicitly rather
// than only by its destructor.
void ServiceFixture::StopService() {
  if (service_) service_->shutdown();
  service_.reset();
}

// Uses EXPECT rather than ASSERT, so a failed connect is recorded but the unconnected client is
// still returned to the caller.
kvhost::HostClient ServiceFixture::ConnectQuietly() {
  kvhost::HostClient host;
  EXPECT_TRUE(host.Connect("127.0.0.1", port_)) << host.error();
  return host;
}

kvhost::HostClient ServiceFixture::ConnectHost() {
  kvhost::HostClient host = ConnectQuietly();
  auto greeting = host.Receive(kReplyDeadline);
  EXPECT_TRUE(greeting.has_value()) << "no greeting";
  if (greeting) {
    EXPECT_EQ(greeting->text(), "<Connected to Kelvane>\n");
  }
  return host;
}

// The counter is read before sending, so the wait ends only once the count grows past that earlier
// value.
void ServiceFixture::SendAndWaitDispatched(kvhost::HostClient& host, const std::string& text) {
  uint32_t before = service_->statistics().messagesReceived.load();
  ASSERT_TRUE(host.Send(text)) << host.error();
  ASSERT_TRUE(WaitUntil([&] { return service_->statistics().messagesReceived.load() > before; }))
      << "the service did not take the message " << text;
}

// The time left is recomputed on each pass, so skipped messages use up the one overall timeout. A
// single empty `Receive` ends the search, and rejected messages are dropped.
std::optional<kvhost::HostMessage> ServiceFixture::NextMessage(
    kvhost::HostClient& host, const std::function<bool(const kvhost::HostMessage&)>& accept,
    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<kvhost::HostMessage> message = host.Receive(left);
    if (!message) return std::nullopt;
    if (accept(*message)) return message;
  }
}

// Only text and error-text replies end the wait. Any other message received in between is
// discarded.
std::optional<kvhost::HostMessage> ServiceFixture::Command(kvhost::HostClient& host,
                                                           const std::string& command) {
  EXPECT_TRUE(host.Send(command)) << host.error();
  return NextMessage(
      host,
      [](const kvhost::HostMessage& m) {
        return m.header.type == kvhost::kText || m.header.type == kvhost::kErrorText;
      },
      kReplyDeadline);
}

}  // namespace kvtest
