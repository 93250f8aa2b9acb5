#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/text_lines.hpp"
#include "support/utf8.hpp"

namespace quorvanta::support {
namespace {

TEST(Utf8, DecodesLossilyAndCutsOnBoundaries) {
  EXPECT_EQ(utf8::decode_lossy("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8::decode_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence
  EXPECT_EQ(utf8::decode_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(utf8::truncate_at_boundary("a\xE2\x82\xAC", 3), "a");
  EXPECT_EQ(utf8::truncate_at_boundary("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
}

// One U+FFFD for each maximal prefix of a character, and for each byte that
// begins none: the same count wherever the bytes stand in a text, and the
// same as the JSON writer's for bytes handed to it undecoded.
TEST(Utf8, ReplacesEachMaximalInvalidPrefixOnce) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string_view bytes;
    std::string decoded;
  } cases[] = {
      {"\xC0\xAF", r + r},                      // overlong "/" in two bytes
      {"\xE0\x80\x80", r + r + r},                // overlong NUL in three bytes
      {"\xF0\x80\x80\xAF", r + r + r + r},          // overlong in four bytes
      {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
      {"\xED\xBF\xBF", r + r + r},                // low surrogate
      {"\x80\xBF", r + r},                      // lone continuation bytes
      {"\xF0\x9F\x98", r},                      // truncated at the end
      {"\xF0\x9F\x98\n\x80", r + "\n" + r},        // cut by a line feed
      {"\xE2\x82\r\n", r + "\r\n"},               // cut by a carriage return
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xF0\x9F\x98\x80\xEF\xBF\xBD", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},  // valid stays
  };
  for (const auto& row : cases) {
    EXPECT_EQ(utf8::decode_lossy(row.bytes), row.decoded) << ::testing::PrintToString(row.bytes);
    EXPECT_EQ(utf8::is_valid(row.bytes), row.bytes == row.decoded);
    // Bytes that reach the JSON writer undecoded are replaced by the same rule.
    EXPECT_EQ(json::to_compact_text(Json(std::string(row.bytes))),
              json::to_compact_text(Json(utf8::decode_lossy(row.bytes))))
        << ::testing::PrintToString(row.bytes);
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAndLowersFully) {
  EXPECT_EQ(utf8::trim("\xE2\x80\x83 x y\t\n\xC2\xA0"), "x y");  // em space, no-break space
  EXPECT_EQ(utf8::to_lower("HTTPS://X"), "https://x");
  EXPECT_EQ(utf8::to_lower("\xC4\xB0"), "i\xCC\x87");  // capital I with dot: two characters
}

TEST(TextLines, SplitAtLineFeedsDroppingACarriageReturnBeforeOne) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"a\rb\r", {"a\rb\r"}},  // no line feed follows: the carriage returns stay
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(StrictJson, RefusesWhatALenientReaderWouldGuessAt) {
  for (const char* text : {R"({"a":1,"a":2})", R"({"o":{"k":1,"k":1}})", R"({} x)", R"({"a":)", ""}) {
    EXPECT_FALSE(json::parse_strict(text).has_value()) << text;
  }
  const auto parsed = json::parse_strict(R"({"b":[1,{"c":null}],"a":"x"})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(json::to_compact_text(*parsed), R"({"b":[1,{"c":null}],"a":"x"})");
}

TEST(StrictJson, ReadsUnsignedFieldsOfExactWidth) {
  const auto object = *json::parse_strict(R"({"small":65535,"big":65536,"neg":-1,"float":1.0})");
  EXPECT_EQ(json::as_unsigned<std::uint16_t>(object["small"]), 65535);
  EXPECT_FALSE(json::as_unsigned<std::uint16_t>(object["big"]));
  EXPECT_FALSE(json::as_unsigned<std::uint64_t>(object["neg"]));
  EXPECT_FALSE(json::as_unsigned<std::uint64_t>(object["float"]));
  EXPECT_EQ(json::field<std::uint32_t>(object, "missing", 7u).value(), 7u);
  EXPECT_EQ(json::field<std::uint32_t>(object, "missing").error(), "missing field `missing`");
}

TEST(PrettyJson, UsesTwoSpacesAndNoFinalLineFeed) {
  Json value;
  value["version"] = 1;
  value["entries"] = Json::array();
  EXPECT_EQ(json::to_pretty_text(value), "{\n  \"version\": 1,\n  \"entries\": []\n}");
}

}  // namespace
}  // namespace quorvanta::support
