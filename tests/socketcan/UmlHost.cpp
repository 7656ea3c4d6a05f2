// Test support inside the user-mode kernel: controller, hosts, background programs, candump text.
#include "tests/socketcan/UmlHost.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Declared here so that both posix_spawn calls pass the current environment on to the child,
// including the variables Start sets with setenv just before spawning.
extern char** environ;

namespace kvtest {
namespace {

// The same constant is written into the controller's ini file and used by Port() and the start
// probe, so the controller and the hosts agree on the port.
constexpr uint16_t kPort = 13999;
constexpr auto kControllerStart = 60s;  // the module listens 10 s after it is loaded
const char* const kDrive = "/tmp/kv-drive";

// Reduces the CAN FD flags digit after "##" to its lowest bit, bit-rate switching. For example,
// "1ABCDE02##D0102" has flags 0xD, 0xD & 1 is 1, and the result is "1ABCDE02##10102". Classic
// tokens with a single '#', and tokens that end at "##", come back unchanged.
std::string Normalised(const std::string& token) {
  const size_t fd = token.find("##");
  if (fd == std::string::npos || fd + 2 >= token.size()) return token;
  const int flags = std::stoi(token.substr(fd + 2, 1), nullptr, 16);
  return token.substr(0, fd + 2) + ((flags & 1) ? "1" : "0") + token.substr(fd + 3);
}

}  // namespace

// Polls every 10 ms. At the deadline it evaluates the condition once more, so a condition that
// became true during the last sleep still counts.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// std::system returns a wait status. A shell that was ended by a signal, or could not be run,
// gives -1 instead of an exit code.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool UmlController::Start(std::string& error) {
  // Starts from an empty drive, so service files and settings from an earlier run do not carry
  // over.
  std::filesystem::remove_all(kDrive);
  std::filesystem::create_directories(std::string(kDrive) + "/QV-RT/tarvix/kelvane");
  std::ofstream(std::string(kDrive) + "/QV-RT/tarvix/kelvane/kelvanert.ini")
      << "PORT=" << kPort << "\n";
  // These are set before posix_spawn so that the child inherits them through environ.
  setenv("KELVANERT_DRIVE_C", kDrive, 1);
  setenv("TARVIX_SOCKETCAN", "vcan0,vcan1,slcan0", 1);
  // The path is copied into a writable array because posix_spawn takes its argument vector as
  // char* const[].
  char program[] = KV_CONTROLLER_PATH;
  char* arguments[] = {program, nullptr};
  if (posix_spawn(&pid_, program, nullptr, nullptr, arguments, environ) != 0) {
    error = "cannot start " KV_CONTROLLER_PATH;
    return false;
  }
  kvhost::HostClient probe;
  // Retries Connect every 10 ms for up to kControllerStart. pid_ is already set, so Stop still
  // ends the process when this returns false.
  if (WaitFor([&] { return probe.Connect("127.0.0.1", kPort); }, kControllerStart)) return true;
  error = "the controller did not listen";
  return false;
}

void UmlController::Stop() {
  // A controller that never started, or was already stopped, makes this a no-op.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Reaps the process before pid_ is cleared, so no zombie is left behind.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

uint16_t UmlController::Port() { return kPort; }

std::string UmlController::ServiceFile(const std::string& name) {
  return std::string(kDrive) + "/QV-RT/tarvix/kelvane/" + name;
}

Host::Host() {
  std::string error;
  // If Open fails, link_ stays empty. Command then answers "(not connected)", and WaitFor returns
  // at once.
  link_ = kvmon::ControllerLink::Open("127.0.0.1", UmlController::Port(), 30.0, error);
}

void Host::take(const kvhost::HostMessage& m) {
  if (m.header.type == kvhost::kCanRecords) {
    if (auto decoded = kvhost::DecodeCanRecords(m.payload, m.header.idCount)) {
      // Keyed by identifier, so a later record replaces the earlier one. A payload that does not
      // decode is dropped.
      for (auto& r : *decoded) records[r.identifier] = r;
    }
  } else if (m.header.type == kvhost::kStatistics) {
    statistics = kvhost::DecodeCanStatistics(m.payload);
  }
}

std::string Host::Command(const std::string& text) {
  if (!link_ || !link_->HeartbeatIfDue()) return "(not connected)";
  // Messages handed to the callback while the reply is awaited are passed to take, so records that
  // arrive meanwhile are not lost.
  const auto reply = link_->Request(text, [this](const auto& m) { take(m); });
  return reply ? reply->text() : "(no reply: " + link_->error() + ")";
}

std::string Host::Start(const std::vector<std::string>& properties, const std::string& start) {
  for (const std::string& p : properties) {
    const std::string reply = Command(p);
    // rfind with position 0 is a prefix test. The first property whose reply is not an
    // acknowledgement stops the sequence, for example "SET_PROP_X=1 answered <ERROR: ...>".
    if (reply.rfind("<ACK", 0) != 0) return p + " answered " + reply;
  }
  const std::string reply = Command(start);
  return reply == "<ACK: " + start + ">\n" ? "" : start + " answered " + reply;
}

bool Host::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end || !link_ || link_->closed()) return condition();
    link_->HeartbeatIfDue();
    // Waiting at most 200 ms here means the condition and the heartbeat are checked again at least
    // that often.
    if (auto m = link_->Receive(200ms)) take(*m);
  }
  return true;
}

Background::Background(const std::string& command) {
  const char* arguments[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  // If the spawn fails, pid_ becomes -1, so Stop does nothing and Ended reports true at once.
  if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0)
    pid_ = -1;
}

Background::~Background() { Stop(); }

void Background::Stop() {
  if (pid_ <= 0) return;
  // SIGINT ends candump the same way an interrupt from the terminal does. Callers start their
  // commands with exec, so the signal reaches the program itself and not a shell.
  kill(pid_, SIGINT);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

Capture::Capture(const std::string& device, const std::string& filters, const std::string& path)
    : path_(path),
      candump_("exec stdbuf -oL candump -L " + device +
               (filters.empty() ? "" : filters + ",7FF:7FF") + " > " + path) {
  // Sends the marker repeatedly, waiting 200 ms after each send. After kDeadline the constructor
  // returns even if the marker was never seen.
  WaitFor([&] {
    Shell("cansend " + device + " 7FF#4B56");
    return WaitFor([&] { return ReadFile(path_).find("7FF#4B56") != std::string::npos; }, 200ms);
  });
}

std::string Capture::Stop() {
  candump_.Stop();
  return ReadFile(path_);
}

bool Background::Ended(std::chrono::milliseconds timeout) {
  int status = 0;
  rusage usage{};
  const bool ended =
      WaitFor([&] { return pid_ <= 0 || wait4(pid_, &status, WNOHANG, &usage) == pid_; }, timeout);
  if (ended && pid_ > 0) {
    // Adds user and system time. For example, 1 s plus 250000 µs of user time and 0 s plus 500000
    // µs of system time gives 1.75.
    cpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Cleared so that a later Stop does not signal a process that has already been reaped.
  if (ended) pid_ = -1;
  return ended;
}

double CpuSeconds(pid_t pid) {
  std::istringstream stat(ReadFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 are utime and stime, in clock ticks. For example, 250 + 50 ticks at 100 ticks
  // per second is 3.0 s. A process that has gone away gives an empty file and 0.
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime (the name has no blank)
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<LoggedFrame> ReadCandumpText(const std::string& text) {
  std::vector<LoggedFrame> frames;
  std::istringstream lines(text);
  std::string time, interfaceName, token;
  // Reads three words and then discards the rest of the line. Lines without "(" in front of the
  // time, or without '#' in the token, are skipped.
  while (lines >> time >> interfaceName >> token) {
    std::string rest;
    std::getline(lines, rest);
    if (time.size() < 3 || time.front() != '(' || token.find('#') == std::string::npos) continue;
    LoggedFrame f;
    f.time = time.substr(1, time.size() - 2);
    f.frame = Normalised(token);
    const std::string id = token.substr(0, token.find('#'));
    // Eight hex digits mark an extended identifier, which gets bit 29. For example, "1ABCDE00#11"
    // gives 0x3ABCDE00, while "123#11" gives 0x123.
    f.id = static_cast<uint32_t>(std::stoul(id, nullptr, 16)) | (id.size() == 8 ? 0x20000000 : 0);
    frames.push_back(f);
  }
  return frames;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty string; QuietForASecond relies on this.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kvtest
