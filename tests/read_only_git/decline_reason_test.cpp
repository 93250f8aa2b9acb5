/*
 * Checks that decline_reason gives a space, reason= and the text in quotes, with quotes,
 * backslashes and control characters escaped.
 */
#include "read_only_git/decline_reason.hpp"

#include <gtest/gtest.h>

namespace quorvanta::read_only_git {
namespace {

TEST(DeclineReason, StaysOneQuotedFieldOfOneLine) {
  // A newline becomes \n, other control characters \x and two hex digits.
  const struct {
    std::string_view reason;
    std::string_view field;
  } cases[] = {
      {"Nested tag peeling requires CLI semantics",
       R"( reason="Nested tag peeling requires CLI semantics")"},
      {"say \"no\" \\ here", R"( reason="say \"no\" \\ here")"},
      {"two\nlines\r\x1f", R"( reason="two\nlines\x0d\x1f")"},
      {"", R"( reason="")"},
  };
  for (const auto& c : cases) EXPECT_EQ(decline_reason(c.reason), c.field) << c.reason;
}

}  // namespace
}  // namespace quorvanta::read_only_git
