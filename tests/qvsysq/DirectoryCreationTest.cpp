// Directory chains on a temporary drive: created, present, blocked by a file, without parents.
#include <gtest/gtest.h>

#include <string>

#include "errors/Exception.h"
#include "platform/FileSystem.h"
#include "qvapal/ErrorCodes.h"
#include "qvsysq/DirectoryCreation.h"
#include "qvsysq/cSysqWrapper.h"
#include "tests/support/ServiceFixture.h"

namespace {

constexpr const char* kServiceDir = "C:\\QV-RT\\tarvix\\kelvane";

qverr::Exception failureOf(const char* path) {
  try {
    qvsysq::createDirectories(path, nullptr);
  } catch (const qverr::Exception& e) {
    return e;
  }
  ADD_FAILURE() << "no exception for " << path;
  return {};
}

TEST(CreateDirectoriesTest, CreatesMissingParentsThenFindsTheDirectoryExisting) {
  kvtest::TemporaryDrive drive;
  bool existed = true;
  kxpath::cSysqWrapper().createDirectories(kServiceDir, &existed);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(std::filesystem::is_directory(drive.Native("QV-RT/tarvix/kelvane")));
  qvsysq::createDirectories(kServiceDir, &existed);
  EXPECT_TRUE(existed);
}

TEST(CreateDirectoriesTest, FileInTheWayReportsCollisionWithPath) {
  kvtest::TemporaryDrive drive;
  drive.WriteFile("QV-RT/tarvix", "x");
  const qverr::Exception e = failureOf(kServiceDir);
  EXPECT_EQ(e.code(), qvapalerr_objectNameCollision);
  // The errno text ("File exists") holds nothing to escape.
  const std::string expected =
      R"({"error_constant":"qvapalerr_objectNameCollision","file":"qvsysq\\stdpath_util","line":124,)"
      R"("component":"kelvanert","internal_error":{"api":"errno","code":17,"string":")" +
      platform::ErrorText(17) +
      R"("},"qvsysq_debug":{"desc":"path exist but not a dir","path":"C:\\QV-RT\\tarvix"}})";
  EXPECT_EQ(std::string(e.what()), expected);
  EXPECT_FALSE(std::filesystem::is_directory(drive.Native("QV-RT/tarvix/kelvane")));
}

// A file at the leaf collides; another drive, a way out of the drive and a path without
// backslash whose parent is missing find no parent.
TEST(CreateDirectoriesTest, FileAtTheLeafOtherDriveEscapeAndMissingParentAreRefused) {
  const std::pair<const char*, int32_t> rows[] = {
      {kServiceDir, qvapalerr_objectNameCollision},
      {"D:\\data", qvapalerr_resourceNotFound},
      {"C:\\..\\..\\kv-outside", qvapalerr_resourceNotFound},
      {"nowhere/child", qvapalerr_resourceNotFound}};
  for (const auto& [path, code] : rows) {
    kvtest::TemporaryDrive drive;
    drive.WriteFile("QV-RT/tarvix/kelvane", "x");
    const qverr::Exception e = failureOf(path);
    EXPECT_EQ(e.code(), code) << path;
    if (code == qvapalerr_resourceNotFound) {
      EXPECT_NE(std::string(e.what()).find(R"("line":132)"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(R"("desc":"parent not found")"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(drive.path().parent_path() / "kv-outside"));
  }
}

// A status already in error makes nothing; an errno other than the known ones reports mkdir failed.
TEST(MakeOneDirectoryTest, StatusInErrorDoesNothingAndOtherErrnoReportsMkdirFailed) {
  kvtest::TemporaryDrive drive;
  qverr::Status status;
  qverr::setCode(status, -1);
  bool existed = true;
  qvsysq::makeOneDirectory("C:\\QV-RT", status, &existed);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(std::filesystem::is_directory(drive.Native("QV-RT")));
  qverr::Status fresh;
  const std::string tooLong = "C:\\" + std::string(300, 'n');  // ENAMETOOLONG
  qvsysq::makeOneDirectory(tooLong.c_str(), fresh, nullptr);
  EXPECT_EQ(fresh.code, qvapalerr_osFault);
  EXPECT_NE(std::string(fresh.report).find(R"("line":139)"), std::string::npos);
  EXPECT_NE(std::string(fresh.report).find(R"("desc":"mkdir failed")"), std::string::npos);
}

}  // namespace
