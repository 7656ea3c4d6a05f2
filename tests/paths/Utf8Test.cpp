// UTF-8 well-formedness: accepted forms and every kind of reject.
#include <gtest/gtest.h>

#include <string>

#include "paths/Utf8.h"

namespace {

// Every length of sequence and the largest value pass; overlong forms, surrogates, values above
// the largest, truncated sequences, lone continuations, five-byte leads and bad continuations fail.
TEST(Utf8ValidityTest, JudgesSequences) {
  for (std::string valid :
       {"", "plain", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"}) {
    EXPECT_TRUE(kxpath::isValidUtf8(valid)) << testing::PrintToString(valid);
  }
  for (std::string invalid :
       {"\xc0\x80", "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xed\xa0\x80", "\xed\xbf\xbf",
        "\xf4\x90\x80\x80", "\xe2\x82", "a\xc3", "\x80", "\xf8\x88\x80\x80\x80", "\xc3("}) {
    EXPECT_FALSE(kxpath::isValidUtf8(invalid)) << testing::PrintToString(invalid);
  }
}

TEST(Utf8TranscodingTest, RoundTripsThroughUtf16WithSurrogatePairs) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  const std::u16string wide = kxpath::utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(kxpath::utf16ToUtf8(wide), text);
}

}  // namespace
