/*
 * Pins the text form of the cursor that carries a history listing from one page to the next.
 * encode_cursor and decode_cursor are checked as a pair on an exact text. cursor_state is then
 * given cursor texts together with the query and roots of a request, and must either accept them,
 * call the cursor invalid, or report that the history changed. The last test covers defaults for
 * absent lists and for an absent cursor.
 */
#include <gtest/gtest.h>

#include "history/history_cursor.hpp"

namespace quorvanta::history {
namespace {

const std::vector<HistoryRoot> kRoots = {{"HEAD", "aaaa"}, {"refs/heads/main", "bbbb"}};
// Must spell the same roots as kRoots, key order and spacing included, since the encoder's output
// is compared with it as text.
constexpr std::string_view kRootsJson =
    R"([{"fullName":"HEAD","target":"aaaa"},{"fullName":"refs/heads/main","target":"bbbb"}])";

// The query is fixed to "q"; rest has to bring its own leading comma and the closing brace.
std::string cursor_with(std::string_view roots, std::string_view rest) {
  return std::string(R"({"query":"q","roots":)") + std::string(roots) + std::string(rest);
}

TEST(HistoryCursor, EncodesCompactlyWithEveryKeyAndDecodesBack) {
  // The offset is the largest 64-bit unsigned value, which a detour through a double would round.
  // Empty strings in the lists are written as null, while a reuse row of 0 stays a number.
  HistoryCursor cursor{.query = "msg:fix",
                       .roots = kRoots,
                       .offset = 18446744073709551615ull,
                       .layout = {{"c1", ""}, {"main", ""}, {5, 0}}};
  const auto text = encode_cursor(cursor);
  EXPECT_EQ(text, std::string(R"({"query":"msg:fix","roots":)") + std::string(kRootsJson) +
                      R"(,"offset":18446744073709551615,"lanes":["c1",null],)"
                      R"("laneBranchLabels":["main",null],"laneBranchReusableAt":[5,0]})");
  EXPECT_EQ(decode_cursor(text), cursor);
}

TEST(HistoryCursor, CursorStateAcceptsOnlyWellFormedCursorsOfTheSameListing) {
  // text is the cursor sent in; query and roots are what the request asks for now. They differ
  // from the cursor's own in the cases that expect kHistoryChanged.
  struct Case {
    std::string name;
    std::string text;
    std::string query;
    std::vector<HistoryRoot> roots;
    std::optional<std::string_view> error;  // none: accepted
  };
  // Leaves out the two label lists, which may be absent; a list given as null is refused.
  const std::string full = cursor_with(kRootsJson, R"(,"offset":7,"lanes":["x",null]})");
  // Unknown keys are ignored, even with repeats inside their value, but a known key given twice is
  // refused, in a root as well. The array form lists the values in key order: four are enough,
  // since the label lists come last, six is the full set, and three or seven are refused. Offsets
  // must be whole numbers from 0 to 18446744073709551615; one more is invalid. Query and roots are
  // compared exactly, so a trailing space, another case or another root order counts as a changed
  // history.
  const std::vector<Case> cases = {
      {"empty text", "", "q", kRoots, kCursorInvalid},
      {"not JSON", "next page please", "q", kRoots, kCursorInvalid},
      {"trailing text", full + " x", "q", kRoots, kCursorInvalid},
      {"surrounding white space", "  " + full + "\n", "q", kRoots, std::nullopt},
      {"missing optional lists", full, "q", kRoots, std::nullopt},
      {"missing lanes", cursor_with(kRootsJson, R"(,"offset":7})"), "q", kRoots, kCursorInvalid},
      {"missing offset", cursor_with(kRootsJson, R"(,"lanes":[]})"), "q", kRoots, kCursorInvalid},
      {"extra key of any value",
       cursor_with(kRootsJson, R"(,"offset":7,"lanes":[],"extra":{"a":1,"a":[2]}})"), "q", kRoots,
       std::nullopt},
      {"duplicate offset", cursor_with(kRootsJson, R"(,"offset":7,"offset":8,"lanes":[]})"), "q",
       kRoots, kCursorInvalid},
      {"negative offset", cursor_with(kRootsJson, R"(,"offset":-1,"lanes":[]})"), "q", kRoots,
       kCursorInvalid},
      {"fractional offset", cursor_with(kRootsJson, R"(,"offset":1.5,"lanes":[]})"), "q", kRoots,
       kCursorInvalid},
      {"offset beyond 64 bits",
       cursor_with(kRootsJson, R"(,"offset":18446744073709551616,"lanes":[]})"), "q", kRoots,
       kCursorInvalid},
      {"lane of wrong type", cursor_with(kRootsJson, R"(,"offset":7,"lanes":[1]})"), "q", kRoots,
       kCursorInvalid},
      {"null label list", cursor_with(kRootsJson, R"(,"offset":7,"lanes":[],"laneBranchLabels":null})"),
       "q", kRoots, kCursorInvalid},
      {"negative reuse row",
       cursor_with(kRootsJson, R"(,"offset":7,"lanes":[],"laneBranchReusableAt":[-3]})"), "q", kRoots,
       kCursorInvalid},
      {"root with repeated key",
       cursor_with(R"([{"fullName":"HEAD","fullName":"HEAD","target":"aaaa"}])",
                   R"(,"offset":0,"lanes":[]})"),
       "q", {{"HEAD", "aaaa"}}, kCursorInvalid},
      {"root with extra key and array root",
       cursor_with(R"([{"fullName":"HEAD","target":"aaaa","x":1},["refs/heads/main","bbbb"]])",
                   R"(,"offset":0,"lanes":[]})"),
       "q", kRoots, std::nullopt},
      {"array root of three", cursor_with(R"([["HEAD","aaaa","x"]])", R"(,"offset":0,"lanes":[]})"),
       "q", {{"HEAD", "aaaa"}}, kCursorInvalid},
      {"array form", R"(["q",)" + std::string(kRootsJson) + R"(,7,[null]])", "q", kRoots,
       std::nullopt},
      {"array form with a repeated root key",
       R"(["q",[{"target":"aaaa","fullName":"HEAD","target":"aaaa"}],0,[]])", "q",
       {{"HEAD", "aaaa"}}, kCursorInvalid},
      {"array form with all six",
       R"(["q",)" + std::string(kRootsJson) + R"(,7,[null],["main"],[3]])", "q", kRoots,
       std::nullopt},
      {"array form of three", R"(["q",)" + std::string(kRootsJson) + R"(,7])", "q", kRoots,
       kCursorInvalid},
      {"array form of seven",
       R"(["q",)" + std::string(kRootsJson) + R"(,7,[],[],[],0])", "q", kRoots, kCursorInvalid},
      {"query with a trailing space", full, "q ", kRoots, kHistoryChanged},
      {"query in another case", full, "Q", kRoots, kHistoryChanged},
      {"roots in another order", full, "q", {kRoots[1], kRoots[0]}, kHistoryChanged},
      {"one root fewer", full, "q", {kRoots[0]}, kHistoryChanged},
      {"one root more", full, "q", {kRoots[0], kRoots[1], {"refs/tags/v1", "cccc"}}, kHistoryChanged},
      {"moved branch", full, "q", {kRoots[0], {"refs/heads/main", "dddd"}}, kHistoryChanged},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto state = cursor_state(test.text, test.query, test.roots);
    // Both kinds of refusal arrive as errors, so the message is what tells a malformed cursor from
    // an outdated one.
    if (test.error) {
      ASSERT_FALSE(state.has_value());
      EXPECT_EQ(state.error().message(), std::string(*test.error));
    } else {
      ASSERT_TRUE(state.has_value()) << state.error().message();
      EXPECT_EQ(state->roots, test.roots);
    }
  }
}

TEST(HistoryCursor, MissingListsAndNullLanesReadAsEmpty) {
  const auto state = cursor_state(cursor_with(kRootsJson, R"(,"offset":7,"lanes":["x",null]})"), "q", kRoots);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->offset, 7u);
  // The null lane comes back as an empty string and keeps its place; dropping it would shift the
  // lanes after it.
  EXPECT_EQ(state->layout.lanes, (std::vector<std::string>{"x", ""}));
  EXPECT_TRUE(state->layout.lane_branch_labels.empty());
  EXPECT_TRUE(state->layout.lane_branch_reusable_at.empty());

  // No cursor at all means the first page: offset 0 and an empty layout, with the query and roots
  // taken from the request. An empty text, in contrast, is an invalid cursor.
  const auto first = cursor_state(std::nullopt, "q", kRoots);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, (HistoryCursor{.query = "q", .roots = kRoots, .offset = 0, .layout = {}}));
}

}  // namespace
}  // namespace quorvanta::history
