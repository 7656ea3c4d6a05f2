// What only a log driven in-process reaches: names the host link never passes on, messages too
// long for the simulated bus, a full disk and a measurement-data library that goes away.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "host/HostClient.h"
#include "hostlink/HostConnection.h"
#include "hostlink/MessageHeader.h"
#include "hostlink/SendReply.h"
#include "logging/LogFile.h"
#include "logging/LogFileName.h"
#include "logging/LogWriters.h"
#include "logging/MeasurementLibrary.h"
#include "logging/SessionLog.h"
#include "platform/net/Socket.h"
#include "service/Listener.h"
#include "tests/logging/FrameBuilder.h"
#include "tests/support/FakeSession.h"
#include "tests/voralog/VoraSupport.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;
using namespace nKV_DLL300;

constexpr std::string_view kHeader = "Timestamp\tID\tPayload\tPayload Length\tType\tName";
constexpr char kServiceDirectoryBelowDrive[] = "QV-RT\\tarvix\\kelvane";
constexpr char kMark[] = "<MARK>";

std::string LogErrorText(int32_t code) {
  return "<ERROR:LOG FILE: " + std::to_string(code) + "> \n";
}

// A host (client end) and the service's HostConnection (server end) of one TCP connection, and a
// CAN session whose log the test drives.
class LogFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace net = platform::net;
    net::SocketHandle listener = net::kInvalidSocket;
    ASSERT_EQ(OpenListener("0", listener), 0);
    const bool connected = host_.Connect("127.0.0.1", uint16_t(net::LocalPort(listener)));
    const net::SocketHandle accepted = connected ? net::Accept(listener) : net::kInvalidSocket;
    net::Close(listener);
    ASSERT_NE(accepted, net::kInvalidSocket) << host_.error();
    connection_ = std::make_unique<HostConnection>(accepted, ConnectionSetup{});
    NewSession();
  }

  void NewSession() {
    session_.reset();
    connection_->busType.store(driver::BusKind::kCan);
    session_ = std::make_unique<FakeSession>(connection_.get(), calls_);
  }
  SessionSettings& settings() { return connection_->settings; }
  SessionLog& log() { return session_->log(); }

  // The error texts sent since the last call: a marker is sent and messages are read up to it.
  std::vector<std::string> SentErrorTexts() {
    SendText(*connection_, kMark, nullptr, kMessageText);
    std::vector<std::string> texts;
    std::optional<kvhost::HostMessage> m;
    while ((m = host_.Receive(kReplyDeadline)) && m->text() != kMark) {
      EXPECT_EQ(m->header.type, kvhost::kErrorText);
      texts.push_back(m->text());
    }
    EXPECT_TRUE(m) << "the marker did not arrive";
    return texts;
  }

  fs::path ServiceDirectory() const { return drive_.Native(kServiceDirectoryBelowDrive); }
  std::optional<std::string> ReadLog(const std::string& fileName) const {
    return drive_.ReadFile(std::string(kServiceDirectoryBelowDrive) + "\\" + fileName);
  }

  static std::vector<uint8_t> OneFrame(uint8_t counter = 0) {
    return Batch({{.identifier = 0x100, .payload = {counter, 1, 2, 3, 4, 5, 6, 7}}});
  }
  // One run of the session's CAN log: open, each batch, close.
  void RunWith(const std::vector<std::vector<uint8_t>>& batches) {
    OpenLogFile(log(), kHeader);
    for (const std::vector<uint8_t>& batch : batches) Write(batch);
    CloseLogFile(log());
  }
  void Write(const std::vector<uint8_t>& batch) {
    WriteCanLog(log(), batch.data(), static_cast<uint32_t>(batch.size()), 1);
  }

  TemporaryDrive drive_;
  kvhost::HostClient host_;
  std::unique_ptr<HostConnection> connection_;  // destroyed after the session that uses it
  FakeSession::Calls calls_;
  std::unique_ptr<FakeSession> session_;
};

TEST(LogFileNameTest, OnlyPlainNamesAreFileNames) {
  for (const char* name : {"run", "", "run.1", "...", " a b ", "C:x", "..a"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  for (const std::string& name : std::vector<std::string>{"a/b", "a\\b", ".", "..", "..\\..\\x",
                                                          "/etc/passwd", std::string("a\0b", 3)}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
    EXPECT_THROW(LogFilePath(name, kLogTypeText), std::invalid_argument) << name;
  }
}

// A J1939 message far longer than a CAN FD frame is written whole, as a line and as a record.
TEST_F(LogFailureTest, LongJ1939MessagesAreWrittenWhole) {
  settings().applicationProtocol.store(1);
  settings().logFileName.set("j1939");
  for (uint8_t type : {kLogTypeText, kLogTypeBinary}) {
    settings().logFileType.store(type);
    RunWith({Batch({{.identifier = 0x2000'0000 | 0x18EF00FE,
                     .type = 0xC0,
                     .info = 1785 / 256,
                     .payload = Counting(1785),
                     .lengthByte = 1785 % 256}})});
  }
  const std::string text = ReadLog("j1939.txt").value_or("");
  EXPECT_NE(text.find("\t1785\tE\n"), std::string::npos);
  EXPECT_EQ(text.size(), kHeader.size() + 1 + 13 + 9 + 4 * 1785 + 6 + 2);
  EXPECT_EQ(ReadLog("j1939.zfl").value_or("").size(), 12u + 16u + 1792u);
}

// A file size limit stands for a full disk: writes beyond it fail (EFBIG), for root too. Each
// failed write is reported, and the session logs again once there is room.
TEST_F(LogFailureTest, WritesToAFullDiskReportIncompleteLinesAndTheRunGoesOn) {
  constexpr rlim_t kLimit = 64 * 1024;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  settings().logFileName.set("full");
  for (uint8_t type : {kLogTypeText, kLogTypeBinary}) {
    settings().logFileType.store(type);
    OpenLogFile(log(), kHeader);
    rlimit limit = saved;
    limit.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (int i = 0; i < 4000; ++i) Write(OneFrame(static_cast<uint8_t>(i)));  // far beyond
    CloseLogFile(log());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    const std::vector<std::string> texts = SentErrorTexts();
    EXPECT_FALSE(texts.empty());
    for (const std::string& text : texts) EXPECT_EQ(text, LogErrorText(kLogWriteIncomplete));
    EXPECT_EQ(session_->lastStatus.load(), kLogWriteIncomplete);
    EXPECT_LE(fs::file_size(ServiceDirectory() / ("full" + LogFileExtension(type))), kLimit);
    NewSession();
    RunWith({OneFrame()});
    EXPECT_TRUE(SentErrorTexts().empty());
  }
  std::signal(SIGXFSZ, previousHandler);
}

// Calls into a library that went away fail as the library's own failures do: once per batch, and
// the close gives the handle up; a second close sends nothing.
TEST_F(LogFailureTest, MeasurementLibraryUnloadedDuringTheRunReportsEachBatchAndTheClose) {
  LocateMeasurementLibrary();
  InstallLibrary(drive_);
  settings().logFileType.store(kLogTypeMeasurementData);
  OpenLogFile(log(), kHeader);
  ASSERT_NE(log().voraFile, -1);
  UnloadMeasurementLibrary();
  const std::vector<uint8_t> batch = Batch({{.identifier = 0x100}, {.identifier = 0x101}});
  WriteCanLog(log(), batch.data(), static_cast<uint32_t>(batch.size()), 2);
  WriteCanLog(log(), batch.data(), static_cast<uint32_t>(batch.size()), 2);
  CloseLogFile(log());
  EXPECT_EQ(SentErrorTexts(), std::vector<std::string>(3, LogErrorText(kLogLibraryFailed)));
  EXPECT_EQ(log().voraFile, -1);
  CloseLogFile(log());
  EXPECT_TRUE(SentErrorTexts().empty());
}

}  // namespace
}  // namespace kvtest
