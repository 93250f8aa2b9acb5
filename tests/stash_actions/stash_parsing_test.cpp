/*
 * Tests the parsing behind the stash list without running Git: one list line into a StashEntry,
 * reflog text into a map of rebased tips, and a reference into its index. The helpers build input
 * in the shape the parsers expect, with fields split by 0x1f. For graph bases the data takes two
 * steps: rebased_tips() reads pairs of old and new tips from the reflog, then
 * annotate_rebased_stash_bases() follows them from each entry's base commit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "stash_actions/graph_bases.hpp"
#include "stash_actions/stash_entry.hpp"
#include "stash_actions/stash_list.hpp"

namespace quorvanta::stash_actions {
namespace {

constexpr std::string_view kSeparator = "\x1f";

// The separator is added only once there is text, so an empty first field would vanish; callers
// start with a reference. Later empty fields are kept: "s", "", "" gives s and two separators.
std::string line(std::initializer_list<std::string_view> fields) {
  std::string text;
  for (const auto field : fields) {
    if (!text.empty()) text += kSeparator;
    text += field;
  }
  return text;
}

TEST(StashListLine, ReadsEveryFieldAndKeepsSeparatorsInTheMessage) {
  // Of the three parents only the first, p1, becomes the base. The time may carry a plus sign, and
  // everything after the fourth separator belongs to the message, so "a" and "b" stay joined.
  const auto entry =
      parse_stash_entry(line({"stash@{1}", "c1", "p1 p2 p3", "+1700000000", "On main: a", "b"}));
  ASSERT_TRUE(entry) << entry.error().message();
  EXPECT_EQ(*entry, (StashEntry{"stash@{1}", "c1", "p1", std::nullopt,
                                "On main: a\x1f"
                                "b",
                                1700000000}));
  Json json = *entry;
  EXPECT_EQ(json.dump(),
            R"({"reference":"stash@{1}","commit":"c1","baseCommit":"p1","graphBaseCommit":null,)"
            R"("message":"On main: a\u001fb","createdAt":1700000000})");

  // An empty parent field means no base commit, not a base with an empty name; an empty message is
  // accepted too.
  const auto parentless = parse_stash_entry(line({"stash@{0}", "c", "", "5", ""}));
  ASSERT_TRUE(parentless);
  EXPECT_EQ(parentless->base_commit, std::nullopt);
  EXPECT_EQ(parentless->message, "");
}

TEST(StashListLine, RefusesMalformedLines) {
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {line({"stash@{0}", "c", "p", "1"}), "unexpected Git stash list output"},
      {line({"stash@{0}", "c", "p", "-1", "m"}),
       "invalid stash timestamp: invalid digit found in string"},
      {line({"stash@{0}", "c", "p", "+", "m"}),
       "invalid stash timestamp: invalid digit found in string"},
      {line({"stash@{0}", "c", "p", "12a", "m"}),
       "invalid stash timestamp: invalid digit found in string"},
      {line({"stash@{0}", "c", "p", "", "m"}),
       "invalid stash timestamp: cannot parse integer from empty string"},
      {line({"stash@{0}", "c", "p", "18446744073709551616", "m"}),
       "invalid stash timestamp: number too large to fit in target type"},
  };
  // The first case has four fields, one too few. The last has 18446744073709551616, which is 2^64
  // and so one more than an unsigned 64-bit number can hold.
  for (const auto& [text, error] : cases) {
    const auto entry = parse_stash_entry(text);
    ASSERT_FALSE(entry) << text;
    EXPECT_EQ(entry.error().message(), "Git failed: " + error) << text;
  }
  // The largest unsigned 64-bit value itself must still be read.
  EXPECT_EQ(parse_stash_entry(line({"s", "c", "p", "18446744073709551615", "m"}))->created_at,
            UINT64_MAX);
}

// Reflog lines, newest first, from (commit, subject) pairs.
std::string reflog(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  std::string text;
  for (const auto& [commit, subject] : entries) {
    text += std::string(commit) + "\x1f" + std::string(subject) + "\n";
  }
  return text;
}

// The graph base each of the given base commits gets.
std::vector<std::optional<std::string>> graph_bases(const RebasedTips& tips,
                                                    std::initializer_list<std::string> bases) {
  std::vector<StashEntry> entries;
  for (const auto& base : bases) entries.push_back({"s", "c", base, std::nullopt, "m", 0});
  // An entry without a base is added to every run to check that it is left alone, then removed so
  // that the result lines up with the given bases.
  entries.push_back({"s", "c", std::nullopt, std::nullopt, "m", 0});
  annotate_rebased_stash_bases(tips, entries);
  std::vector<std::optional<std::string>> result;
  for (const auto& entry : entries) result.push_back(entry.graph_base_commit);
  EXPECT_EQ(result.back(), std::nullopt);
  result.pop_back();
  return result;
}

constexpr std::string_view kFinish = "rebase (finish): returning to refs/heads/main";
using Bases = std::vector<std::optional<std::string>>;

TEST(StashGraphBases, FollowFinishedRebasesOfTheBranch) {
  // A finish entry maps the tip just below it to its own: D over C gives C to D, and B over A
  // gives A to B. The plain commit C on top of B makes no pair, so a stash on A ends at B.
  const auto two_rebases = rebased_tips(
      reflog({{"D", kFinish}, {"C", "commit: c"}, {"B", kFinish}, {"A", "commit: a"}}));
  EXPECT_EQ(two_rebases, (RebasedTips{{"C", "D"}, {"A", "B"}}));
  EXPECT_EQ(graph_bases(two_rebases, {"A", "C", "B", "D"}),
            (Bases{"B", "D", std::nullopt, std::nullopt}));

  const auto chained = rebased_tips(reflog({{"C", kFinish}, {"B", kFinish}, {"A", "commit: a"}}));
  EXPECT_EQ(chained, (RebasedTips{{"B", "C"}, {"A", "B"}}));
  // Pairs are followed to the end: A leads to B and B to C, so a stash on A gets C.
  EXPECT_EQ(graph_bases(chained, {"A"}), (Bases{"C"}));

  // A loop has no final tip. The walk must end all the same and leave the base unset.
  const RebasedTips cycle{{"A", "B"}, {"B", "A"}};
  EXPECT_EQ(graph_bases(cycle, {"A"}), (Bases{std::nullopt}));

  // Two rebases that both started from A: the newer one's result wins.
  const auto restarted = rebased_tips(
      reflog({{"E", kFinish}, {"A", "reset: moving to A"}, {"B", kFinish}, {"A", "commit: a"}}));
  EXPECT_EQ(graph_bases(restarted, {"A"}), (Bases{"E"}));
}

TEST(StashGraphBases, IgnoreWhatIsNotAFinishedRebase) {
  EXPECT_TRUE(rebased_tips("").empty());
  // The oldest entry read has no older tip to map from.
  EXPECT_TRUE(rebased_tips(reflog({{"B", "commit: b"}, {"A", kFinish}})).empty());
  // Case matters, and a line without a separator is dropped before pairing.
  EXPECT_TRUE(rebased_tips(reflog({{"B", "Rebase (finish): x"}, {"A", "commit: a"}})).empty());
  // Once the line without a separator is gone, B and A are neighbours and form a pair.
  EXPECT_EQ(rebased_tips(reflog({{"B", kFinish}}) + "no separator\n" + reflog({{"A", "commit"}})),
            (RebasedTips{{"A", "B"}}));
}

TEST(StashIndex, ReadsTheNumberBetweenTheBraces) {
  EXPECT_EQ(stash_index("stash@{0}"), 0u);
  // A plus sign is accepted, as it is for the timestamp, but a minus sign, spaces, empty braces or
  // any text around the reference are not.
  EXPECT_EQ(stash_index("stash@{+12}"), 12u);
  for (const auto* reference : {"stash@{-1}", "stash@{1a}", "stash@{}", "stash@{", "stash@{ 1}",
                                "refs/stash@{1}", "stash@{1}x"}) {
    const auto index = stash_index(reference);
    ASSERT_FALSE(index) << reference;
    EXPECT_EQ(index.error().message(), "invalid stash reference") << reference;
  }
}

}  // namespace
}  // namespace quorvanta::stash_actions
