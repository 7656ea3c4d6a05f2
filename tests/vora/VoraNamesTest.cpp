// Object paths and the stored form of group and channel names.
#include <gtest/gtest.h>

#include "vora/VoraNames.h"

namespace vora {
namespace {

// One row of the path table; the kind, group and channel are checked only when valid is true.
struct PathCase {
  const char* text;
  bool valid;
  ObjectPath::Kind kind;
  const char* group;
  const char* channel;
};

// Names may hold quotes and slashes: after the group, the channel runs to the final quote, so
// "/'a'/'b'/'c'" gives channel "b'/'c". Unquoted names are refused.
const PathCase kPaths[] = {
    {"/'Bus'/'CAN1'", true, ObjectPath::Kind::kChannel, "Bus", "CAN1"},
    {"/''/''", true, ObjectPath::Kind::kChannel, "", ""},
    {"/'it's'/'ch'", true, ObjectPath::Kind::kChannel, "it's", "ch"},
    {"/'a/b'/'c/d'", true, ObjectPath::Kind::kChannel, "a/b", "c/d"},
    {"/'a'/'b'/'c'", true, ObjectPath::Kind::kChannel, "a", "b'/'c"},
    {"/'Group'", true, ObjectPath::Kind::kGroup, "Group", ""},
    {"/", true, ObjectPath::Kind::kRoot, "", ""},
    {"", false, {}, "", ""},
    {"/'", false, {}, "", ""},
    {"'a'/'b'", false, {}, "", ""},
    {"/'a'/'b", false, {}, "", ""},
    {"/a/b", false, {}, "", ""},
};

// Rows that fail to parse skip the field checks, so what a refused parse leaves in path is not
// asserted.
TEST(ObjectPaths, ParseIntoGroupAndChannel) {
  for (const PathCase& c : kPaths) {
    ObjectPath path;
    EXPECT_EQ(ParseObjectPath(c.text, path), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(path.kind, c.kind) << c.text;
    EXPECT_EQ(path.group, c.group) << c.text;
    EXPECT_EQ(path.channel, c.channel) << c.text;
  }
}

// Each pair is checked both ways. "%" is escaped too, so "%2F" stores as "%252F"; in "..x" only
// the leading dot is escaped.
TEST(StoredNames, EncodingIsHdf5SafeAndReversible) {
  const struct {
    const char* name;
    const char* stored;
  } cases[] = {{"CAN1", "CAN1"}, {"", "%"},        {"a/b", "a%2Fb"}, {"50%", "50%25"},
               {".", "%2E"},     {"..x", "%2E.x"}, {"it's", "it's"}, {"%2F", "%252F"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeStoredName(c.name), c.stored) << c.name;
    EXPECT_EQ(DecodeStoredName(c.stored), c.name) << c.stored;
  }
}

// A stray '%', non-hex digits or a short escape decode unchanged.
TEST(StoredNames, ForeignNamesDecodeAsTheyStand) {
  EXPECT_EQ(DecodeStoredName("100%"), "100%");
  EXPECT_EQ(DecodeStoredName("%zz"), "%zz");
  EXPECT_EQ(DecodeStoredName("%2"), "%2");
}

}  // namespace
}  // namespace vora
