// Test helper: a host tool as a child process, its standard output read through a pipe or a
// pseudo-terminal, its standard error kept in memory. Not thread-safe: one test thread uses it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// One run of a program. The destructor kills a child that is still running.
class ToolProcess {
 public:
  // Starts `program` with `args`, standard output on a pipe.
  static ToolProcess WithPipes(const std::string& program, const std::vector<std::string>& args);
  // Starts `program` on a pseudo-terminal of `columns` x `rows` (standard output and error both).
  static ToolProcess OnTerminal(const std::string& program, const std::vector<std::string>& args,
                                int columns, int rows);

  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  ~ToolProcess();

  bool started() const { return pid_ > 0; }
  // Reads output until `done(out)` holds or `timeout` passed; returns done's last value.
  bool ReadUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout);
  void Signal(int signal);
  // Writes `bytes` to the terminal (as typed keys).
  void Type(const std::string& bytes);
  // Reads everything until the child ends or `timeout` passed; its exit code, or -1.
  int WaitForExit(std::chrono::milliseconds timeout);

  const std::string& out() const { return out_; }
  std::string err() const;  // what the child wrote to standard error so far

 private:
  ToolProcess(pid_t pid, int outFd, int errFd) : pid_(pid), outFd_(outFd), errFd_(errFd) {}
  // Reads what is there within `ms`; false at the end of the output.
  bool Pump(int ms);

  pid_t pid_;
  int outFd_;  // -1 once at its end
  int errFd_;  // an in-memory file; -1 on a terminal
  int exitCode_ = -1;
  bool exited_ = false;
  std::string out_;
};

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` to its end (within a minute).
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args);

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace kvtest
