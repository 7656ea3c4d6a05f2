// Runtime paths onto the drive directory: letters, separators, and no way out of the drive.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "platform/Drive.h"
#include "tests/support/ServiceFixture.h"

namespace {

// Letters, separators and dot names map inside the drive; a way out of it, another drive or an
// embedded NUL is refused.
TEST(MapRuntimePathTest, MapsInsideDriveOrRefuses) {
  kvtest::TemporaryDrive drive;
  const std::pair<const char*, const char*> rows[] = {
      {"C:\\QV-RT\\tarvix\\kelvane", "/QV-RT/tarvix/kelvane"},
      {"c:\\temp\\x", "/temp/x"},
      {"C:/QV-RT/a", "/QV-RT/a"},
      {"C:\\", ""},
      {"C:", ""},
      {"C:\\QV-RT\\", "/QV-RT"},
      {"C:\\a\\\\b", "/a/b"},
      {"relative\\file", "/relative/file"},
      {"C:\\a\\..\\b", "/b"},
      {"C:\\a\\.\\b", "/a/b"},
      {"C:\\..", nullptr},
      {"C:\\a\\..\\..\\etc\\passwd", nullptr},
      {"..\\outside", nullptr},
      {"D:\\QV-RT", nullptr},
      {"z:\\", nullptr}};
  for (const auto& [runtimePath, relative] : rows) {
    const auto native = platform::MapRuntimePath(runtimePath);
    EXPECT_EQ(native, relative ? std::optional(drive.path().string() + relative) : std::nullopt)
        << runtimePath;
  }
  EXPECT_FALSE(platform::MapRuntimePath(std::string_view("C:\\a\0b", 6)).has_value());
}

TEST(DriveDirectoryTest, DefaultsUnderHome) {
  unsetenv("KELVANERT_DRIVE_C");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(platform::DriveDirectory(), "/home/someone/.kelvanert/drive_c");
}

// A mapped file opens for writing and reading; a path out of the drive fails as a missing file.
TEST(OpenFileTest, OpensMappedFilesAndRefusesEscapesLikeMissingFiles) {
  kvtest::TemporaryDrive drive;
  std::FILE* out = platform::OpenFile("C:\\note.txt", "w");
  ASSERT_NE(out, nullptr);
  std::fputs("hello", out);
  std::fclose(out);
  std::FILE* in = platform::OpenFile("c:\\NOTE.txt\\..\\note.txt", "r");
  ASSERT_NE(in, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, 5, in), 5u);
  std::fclose(in);
  EXPECT_STREQ(text, "hello");
  errno = 0;
  EXPECT_EQ(platform::OpenFile("C:\\..\\..\\escape.txt", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
