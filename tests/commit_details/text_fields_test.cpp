/*
 * Checks how raw text fields are cleaned, split at white space and read as timestamps.
 */
#include "commit_details/text_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvanta::commit_details {
namespace {

using namespace std::string_literals;

TEST(TextFields, DropOnlyLeadingLineFeedsAndReplaceInvalidBytes) {
  EXPECT_EQ(text_field("\n\n\r\n a \n"), "\r\n a \n");
  EXPECT_EQ(text_field("\xff\n"), "\xEF\xBF\xBD\n");
  EXPECT_EQ(non_empty_field("\n\n"), std::nullopt);
  EXPECT_EQ(non_empty_field(" "), " ");
}

TEST(TextFields, SplitAtUnicodeWhiteSpaceButNotAtFieldSeparators) {
  // The s suffix keeps the zero byte, which would otherwise end the text. Neither it nor \x1f
  // splits a segment.
  const auto segments = split_whitespace(
      "\xE2\x80\x83 a\x1f"
      "b \t c\0d "s);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0],
            "a\x1f"
            "b");
  EXPECT_EQ(segments[1], "c\0d"s);
}

TEST(TextFields, TimestampsAreStrictSignedNumbers) {
  // "\n42" passes while " 1" fails below, since only leading line feeds are dropped first.
  for (const char* good : {"0", "+12", "-12", "9223372036854775807", "\n42"}) {
    EXPECT_TRUE(parse_timestamp(good)) << good;
  }
  EXPECT_EQ(parse_timestamp("-9223372036854775808").value(), INT64_MIN);
  // The last value is one above the largest signed 64-bit number.
  for (const char* bad : {"", "+", "-", " 1", "1 ", "+-1", "1x", "9223372036854775808"}) {
    const auto parsed = parse_timestamp(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), "Git failed: invalid commit timestamp");
  }
}

}  // namespace
}  // namespace quorvanta::commit_details
