// Report members: escaping of every byte class, commas, nesting and unscannable reports.
#include <gtest/gtest.h>

#include <ostream>

#include "errors/ReportCursor.h"

namespace {

using namespace qverr;

struct Escape {
  std::string raw;
  std::string escaped;
};

// Test names and failure messages show the escaped form, so raw control bytes never reach the
// output.
void PrintTo(const Escape& e, std::ostream* out) { *out << e.escaped; }

class EscapeJsonTest : public ::testing::TestWithParam<Escape> {};

TEST_P(EscapeJsonTest, EscapesByteClass) {
  EXPECT_EQ(escapeJson(GetParam().raw), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, EscapeJsonTest,
    ::testing::Values(Escape{"\b", "\\b"}, Escape{"\t", "\\t"}, Escape{"\n", "\\n"},
                      Escape{"\f", "\\f"}, Escape{"\r", "\\r"}, Escape{"\"", "\\\""},
                      Escape{"\\", "\\\\"}, Escape{"\x01", "\\u0001"}, Escape{"\x1b", "\\u001b"},
                      Escape{"\x0b", "\\u000b"}, Escape{"\x1f", "\\u001f"},
                      Escape{"\x7f", "\\u007f"}, Escape{"\xc3\xa9\xff", "\xc3\xa9\xff"},
                      Escape{"a/b", "a/b"}, Escape{"C:\\QV-RT", "C:\\\\QV-RT"}));

TEST(ReportCursorTest, NestedObjectsCloseBackIntoParentWithCommasBetweenMembers) {
  Status status;
  ReportCursor cursor(status);
  cursor.addInteger("line", -1);
  cursor.openObject("inner");
  cursor.addString("api", "errno");
  cursor.openObject("deeper");
  cursor.closeObject();
  cursor.addInteger("code", 2);
  cursor.closeObject();
  cursor.openObject("next");
  cursor.closeObject();
  // A null string value is written as an empty string.
  cursor.addString("last", nullptr);
  EXPECT_STREQ(status.report,
               R"({"line":-1,"inner":{"api":"errno","deeper":{},"code":2},"next":{},"last":""})");
}

// A member goes in before the root's closing brace, with a comma only after another member; a
// report that does not scan as one object gets nothing.
TEST(ReportCursorTest, MemberIsAddedToAnExistingReportOnlyWhenItScans) {
  // Whitespace inside and around the root is kept and the new member gets no comma in an empty
  // root; a "}" inside a nested string does not end the scan; the malformed third report stays
  // unchanged.
  const std::pair<const char*, const char*> rows[] = {
      {"{ \n\t}", "{ \n\t\"a\":1}"},
      {R"( {"b":[1,{"c":"}"}],"d":-1.5e+3} )", R"( {"b":[1,{"c":"}"}],"d":-1.5e+3,"a":1} )"},
      {R"({"b":})", R"({"b":})"},
  };
  for (const auto& [before, after] : rows) {
    Status status;
    setReportText(status, before);
    ReportCursor cursor(status);
    cursor.addInteger("a", 1);
    EXPECT_STREQ(status.report, after);
  }
}

}  // namespace
