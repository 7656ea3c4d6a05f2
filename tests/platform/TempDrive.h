// A fresh temporary directory standing for drive C: (KELVANERT_DRIVE_C) for the length of one test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// Each instance owns one temporary directory and points KELVANERT_DRIVE_C at it; copying is
// deleted so that only one destructor clears the variable and removes the directory.
class TempDrive {
 public:
  TempDrive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-drive-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable string.
    root = mkdtemp(pattern.data());
    setenv("KELVANERT_DRIVE_C", root.c_str(), 1);
  }
  ~TempDrive() {
    unsetenv("KELVANERT_DRIVE_C");
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  std::filesystem::path native(const std::string& relative) const { return root / relative; }
  bool isDirectory(const std::string& relative) const {
    return std::filesystem::is_directory(native(relative));
  }
  void writeFile(const std::string& relative, const std::string& content = "x") const {
    // Missing parent directories are created first, so nested names such as "dir/file.txt" can be
    // written.
    std::filesystem::create_directories(native(relative).parent_path());
    std::ofstream(native(relative)) << content;
  }

  std::filesystem::path root;
};
