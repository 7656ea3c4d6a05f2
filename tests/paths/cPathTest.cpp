// Path joining and trimming, validation, local conversions and bounded copies.
#include <gtest/gtest.h>

#include <vector>

#include "errors/RaiseSites.h"
#include "errors/cExceptionBase.h"
#include "paths/cPath.h"

namespace {

using kxpath::cPath;
using nENSPAN000::cExceptionBase;
using nENSPAN000::ErrorKind;
using nENSPAN000::packLocation;

// Blanks and backslashes are trimmed from both ends of each part (not a no-break space), the
// text ends at a NUL, and the parts are joined with a backslash.
TEST(cPathTest, TrimsAndJoinsWithBackslash) {
  const struct {
    std::string current, component, result;
  } rows[] = {{"C:\\QV-RT\\", "  tarvix\\\\", "C:\\QV-RT\\tarvix"},
              {"", "log", "log"},
              {"C:\\QV-RT", "\\", "C:\\QV-RT\\"},
              {"a", "\\b", "a\\\\b"},
              {" a \t", "b \r\n", "a\\b"},
              {"a", std::string("b\0", 2), "a\\b"},
              {"a", "x/../y", "a\\x/../y"},
              {"a", "\xc3\xa0 ", "a\\\xc3\xa0"},
              {"a", " \xc2\xa0", "a\\\xc2\xa0"},
              {"a\v\f", "b", "a\\b"}};
  for (const auto& row : rows) {
    cPath path(row.current);
    path.append(row.component);
    EXPECT_EQ(path.getUtf8(), row.result) << row.current << " + " << row.component;
  }
}

uint32_t locationOf(ErrorKind kind, uint32_t line) { return packLocation(kind, 22, 1, line); }

TEST(cPathTest, AppendLocalStoresUtf8AndGetAndCopyLocalGiveBytesBack) {
  cPath path("C:\\logs");
  path.appendLocal(
      "M\xfc"
      "ller.txt");
  EXPECT_EQ(path.getUtf8(), "C:\\logs\\M\xc3\xbcller.txt");
  EXPECT_EQ(path.getLocal(),
            "C:\\logs\\M\xfc"
            "ller.txt");
  path.appendLocal("  name  .txt");  // leading blanks go, inner and trailing ones stay
  EXPECT_EQ(path.getUtf8(), "C:\\logs\\M\xc3\xbcller.txt\\name  .txt");
  char buffer[32];
  path.copyLocal(buffer, sizeof buffer);
  EXPECT_EQ(buffer, path.getLocal());
}

// Invalid UTF-8 is a usage error; a byte of no character in the code page a translated
// conversion error. Either way the path stays as it was.
TEST(cPathTest, InvalidPartsThrowAndLeaveThePath) {
  const struct {
    std::string part;
    bool local;
    int32_t code;
    uint32_t location;
  } rows[] = {{"\xc0\x80", false, 1, locationOf(ErrorKind::UsageError, 426)},
              {"\xed\xa0\x80", false, 1, locationOf(ErrorKind::UsageError, 426)},
              {"x\x81", true, -52027, locationOf(ErrorKind::StatusCode, 59)}};
  for (const auto& row : rows) {
    cPath path("C:\\QV-RT");
    try {
      row.local ? path.appendLocal(row.part) : path.append(row.part);
      ADD_FAILURE() << "no exception for " << testing::PrintToString(row.part);
    } catch (const cExceptionBase& e) {
      EXPECT_EQ(e.errorCode(), row.code);
      EXPECT_EQ(e.locationWord(), row.location);
    }
    EXPECT_EQ(path.getUtf8(), "C:\\QV-RT");
  }
}

// A missing buffer is refused (size 0 is too small even without one); the size holds the
// terminator too.
TEST(cPathTest, CopyIntoAMissingOrTooSmallBufferThrowsAndExactSizeSucceeds) {
  const cPath path("C:\\QV-RT");
  std::vector<char> exact(path.getUtf8().size() + 1, 'x');
  const struct {
    char* buffer;
    uint32_t size;
    int32_t code;
    uint32_t line;
  } rows[] = {
      {exact.data(), static_cast<uint32_t>(exact.size() - 1), nENSPAN000::kDriverBufferTooSmall,
       76},
      {nullptr, 10, nENSPAN000::kDriverBufferMissing, 71},
      {nullptr, 0, nENSPAN000::kDriverBufferTooSmall, 76},
  };
  for (const auto& row : rows) {
    try {
      path.copyLocal(row.buffer, row.size);
      ADD_FAILURE() << "no exception for size " << row.size;
    } catch (const cExceptionBase& e) {
      EXPECT_EQ(e.errorCode(), row.code) << row.size;
      EXPECT_EQ(e.locationWord(), locationOf(ErrorKind::DriverStatus, row.line)) << row.size;
    }
  }
  path.copyUtf8(exact.data(), static_cast<uint32_t>(exact.size()));
  EXPECT_STREQ(exact.data(), "C:\\QV-RT");
}

}  // namespace
