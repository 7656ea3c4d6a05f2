// The code exception: location word bits, its text, and translation of foreign exceptions.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "errors/Exception.h"
#include "errors/RaiseSites.h"
#include "errors/cExceptionBase.h"

namespace {

using namespace nENSPAN000;

// The location word is filled once; a usage error always carries code 1, shown in eight digits.
TEST(cExceptionBaseTest, LocationWordPacksFilledModuleFileKindLine) {
  cExceptionBase e(ErrorKind::UsageError, kPathModule, kPathFile, kLineBadStandardPathId, -99);
  EXPECT_EQ(e.locationWord(), 0x80000000u | 22u << 26 | 1u << 16 | 2u << 14 | 161u);
  e.fillLocation(ErrorKind::StatusCode, 1, 1, 1);
  EXPECT_EQ(e.locationWord(), 0x80000000u | 22u << 26 | 1u << 16 | 2u << 14 | 161u);
  EXPECT_EQ(e.errorCode(), 1);
  EXPECT_EQ(e.getRecord().code, 1);
  EXPECT_STREQ(e.what(), "0x00000001");  // eight hex digits (negative codes: in paths' tests)
}

template <typename Thrown>
cExceptionBase translated(Thrown thrown) {
  try {
    try {
      throw thrown;
    } catch (...) {
      translateException();
    }
  } catch (const cExceptionBase& e) {
    return e;
  }
  throw std::logic_error("not translated");
}

// A status error becomes kind 3 and running out of memory a driver code, each at its own line; a
// code exception passes unchanged and any other exception is rethrown as it was.
TEST(TranslateExceptionTest, ForeignExceptionsBecomeCodeExceptions) {
  qverr::Exception status;
  qverr::setCode(status.status(), -52006);
  const cExceptionBase fromStatus = translated(status);
  EXPECT_EQ(fromStatus.errorCode(), -52006);
  EXPECT_EQ(fromStatus.locationWord(), packLocation(ErrorKind::StatusCode, 22, 1, 59));
  const cExceptionBase fromMemory = translated(std::bad_alloc());
  EXPECT_EQ(fromMemory.errorCode(), kDriverOutOfMemory);
  EXPECT_EQ(fromMemory.locationWord(), packLocation(ErrorKind::DriverStatus, 22, 1, 63));
  const cExceptionBase original(ErrorKind::UsageError, 22, 1, 426);
  EXPECT_EQ(translated(original).locationWord(), original.locationWord());
  EXPECT_THROW(translated(std::runtime_error("other")), std::runtime_error);
}

}  // namespace
