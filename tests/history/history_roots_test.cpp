/*
 * Checks how references become the starting points of a history read: their short names, their
 * priorities, the choice a query makes among them and the commits they resolve to. The helpers
 * follow the order the code needs: references are matched against the query first, then
 * history_roots chooses and orders roots from those matches, the pinned names and the commit at
 * HEAD. The author branch test needs no repository and works on a small hand-made commit graph.
 */
#include <gtest/gtest.h>

#include "history/history_roots.hpp"
#include "references/query_references.hpp"
#include "repository/inspection.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;

TEST(HistoryRoots, ShortNamesAndPriorities) {
  EXPECT_EQ(branch_name("refs/heads/feature/x"), "feature/x");
  EXPECT_EQ(branch_name("refs/heads/"), "");
  EXPECT_EQ(branch_name("refs/remotes/origin/main"), "main");
  // With no slash after the remote's name there is no branch part to cut out, so the full name
  // comes back unchanged, as it does for a tag.
  EXPECT_EQ(branch_name("refs/remotes/origin"), "refs/remotes/origin");
  EXPECT_EQ(branch_name("refs/tags/v1"), "refs/tags/v1");
  // Lower numbers come first: HEAD has 0, the remote dev branch 1 and feature/x 2, which agrees
  // with dev standing before feature/x in the next test.
  EXPECT_EQ(history_root_priority("HEAD"), (std::pair<std::uint8_t, std::string>{0, "HEAD"}));
  EXPECT_EQ(history_root_priority("refs/remotes/origin/dev").first, 1);
  EXPECT_EQ(history_root_priority("refs/heads/feature/x").first, 2);
}

// Throws when the repository cannot be opened, because a helper that returns a value cannot use
// the fatal assertions; GoogleTest reports the exception as a failure.
std::optional<std::string> head_of(const GitFixture& repo) {
  const auto opened = repository::open_repository(repo.path());
  if (!opened) throw std::runtime_error(opened.error().message());
  return head_commit(opened->head);
}

// Runs the query as far as the chosen roots and keeps only their names, in order; targets are
// checked separately for annotated tags. HEAD is read afresh on each call, so a test may move it
// in between.
std::vector<std::string> root_names(const GitFixture& repo, const std::string& query,
                                    const std::vector<std::string>& pinned = {}) {
  const auto matched = references::query_repository_references_for_repository(repo.path(), query);
  if (!matched) throw std::runtime_error(matched.error().message());
  const auto roots = history_roots(repo.path(), query, matched->references, pinned, head_of(repo));
  if (!roots) throw std::runtime_error(roots.error().message());
  std::vector<std::string> names;
  for (const auto& root : *roots) names.push_back(root.full_name);
  return names;
}

TEST(HistoryRoots, ChoiceAndOrderOfRoots) {
  GitFixture repo;
  const auto first = repo.commit("first", {{"a.txt", "1\n"}});
  repo.commit("second", {{"a.txt", "2\n"}});
  // This branch, the tag and the remote references below all lead to the second commit, as main
  // does. Roots that share a commit are still listed separately.
  repo.git({"branch", "feature/x"});
  repo.git({"tag", "-a", "-m", "r", "release-2"});
  // Writing the references directly gives the repository remote branches without any remote to
  // fetch from.
  repo.git({"update-ref", "refs/remotes/origin/dev", "HEAD"});
  repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});

  // Empty query: no tags, the remote copy of main hidden, no HEAD root while
  // HEAD is on a branch.
  EXPECT_EQ(root_names(repo, ""), (std::vector<std::string>{"refs/remotes/origin/dev", "refs/heads/main",
                                                            "refs/heads/feature/x"}));
  // A query of blanks counts as empty.
  EXPECT_EQ(root_names(repo, "   "), root_names(repo, ""));
  // Pinned, the remote copy of main shows its commits beside main.
  EXPECT_EQ(root_names(repo, "", {"origin/main"}),
            (std::vector<std::string>{"refs/remotes/origin/dev", "refs/heads/main",
                                      "refs/remotes/origin/main", "refs/heads/feature/x"}));
  // A plain term makes matched tags roots; a remote selector shows remote copies.
  EXPECT_EQ(root_names(repo, "/./"), (std::vector<std::string>{"refs/remotes/origin/dev",
                                                               "refs/heads/main",
                                                               "refs/heads/feature/x",
                                                               "refs/tags/release-2"}));
  EXPECT_EQ(root_names(repo, "main remote:main"),
            (std::vector<std::string>{"refs/heads/main", "refs/remotes/origin/main"}));
  // The branch selector alone does not bring in the remote copy, unlike the remote selector above.
  EXPECT_EQ(root_names(repo, "branch:main"), (std::vector<std::string>{"refs/heads/main"}));

  // Pinned local branches widen only focus mode.
  EXPECT_EQ(root_names(repo, "branch:dev", {"main"}),
            (std::vector<std::string>{"refs/remotes/origin/dev"}));
  EXPECT_EQ(root_names(repo, "~dev", {"main"}),
            (std::vector<std::string>{"refs/remotes/origin/dev", "refs/heads/main"}));

  // Detaching leaves HEAD on no branch, so it becomes a root of its own, and priority 0 puts it at
  // the front.
  repo.git({"checkout", "-q", "--detach", first});
  repo.git({"branch", "-q", "-f", "feature/x", "main"});
  EXPECT_EQ(root_names(repo, "").front(), "HEAD");
}

TEST(HistoryRoots, AnnotatedTagsStartAtTheirCommit) {
  GitFixture repo;
  const auto tip = repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"tag", "-a", "-m", "r", "v1"});
  const auto matched = references::query_repository_references_for_repository(repo.path(), "tag:v1");
  ASSERT_TRUE(matched.has_value());
  const auto roots = history_roots(repo.path(), "tag:v1", matched->references, {}, head_of(repo));
  ASSERT_TRUE(roots.has_value());
  // An annotated tag is an object with its own id, so the reference does not name the commit
  // directly. The root must carry the commit's id, or the history would start from the tag object.
  EXPECT_EQ(*roots, (std::vector<HistoryRoot>{{"refs/tags/v1", tip}}));
}

TEST(HistoryRoots, AuthorBranchTargetsFollowBranchesOffTheTrunk) {
  using references::RepositoryReference;
  // main: m2 - m1 (by alice); topic: t1 (by bob) on m1; other: o1 (by carol) on m1.
  std::unordered_map<std::string, AuthorLineCommit> commits = {
      {"m2", {{"m1"}, false}}, {"m1", {{}, true}}, {"t1", {{"m1"}, true}}, {"o1", {{"m1"}, false}}};
  // Fills in just the full name, display name and target; the other fields keep their defaults.
  const auto reference = [](std::string name, std::string target) {
    RepositoryReference ref;
    ref.full_name = "refs/heads/" + name;
    ref.display_name = name;
    ref.target = std::move(target);
    return ref;
  };
  const std::vector<RepositoryReference> all = {reference("main", "m2"), reference("other", "o1"),
                                                reference("topic", "t1")};
  // Only topic qualifies. The matched m1 lies on main's line, so it counts neither for main while
  // topic qualifies nor for other, whose own commit o1 is unmatched.
  EXPECT_EQ(author_branch_targets(commits, all), (std::unordered_set<std::string>{"t1"}));
  // Without a branch off the trunk, the trunk qualifies through its first-parent line.
  commits["t1"].matched = false;
  // The tip m2 is itself unmatched, but its first parent m1 matches, so main's target is returned.
  // The branch other also reaches m1 and is still left out.
  EXPECT_EQ(author_branch_targets(commits, all), (std::unordered_set<std::string>{"m2"}));
}

}  // namespace
}  // namespace quorvanta::history
