/*
 * Pins the edges of number parsing and of revision checks: the exact limits, one step past them,
 * and which error or message comes back.
 */
#include <gtest/gtest.h>

#include "support/decimal.hpp"
#include "support/revision_text.hpp"

namespace quorvanta::support {
namespace {

using decimal::DecimalError;

TEST(Decimal, ReadsStrictNumbersAndNamesTheFirstProblem) {
  constexpr std::uint64_t kU32 = 4'294'967'295;
  EXPECT_EQ(decimal::parse_unsigned("4294967295", kU32), kU32);
  // A plus sign is taken in front of an unsigned number, a minus sign is not.
  EXPECT_EQ(decimal::parse_unsigned("+7", kU32), 7u);
  EXPECT_EQ(decimal::parse_unsigned("4294967296", kU32).error(), DecimalError::Overflow);
  EXPECT_EQ(decimal::parse_unsigned("", kU32).error(), DecimalError::Empty);
  // A lone sign counts as a bad digit, not as empty input.
  for (const auto text : {"+", "-", "-1", " 1", "1 ", "1x"}) {
    EXPECT_EQ(decimal::parse_unsigned(text, kU32).error(), DecimalError::InvalidDigit) << text;
  }
  EXPECT_EQ(decimal::parse_signed("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(decimal::parse_signed("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(decimal::parse_signed("9223372036854775808").error(), DecimalError::Overflow);
}

TEST(RevisionText, RecognisesObjectIdsAndOptionLikeRevisions) {
  EXPECT_TRUE(revision_text::is_object_id(std::string(40, 'a')));
  EXPECT_TRUE(revision_text::is_object_id(std::string(64, 'F')));
  EXPECT_FALSE(revision_text::is_object_id(std::string(41, 'a')));
  // 19 characters and 21 more make 40, the length of an id, so only the characters can rule it
  // out.
  EXPECT_FALSE(revision_text::is_object_id("--upload-pack=touch" + std::string(21, 'a')));
  EXPECT_EQ(revision_text::option_like_revision("main"), std::nullopt);
  EXPECT_EQ(revision_text::option_like_revision("-x"), "revision `-x` cannot begin with \"-\"");
}

}  // namespace
}  // namespace quorvanta::support
