// Child processes for the kvmon tests: posix_spawn with pipes, forkpty for the terminal view.
#include "tests/kvmon/KvmonProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Passed to posix_spawn so that the child gets the test's own environment.
extern char** environ;

namespace kvtest {
namespace {

// The pointers are into `program` and `args`, so both must outlive the returned vector. exec takes
// non-const pointers but does not write through them.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

KvmonProcess KvmonProcess::WithPipes(const std::string& program,
                                     const std::vector<std::string>& args) {
  // -1 marks a pipe that was never made, so the close loop and the constructor skip it.
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  pid_t pid = -1;
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2'd copies on descriptors 1
  // and 2 do not carry the flag.
  if (pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    auto argv = Argv(program, args);
    // posix_spawn does no PATH search, so `program` must be a path. On failure pid stays -1 and
    // started() is false.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The parent must drop the write ends, or the read ends would never reach end of stream and Pump
  // would never return false.
  for (const int end : {out[1], err[1]}) {
    if (end >= 0) close(end);
  }
  return KvmonProcess(pid, out[0], err[0]);
}

KvmonProcess KvmonProcess::OnTerminal(const std::string& program,
                                      const std::vector<std::string>& args, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  auto argv = Argv(program, args);  // built before the fork: the child only calls exec
  int master = -1;
  // The child's standard input, output and error are all the terminal, so the single master fd is
  // both read by Pump and written by Type, and there is no separate error stream.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    // _exit avoids running the parent's exit handlers in the child when exec fails.
    _exit(127);
  }
  return KvmonProcess(pid, master, -1);
}

KvmonProcess::~KvmonProcess() {
  if (pid_ > 0 && !exited_) {
    // waitpid after SIGKILL reaps the child so that no zombie is left.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

bool KvmonProcess::Pump(int ms) {
  if (fds_[0] < 0 && fds_[1] < 0) return false;
  pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};  // poll skips a -1
  // A timeout or poll error counts as "still open".
  if (poll(polled, 2, ms) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (polled[i].revents == 0) continue;
    char chunk[4096];
    const ssize_t n = read(fds_[i], chunk, sizeof chunk);
    if (n > 0) {
      texts_[i].append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {  // end of stream (a pty reports EIO)
      close(fds_[i]);
      fds_[i] = -1;
    }
  }
  return fds_[0] >= 0 || fds_[1] >= 0;
}

bool KvmonProcess::ReadUntil(const std::function<bool(const std::string&)>& done,
                             std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Only standard output (or the terminal) is checked; standard error is still collected by Pump.
  while (!done(texts_[0])) {
    if (std::chrono::steady_clock::now() >= deadline || !Pump(100)) return done(texts_[0]);
  }
  return true;
}

void KvmonProcess::Signal(int signal) {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

void KvmonProcess::Type(const std::string& bytes) {
  // The write result is ignored; nothing is retried.
  if (fds_[0] >= 0 && write(fds_[0], bytes.data(), bytes.size()) < 0) return;
}

int KvmonProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_ && pid_ > 0) {
    int status = 0;
    // WNOHANG combined with Pump keeps reading, so a child blocked on a full pipe can go on and
    // exit.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      // A child ended by a signal gives -1.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    // On timeout, -1 is returned without draining; the destructor later kills the child.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    Pump(50);
  }
  const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // After exit, remaining output is read for at most 5 s, until both streams end.
  while (Pump(100) && std::chrono::steady_clock::now() < drained) {
  }
  return exitCode_;
}

// "a\n\nb" gives {"a", "", "b"}. A final "\n" adds no empty line, and "" gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace kvtest
