// Windows-1252 both ways: the high controls table, invalid bytes and the default character.
#include <gtest/gtest.h>

#include "platform/CodePage.h"

namespace {

constexpr char kUnassigned[] = {'\x81', '\x8D', '\x8F', '\x90', '\x9D'};

// High bytes decode through the table, and every assigned byte comes back the same.
TEST(CodePageTest, AssignedBytesDecodeThroughTheTableAndRoundTrip) {
  std::u16string wide;
  ASSERT_TRUE(platform::CodePageToUtf16("\x80\x9F\xE9\xFF", wide));
  EXPECT_EQ(wide, (std::u16string{0x20AC, 0x0178, 0x00E9, 0x00FF}));
  std::string all;
  for (int byte = 1; byte < 256; ++byte) {
    if (std::string_view(kUnassigned, 5).find(static_cast<char>(byte)) == std::string_view::npos)
      all += static_cast<char>(byte);
  }
  ASSERT_TRUE(platform::CodePageToUtf16(all, wide));
  std::string back;
  platform::Utf16ToCodePage(wide, back);
  EXPECT_EQ(back, all);
}

// Each unassigned byte fails the strict conversion and is kept as a control by the lenient one.
TEST(CodePageTest, UnassignedBytesFailStrictConversionOnly) {
  for (const char invalid : kUnassigned) {
    std::u16string wide = u"stale";
    EXPECT_FALSE(platform::CodePageToUtf16(std::string("ok") + invalid, wide)) << int(invalid);
    EXPECT_TRUE(wide.empty());
    ASSERT_TRUE(platform::CodePageToUtf16(std::string(1, invalid), wide, false));
    std::string back;
    platform::Utf16ToCodePage(wide, back);
    EXPECT_EQ(back, std::string(1, invalid));
  }
}

TEST(CodePageTest, UnrepresentableCharactersBecomeQuestionMarks) {
  std::string out;
  platform::Utf16ToCodePage(std::u16string{0x0410, u'x', 0xD83D, 0xDE00, 0xDC00}, out);
  EXPECT_EQ(out, "?x??");
}

}  // namespace
