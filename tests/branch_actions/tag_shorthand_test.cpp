/*
 * Checks how a tag name holding a marker such as ~next or ~+ is turned into the name of the next
 * version. The input is split into a prefix and a suffix around the marker, the greatest tag of
 * that shape becomes the base, the commit messages after it set the bump level, and the base's
 * next version fills the gap. Tests that need a history build it through resolve_after in a
 * BranchRepository and ask the resolve_tag_shorthand command. The others call the parsing,
 * comparing and bumping functions directly, without a repository.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "branch_actions/tag_shorthand.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;

// One step of a history. The tags are all put on this commit, so one with several tags lets a row
// test which of them is chosen as the base.
struct Commit {
  std::string message;
  std::vector<std::string> tags;
};

// Builds the history commit by commit (tags on the commit they follow) and
// answers the resolution for HEAD.
commands::Answer resolve_after(BranchRepository& repo, const std::vector<Commit>& history,
                               const std::string& input) {
  for (const auto& commit : history) {
    // No files change, so Git needs --allow-empty to make the commit. Verbatim cleanup keeps
    // carriage returns and trailing blank lines, which Git would otherwise strip before the code
    // under test could read them.
    repo.git({"commit", "-q", "--allow-empty", "--cleanup=verbatim", "-m", commit.message});
    // Writing the reference directly allows names such as -1.2.3, which `git tag` would take for
    // an option.
    for (const auto& tag : commit.tags) repo.git({"update-ref", "refs/tags/" + tag, "HEAD"});
  }
  return repo.call("resolve_tag_shorthand", {{"input", input}, {"target", "HEAD"}});
}

TEST(TagShorthand, WorkedExamples) {
  struct Case {
    std::string input;
    std::vector<Commit> history;
    std::string resolved;
  };
  // With rel-1.2.3, rel-1.2.10 and rel-1.3.0-rc.1 on one commit, the candidate is the greatest, so
  // even a feat gives rc.2 and not 1.4.0. Without a matching tag counting starts from 0.0.0: a
  // feat gives 0.1.0, and for the empty prefix rel-1.0.0 does not match, so a fix gives 0.0.1.
  // Under api/ a feat scoped to web counts as a patch, even with an exclamation mark. The suffix
  // must match too: rel-~next-beta passes over rel-1.2.4 and goes from 1.2.3-beta to 1.2.4-beta.
  // The last row has no commit after its tag and still rises by a patch.
  const std::vector<Case> cases = {
      {"release-7", {{"base", {"rel-1.2.3"}}, {"feat: x", {}}}, "release-7"},
      {"rel-~next", {{"base", {"rel-1.2.3"}}, {"fix: typo", {}}, {"chore: deps", {}}}, "rel-1.2.4"},
      {"rel-~next", {{"base", {"rel-1.2.3"}}, {"feat(ui): dark mode", {}}}, "rel-1.3.0"},
      {"rel-~+", {{"base", {"rel-1.2.3"}}, {"refactor!: drop old interface", {}}}, "rel-2.0.0"},
      {"rel-~+", {{"base", {"rel-1.2.3"}}, {"fix: x\n\nBREAKING CHANGE: y", {}}}, "rel-2.0.0"},
      {"rel-~next",
       {{"base", {"rel-1.2.3", "rel-1.2.10", "rel-1.3.0-rc.1"}}, {"feat: z", {}}},
       "rel-1.3.0-rc.2"},
      {"rel-~next", {{"base", {"rel-2.0.0-beta"}}, {"feat!: any", {}}}, "rel-2.0.0-beta.1"},
      {"rel-~next", {{"feat: first", {}}}, "rel-0.1.0"},
      {"~next", {{"base", {"rel-1.0.0"}}, {"fix: a", {}}}, "0.0.1"},
      {"api/~next", {{"base", {"api/2.4.1", "web/3.0.0"}}, {"feat(web): x", {}}}, "api/2.4.2"},
      {"api/~next", {{"base", {"api/2.4.1"}}, {"feat(api): y", {}}}, "api/2.5.0"},
      {"api/~next", {{"base", {"api/2.4.1"}}, {"feat(web)!: w", {}}}, "api/2.4.2"},
      {"rel-~next-beta", {{"base", {"rel-1.2.3-beta", "rel-1.2.4"}}, {"fix: b", {}}}, "rel-1.2.4-beta"},
      {"rel\xcb\x9c+", {{"base", {"rel1.0.0"}}}, "rel1.0.1"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.input + " -> " + test.resolved);
    BranchRepository repo;
    const auto answer = resolve_after(repo, test.history, test.input);
    ASSERT_TRUE(answer) << answer.error();
    // Comparing the whole dumped answer also catches a field too many. The changed field is false
    // just for release-7, which has no marker and comes back as it was given.
    EXPECT_EQ(answer->dump(), Json({{"contractVersion", 1},
                                    {"input", test.input},
                                    {"resolved", test.resolved},
                                    {"changed", test.resolved != test.input}})
                                  .dump());
  }
}

TEST(TagShorthand, MessageLevels) {
  struct Case {
    std::string message;
    std::string prefix;
    BumpLevel level;
  };
  // The type has to be exactly feat in lower case, directly followed by a colon or a closed scope;
  // otherwise the message counts as a patch. A BREAKING CHANGE footer needs its colon, and it is
  // major even when the scope names another component than the prefix, unlike a feat with a
  // foreign scope. The prefix / names no component, so there feat(web) is still minor.
  const std::vector<Case> cases = {
      {"feat: x", "rel-", BumpLevel::Minor},
      {"feat (ui): x", "rel-", BumpLevel::Patch},
      {"Feat: x", "rel-", BumpLevel::Patch},
      {"feat(ui: x", "rel-", BumpLevel::Patch},
      {"fix!!: x", "rel-", BumpLevel::Major},
      {"fix: x\n\nBREAKING CHANGE y", "rel-", BumpLevel::Patch},
      {"fix(web): x\n\nBREAKING CHANGE: y", "api/", BumpLevel::Major},
      {"feat(api): x", "api/", BumpLevel::Minor},
      {"feat(web): x", "api/", BumpLevel::Patch},
      {"feat(web): x", "/", BumpLevel::Minor},
      {"feat: x\r\nbody", "rel-", BumpLevel::Minor},
      {"no colon", "rel-", BumpLevel::Patch},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(message_bump(test.message, test.prefix), test.level) << test.message;
  }
}

TEST(TagShorthand, TagShapesAndPrecedence) {
  const TagShorthand rel{"rel-", ""};
  // A tag must be the prefix, three numbers and at most a non-empty pre-release part. The row with
  // 18446744073709551616 is one more than an unsigned 64-bit number can hold, and it is refused
  // rather than wrapped to 0.
  for (const std::string tag : {"rel-1.2.3.4", "rel-1.2", "rel-1.2.3-", "rel-1.2.3+7", "rel-a.2.3",
                                "rel-1..3", "rel-18446744073709551616.0.0", "other-1.2.3"}) {
    EXPECT_EQ(tag_version(tag, rel), std::nullopt) << tag;
  }
  // Equal versions: the one listed later is the base.
  const auto later = greatest_matching_tag("rel-1.2.3\nrel-01.2.3\n", rel);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->name, "rel-01.2.3");
  // The release beats its own pre-releases although rc.1 and alpha are listed after it, and 0.9.9
  // in last place does not win: list order only settles ties.
  const auto ordered = greatest_matching_tag(
      "rel-1.0.0-alpha.beta\nrel-1.0.0\nrel-1.0.0-rc.1\nrel-1.0.0-alpha\nrel-0.9.9\n", rel);
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->name, "rel-1.0.0");

  // The order follows semantic versioning: a longer pre-release is above the shorter one it
  // extends, a number is below a word, and numbers compare by value, so beta.2 is below beta.11.
  // The loop compares each entry with its left neighbour, hence the start at index 1.
  const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",  "1.0.0"};
  const TagShorthand bare{"", ""};
  for (std::size_t index = 1; index < ascending.size(); ++index) {
    const auto lower = tag_version(ascending[index - 1], bare);
    const auto higher = tag_version(ascending[index], bare);
    ASSERT_TRUE(lower && higher) << ascending[index];
    EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less) << ascending[index];
  }
}

TEST(TagShorthand, NextVersions) {
  struct Case {
    std::string base;
    BumpLevel level;
    std::string next;
  };
  // A pre-release base ignores the level and only counts up its last number: rc.009 becomes rc.10
  // without the zeros, and rc without a number gets .1. A pre-release number already at the 64-bit
  // maximum stays as it is. For a release, the numbers to the right of the raised one return to 0,
  // so 1.2.3 with a minor bump is 1.3.0.
  const std::vector<Case> cases = {
      {"3.0.0-rc.9", BumpLevel::Major, "3.0.0-rc.10"},
      {"3.0.0-rc.009", BumpLevel::Patch, "3.0.0-rc.10"},
      {"3.0.0-rc", BumpLevel::Patch, "3.0.0-rc.1"},
      {"3.0.0-7", BumpLevel::Patch, "3.0.0-8"},
      {"3.0.0-rc.18446744073709551615", BumpLevel::Patch, "3.0.0-rc.18446744073709551615"},
      {"1.2.3", BumpLevel::Patch, "1.2.4"},
      {"1.2.3", BumpLevel::Minor, "1.3.0"},
      {"1.2.3", BumpLevel::Major, "2.0.0"},
  };
  const TagShorthand bare{"", ""};
  for (const auto& test : cases) {
    const auto base = tag_version(test.base, bare);
    ASSERT_TRUE(base) << test.base;
    const auto next = base->next(test.level);
    ASSERT_TRUE(next) << test.base;
    EXPECT_EQ(next->format(), test.next);
  }
  // Unlike a pre-release number at its maximum, a full patch number is an error, because wrapping
  // or keeping it would name an older or the same release.
  const auto full = tag_version("1.2.18446744073709551615", bare);
  ASSERT_TRUE(full);
  const auto overflow = full->next(BumpLevel::Patch);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error().message(),
            "the patch number of version 1.2.18446744073709551615 is already the "
            "largest possible; choose the tag name yourself");
}

TEST(TagShorthand, MarkersAndRefusals) {
  EXPECT_EQ(parse_tag_shorthand("plain"), std::nullopt);
  // The last marker is the one that splits the input, so the earlier ~+ stays in the prefix as
  // plain text.
  const auto both = parse_tag_shorthand("a~+b~next");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->prefix, "a~+b");
  EXPECT_EQ(both->suffix, "");

  BranchRepository repo;
  // No tag matches the prefix, so the feat leads to 0.1.0 and the name a~+b0.1.0. Git forbids a
  // tilde in reference names, so the finished name is refused after resolution.
  const auto refused = resolve_after(repo, {{"feat: x", {}}}, "a~+b~next");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid tag name `a~+b0.1.0`");
  // The next version after the target's v1.8.2 was released on a maintenance
  // branch the target does not contain: the name is taken.
  BranchRepository maintained;
  // The input plain has no marker, so this call serves only to make the commit and its tag.
  ASSERT_TRUE(resolve_after(maintained, {{"release", {"v1.8.2"}}}, "plain"));
  maintained.git({"switch", "-q", "-c", "maint"});
  ASSERT_TRUE(resolve_after(maintained, {{"fix: backport", {"v1.8.3"}}}, "plain"));
  maintained.git({"switch", "-q", "-"});
  // From main only v1.8.2 is reachable, which makes v1.8.3 the next name. The check for a taken
  // name has to look at the tags of the whole repository, not only at those the target contains.
  const auto taken = resolve_after(maintained, {{"fix: on main", {}}}, "v~next");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "v1.8.3 already exists");

  // The target is resolved even though plain needs no version, so a bad revision is reported for
  // ordinary names too.
  const auto no_target =
      repo.call("resolve_tag_shorthand", {{"input", "plain"}, {"target", "absent"}});
  ASSERT_FALSE(no_target);
  EXPECT_EQ(no_target.error(), "Git failed: fatal: Needed a single revision");
}

// Commit messages are read byte for byte, and a tag read from Git never
// reaches `git log` as an option.
TEST(TagShorthand, CarriageReturnsAndOptionLikeTags) {
  BranchRepository crlf;
  const auto minor = resolve_after(crlf, {{"base", {"rel-1.2.3"}}, {"feat: x\r\n", {}}}, "rel-~next");
  ASSERT_TRUE(minor) << minor.error();
  EXPECT_EQ((*minor)["resolved"], "rel-1.3.0");

  BranchRepository dashed;
  const auto next = resolve_after(dashed, {{"base", {"-1.2.3"}}, {"fix: a", {}}}, "-~next");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ((*next)["resolved"], "-1.2.4");
}

}  // namespace
}  // namespace quorvanta::branch_actions
