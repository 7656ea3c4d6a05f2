// Standard directories by id: their texts, creation on a temporary drive, and failures.
#include <gtest/gtest.h>

#include "errors/RaiseSites.h"
#include "errors/cExceptionBase.h"
#include "paths/StandardPaths.h"
#include "tests/support/ServiceFixture.h"

namespace {

using nENSPAN000::cExceptionBase;
using nENSPAN000::ErrorKind;

// The edges of the id table and each kind of entry: plain, created on demand, the errors texts, the
// temporary directory, the service directory.
TEST(StandardPathTest, BuildsPathAndCreatesDataDirectories) {
  // Each row is one id, the UTF-8 text expected for it, and the drive-relative directory it should
  // create, if any.
  const struct {
    int32_t id;
    const char* path;
    const char* createdNative;  // null: nothing is created
  } rows[] = {{0, "C:\\QV-RT\\tarvix", nullptr},
              {1, "C:\\QV-RT\\tarvix\\dbCache", nullptr},
              {3, "C:\\QV-RT\\tarvix\\log", "QV-RT/tarvix/log"},
              {7, "C:\\QV-RT\\SYSTEM\\errors\\English", nullptr},
              {13, "c:\\temp\\tarvix", nullptr},
              {15, "C:\\QV-RT\\tarvix", "QV-RT/tarvix"},
              {17, "C:\\QV-RT\\tarvix\\kelvane", "QV-RT/tarvix/kelvane"}};
  for (const auto& row : rows) {
    // A fresh drive for every row keeps directories made by an earlier id from showing up when a
    // later row checks that nothing exists.
    kvtest::TemporaryDrive drive;
    kxpath::cSysqWrapper wrapper;
    EXPECT_EQ(kxpath::getStandardPath(row.id, wrapper).getUtf8(), row.path) << row.id;
    if (row.createdNative != nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory(drive.Native(row.createdNative))) << row.id;
    } else {
      // For ids that create nothing, even the top QV-RT directory must be missing, so building the
      // text alone never touches the drive.
      EXPECT_FALSE(std::filesystem::exists(drive.Native("QV-RT"))) << row.id;
    }
  }
}

TEST(StandardPathFailureTest, IdsAboveSeventeenAndNegativeRaiseLine161) {
  kvtest::TemporaryDrive drive;
  kxpath::cSysqWrapper wrapper;
  // 18 is just past the highest id in the table; -1 and INT32_MIN cover negative ids, including
  // the one with no positive counterpart.
  for (const int32_t id : {18, -1, INT32_MIN}) {
    try {
      kxpath::getStandardPath(id, wrapper);
      FAIL() << id;
    } catch (const cExceptionBase& e) {
      EXPECT_EQ(e.errorCode(), 1);
      EXPECT_EQ(e.locationWord(), nENSPAN000::packLocation(ErrorKind::UsageError, 22, 1, 161));
    }
  }
}

TEST(StandardPathFailureTest, FileInTheWayBecomesKindThreeCollision) {
  kvtest::TemporaryDrive drive;
  // A plain file named QV-RT sits where the directory should go, so nothing can be created below
  // it.
  drive.WriteFile("QV-RT", "x");
  kxpath::cSysqWrapper wrapper;
  try {
    kxpath::getStandardPath(kxpath::kServiceLogPathId, wrapper);
    FAIL();
  } catch (const cExceptionBase& e) {
    EXPECT_EQ(e.errorCode(), qvapalerr_objectNameCollision);
    // The collision is reported as a status code from site 59, not as a usage error.
    EXPECT_EQ(e.locationWord(), nENSPAN000::packLocation(ErrorKind::StatusCode, 22, 1, 59));
    EXPECT_STREQ(e.what(), "0xFFFF34D3");
  }
}

}  // namespace
