// Loading a library by bare name, and the paths that load nothing (loading from the drive is
// checked with the measurement-data library).
#include <gtest/gtest.h>

#include "platform/Library.h"
#include "tests/support/ServiceFixture.h"

namespace {

using namespace platform;

// A bare name goes to the loader's search; a missing or escaping drive path fails.
TEST(LibraryTest, BareNameUsesLoaderSearchAndBadPathsFail) {
  HMODULE library = LoadLibraryA("libc.so.6");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(GetProcAddress(library, "strlen"), nullptr);
  FreeLibrary(library);
  kvtest::TemporaryDrive drive;
  EXPECT_EQ(LoadLibraryA("C:\\missing\\vora.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("C:\\..\\..\\lib\\libc.so.6"), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
