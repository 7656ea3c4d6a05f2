// Status precedence, reports of setError, buffer growth, moving and checking statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "errors/Exception.h"
#include "errors/ReportCursor.h"
#include "errors/Status.h"

namespace {

using namespace qverr;

constexpr int32_t kError = -52013;
constexpr int32_t kWarning = 7;
constexpr uint32_t kFirstBuffer = 512;
const SourceLocation kSite{"qvsysq\\stdpath_util", 124, "kelvanert",
                           "qvapalerr_objectNameCollision"};
const char* const kSiteReport =
    R"({"error_constant":"qvapalerr_objectNameCollision","file":"qvsysq\\stdpath_util","line":124,"component":"kelvanert"})";

// A policy that refuses to grow, standing for an allocation failure.
bool refuseGrowth(Status& status, uint32_t newCapacity) {
  if (newCapacity == 0 || status.capacity == 0) return defaultReallocate(status, newCapacity);
  return newCapacity <= status.capacity;
}

// A warning gives way to an error, which starts a fresh report; the first error and its report
// stay; a site without component leaves it out.
TEST(StatusTest, FirstErrorAndItsReportStay) {
  Status status;
  ASSERT_TRUE(setCode(status, kWarning));
  setReportText(status, R"({"old":1})");
  EXPECT_TRUE(setCode(status, kError));
  EXPECT_STREQ(status.report, "{}");
  Status sited;
  ASSERT_TRUE(setError(sited, kError, kSite));
  EXPECT_FALSE(setError(sited, -1, {"other", 1, nullptr, "x"}));
  EXPECT_FALSE(setCode(sited, kWarning));
  EXPECT_EQ(sited.code, kError);
  EXPECT_STREQ(sited.report, kSiteReport);
  Status bare;
  setError(bare, -52000, {"qvhtl/err/Allocator", 32, nullptr, "qvapalerr_memoryFull"});
  EXPECT_STREQ(
      bare.report,
      R"({"error_constant":"qvapalerr_memoryFull","file":"qvhtl/err/Allocator","line":32})");
}

// A member that fills the free room exactly keeps the buffer; one byte more doubles it. Either
// way the end of the buffer stays zero up to its sentinel.
TEST(StatusTest, BufferGrowsToTheNextPowerOfTwoOnlyWhenFull) {
  for (uint32_t over : {0u, 1u}) {
    Status status;
    ReportCursor cursor(status);
    ASSERT_EQ(status.freeRoom(), kFirstBuffer - 4);
    const std::string value(status.freeRoom() - 6 + over, 'v');  // "k":"": 6 bytes
    cursor.addString("k", value.c_str());
    EXPECT_EQ(status.capacity, over ? 2 * kFirstBuffer : kFirstBuffer) << over;
    EXPECT_EQ(std::string(status.report), "{\"k\":\"" + value + "\"}");
    EXPECT_EQ(status.report[status.capacity - 1], kReportSentinel);
    for (uint32_t i = std::strlen(status.report); i < status.capacity - 1; ++i) {
      ASSERT_EQ(status.report[i], '\0') << "at " << i;
    }
  }
}

TEST(StatusTest, FailedGrowthKillsCursorButKeepsCodeAndText) {
  Status status(refuseGrowth);
  setError(status, kError, kSite);
  ReportCursor cursor(status);
  const std::string big(kFirstBuffer, 'v');
  cursor.addString("big", big.c_str());
  EXPECT_FALSE(cursor.isValid());
  cursor.addInteger("later", 1);
  EXPECT_EQ(status.code, kError);
  EXPECT_STREQ(status.report, kSiteReport);
  Status plain;
  setReportText(plain, "{}");
  EXPECT_FALSE(defaultReallocate(plain, 0x80000000u));
  EXPECT_EQ(plain.capacity, kFirstBuffer);
  EXPECT_TRUE(defaultReallocate(plain, 100));
  EXPECT_EQ(plain.capacity, kFirstBuffer);
}

// A move between two policies copies the text (within one it hands the buffer over, as an
// exception's copy shows); a copy is not taken over an error already held.
TEST(StatusTest, MoveBetweenPoliciesCopiesTheReport) {
  Status destination;
  setError(destination, kError, kSite);
  Status refusing(refuseGrowth);
  ASSERT_TRUE(moveStatus(refusing, destination));
  EXPECT_STREQ(refusing.report, kSiteReport);
  EXPECT_STREQ(destination.report, kSiteReport);
  Status other;
  setError(other, -1, {"mine", 1, nullptr, "c"});
  const std::string before = other.report;
  EXPECT_FALSE(copyStatus(other, destination));
  EXPECT_EQ(other.report, before);
}

TEST(StatusTest, ExceptionCopyTakesReportAndSourceKeepsCode) {
  Exception original;
  setError(original.status(), -52006, {"f", 132, "kelvanert", "qvapalerr_resourceNotFound"});
  const std::string report = original.what();
  const Exception copy(original);
  EXPECT_EQ(copy.what(), report);
  EXPECT_EQ(copy.code(), -52006);
  EXPECT_STREQ(original.what(), "");
  EXPECT_EQ(original.code(), -52006);
}

struct CheckOnUnwind {
  ~CheckOnUnwind() { checkStatus(status); }
  Status status;
};

// Only an error throws, with its report, and not while another exception unwinds the stack.
TEST(StatusTest, CheckStatusThrowsOnlyErrorsWithTheirReport) {
  try {
    CheckOnUnwind guard;
    setCode(guard.status, kError);
    throw std::runtime_error("first");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  Status warning;
  setCode(warning, kWarning);
  EXPECT_NO_THROW(checkStatus(warning));
  Status status;
  setError(status, kError, kSite);
  try {
    checkStatus(status);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.code(), kError);
    EXPECT_STREQ(e.what(), kSiteReport);
  }
  EXPECT_EQ(status.report, nullptr);
}

}  // namespace
