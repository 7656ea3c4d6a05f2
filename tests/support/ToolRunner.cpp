// Child processes for the host tool tests: posix_spawn with a pipe, forkpty for the terminal view.
#include "tests/support/ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

// Passed to `posix_spawn`, so the child inherits this process's environment, including
// KELVANERT_DRIVE_C.
extern char** environ;

namespace kvtest {
namespace {

// The pointers refer into `program` and `args`, so the vector is valid only while those strings
// live. The trailing nullptr ends the list as `exec` requires.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

// Standard error goes to an in-memory file that `err()` can reread at any time, while standard
// output goes to a pipe. Both are created close-on-exec so the parent's copies do not reach the
// child; `dup2` gives the child fresh descriptors. If either creation or the spawn fails, pid
// stays -1 and `started()` is false.
ToolProcess ToolProcess::WithPipes(const std::string& program,
                                   const std::vector<std::string>& args) {
  int out[2] = {-1, -1};
  const int err = memfd_create("stderr", MFD_CLOEXEC);
  pid_t pid = -1;
  if (err >= 0 && pipe2(out, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    auto argv = Argv(program, args);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or reading the pipe would never see end-of-file after
    // the child exits.
    close(out[1]);
  }
  return ToolProcess(pid, out[0], err);
}

// `forkpty` makes the terminal the child's standard input, output and error. The one master
// descriptor serves both reading (`Pump`) and typing (`Type`). If exec fails, `_exit(127)` ends
// the child without running the parent's cleanup.
ToolProcess ToolProcess::OnTerminal(const std::string& program,
                                    const std::vector<std::string>& args, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  auto argv = Argv(program, args);  // built before the fork: the child only calls exec
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return ToolProcess(pid, master, -1);
}

// A child still running is killed and then reaped, so no zombie outlives the object.
ToolProcess::~ToolProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {outFd_, errFd_}) {
    if (fd >= 0) close(fd);
  }
}

// A poll timeout or poll error returns true, meaning the output may still go on. Each call reads
// at most one 4096-byte chunk. End-of-file, or any read error other than EINTR, closes the
// descriptor for good.
bool ToolProcess::Pump(int ms) {
  if (outFd_ < 0) return false;
  pollfd polled{outFd_, POLLIN, 0};
  if (poll(&polled, 1, ms) <= 0) return true;
  char chunk[4096];
  const ssize_t n = read(outFd_, chunk, sizeof chunk);
  if (n > 0) {
    out_.append(chunk, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {  // end of stream (a pty reports EIO)
    close(outFd_);
    outFd_ = -1;
  }
  return outFd_ >= 0;
}

// The size comes from seeking to the end; `pread` then reads from offset 0 regardless of the file
// position. With no in-memory file (terminal mode), the result is empty.
std::string ToolProcess::err() const {
  std::string text(errFd_ >= 0 ? static_cast<size_t>(lseek(errFd_, 0, SEEK_END)) : 0, '\0');
  if (!text.empty() && pread(errFd_, text.data(), text.size(), 0) < 0) text.clear();
  return text;
}

// Ends early when `Pump` reports the end of output. The final `done` check still decides the
// result.
bool ToolProcess::ReadUntil(const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done(out_)) {
    if (std::chrono::steady_clock::now() >= deadline || !Pump(100)) return done(out_);
  }
  return true;
}

// Once the child has been reaped its pid may be reused, so no signal is sent after exit.
void ToolProcess::Signal(int signal) {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

void ToolProcess::Type(const std::string& bytes) {
  if (outFd_ >= 0 && write(outFd_, bytes.data(), bytes.size()) < 0) return;
}

// Keeps reading output while polling without blocking, so a child blocked on a full pipe can
// finish. Exit by a signal gives -1, and so does a timeout, which leaves the child running. After
// exit, remaining output is drained for up to 5 s.
int ToolProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    Pump(50);
  }
  const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Pump(100) && std::chrono::steady_clock::now() < drained) {
  }
  return exitCode_;
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args) {
  auto process = ToolProcess::WithPipes(program, args);
  const int exitCode = process.WaitForExit(std::chrono::minutes(1));
  return ToolRun{exitCode, process.out(), process.err()};
}

// Binary mode writes the bytes unchanged. A file that cannot be opened is not reported.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kvtest
