/*
 * Checks reading commits through Git and filling in their line counts. collect_cli_raw_commits
 * walks from the given roots and returns a window of summaries, and populate_cli_commit_stats then
 * writes additions and deletions into that same vector, so a page must be collected first. Small
 * cases use a four-commit merge with counts worked out by hand, while a large generated history is
 * compared with one direct Git run.
 */
#include <gtest/gtest.h>

#include "history/branchy_history.hpp"
#include "history/cli_commits.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;

std::vector<std::string> ids(const std::vector<CommitSummary>& commits) {
  std::vector<std::string> result;
  for (const auto& commit : commits) result.push_back(commit.id);
  return result;
}

// main: base - m1 - merge(topic); topic: base - t1. A file named HEAD sits in
// the working tree.
struct MergedHistory {
  GitFixture repo;
  std::string base, m1, t1, merge;

  MergedHistory() {
    base = repo.commit("base", {{"a.txt", "1\n2\n3\n"}, {"HEAD", "not a revision\n"}});
    repo.git({"checkout", "-q", "-b", "topic"});
    t1 = repo.commit("topic work", {{"t.txt", "t\nt\n"}});
    repo.git({"checkout", "-q", "main"});
    m1 = repo.commit("main work\n\nwith a body", {{"a.txt", "1\nchanged\n3\nadded\n"}});
    repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
    merge = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
  }
};

TEST(CollectCliRawCommits, ReadsSlicesOfTheWalkFromTheRoots) {
  MergedHistory history;
  ReferenceLabelMap labels;
  labels[history.merge].push_back({.kind = ReferenceKind::Branch, .name = "main"});
  const std::vector<HistoryRoot> roots = {{"refs/heads/main", history.merge}};

  const auto all = collect_cli_raw_commits(history.repo.path(), roots, 0, 10, labels);
  ASSERT_TRUE(all.has_value()) << all.error().message();
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ(all->front().id, history.merge);
  // Parent order matters: the branch merged into comes first, the merged one second.
  EXPECT_EQ(all->front().parents, (std::vector<std::string>{history.m1, history.t1}));
  EXPECT_EQ(all->front().references, labels[history.merge]);
  EXPECT_EQ(all->back().id, history.base);
  EXPECT_EQ(all->front().author_name, "Quorvanta Test");
  EXPECT_EQ(all->front().authored_at, 1704110400);  // the fixture's fixed date

  // A working-tree file named HEAD does not make the revision ambiguous.
  const auto from_head = collect_cli_raw_commits(history.repo.path(), {{"HEAD", history.merge}}, 0, 10, labels);
  ASSERT_TRUE(from_head.has_value()) << from_head.error().message();
  EXPECT_EQ(ids(*from_head), ids(*all));

  // Skips one row and takes two, leaving out the merge at the front and base at the back.
  const auto slice = collect_cli_raw_commits(history.repo.path(), roots, 1, 2, labels);
  ASSERT_TRUE(slice.has_value()) << slice.error().message();
  EXPECT_EQ(ids(*slice), (std::vector<std::string>{(*all)[1].id, (*all)[2].id}));
  // Either sibling may come first in the walk, so m1 is picked by id rather than by position.
  const auto& m1 = (*all)[1].id == history.m1 ? (*all)[1] : (*all)[2];
  EXPECT_EQ(m1.subject, "main work");
  // The body is the whole message, subject line included, without the final line feed.
  EXPECT_EQ(m1.body, "main work\n\nwith a body");
}

TEST(CollectCliRawCommits, RefusesOptionLikeRootsAndReportsGitErrors) {
  MergedHistory history;
  const auto refused =
      collect_cli_raw_commits(history.repo.path(), {{"--output=/tmp/x", ""}}, 0, 10, {});
  // Git would read a root with a leading dash as an option, here one naming a file to write. The
  // message has no "Git failed:" prefix, unlike the next case, where Git itself reports the error.
  EXPECT_EQ(refused.error().message(), "revision `--output=/tmp/x` cannot begin with \"-\"");

  const auto missing = collect_cli_raw_commits(history.repo.path(), {{"refs/heads/nope", ""}}, 0, 10, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().message().starts_with("Git failed: fatal: bad revision 'refs/heads/nope'"))
      << missing.error().message();
}

TEST(PopulateCliCommitStats, CountsEachCommitAgainstItsFirstParent) {
  MergedHistory history;
  // The root's id is empty here, so the walk has to find its start from the ref name.
  auto commits = *collect_cli_raw_commits(history.repo.path(), {{"refs/heads/main", ""}}, 0, 10, {});
  ASSERT_TRUE(populate_cli_commit_stats(history.repo.path(), commits).has_value());
  // Keyed by id, so the expected counts do not depend on the walk order.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> counts;
  for (const auto& commit : commits) counts[commit.id] = {commit.additions, commit.deletions};
  EXPECT_EQ(counts[history.base], (std::pair<std::uint64_t, std::uint64_t>{4, 0}));
  EXPECT_EQ(counts[history.m1], (std::pair<std::uint64_t, std::uint64_t>{2, 1}));
  EXPECT_EQ(counts[history.t1], (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
  // The merge brings in the topic's file against main.
  EXPECT_EQ(counts[history.merge], (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
}

TEST(PopulateCliCommitStats, CountsInParallelRunsMatchOneRunOverThePage) {
  // For 150, main and develop reach 216 commits: 150 on main, 15 merges, 45 topic and 6 develop.
  // That fills a page of 200.
  testing::BranchyHistory history(150);
  auto commits = *collect_cli_raw_commits(
      history.repo.path(), {{"refs/heads/main", ""}, {"refs/heads/develop", ""}}, 0, 200, {});
  ASSERT_EQ(commits.size(), 200u);
  ASSERT_TRUE(populate_cli_commit_stats(history.repo.path(), commits).has_value());

  // The reference is a single run over every id, with merges counted against their first parent
  // and renames shown as a delete and an add.
  std::vector<std::string> arguments = {"show", "--no-walk", "--first-parent", "--numstat",
                                        "--format=%H", "--no-renames"};
  for (const auto& commit : commits) arguments.push_back(commit.id);
  const auto expected = parse_commit_stats(history.repo.git(arguments));
  std::size_t counted = 0;
  for (const auto& commit : commits) {
    const auto found = expected.find(commit.id);
    // A commit with no entry in Git's output is expected to have zero counts.
    const LineCounts counts = found != expected.end() ? found->second : LineCounts{};
    EXPECT_EQ((LineCounts{commit.additions, commit.deletions}), counts) << commit.id;
    counted += counts.added + counts.deleted > 0 ? 1 : 0;
  }
  // Without this, the comparison would also pass if both sides were zero throughout.
  EXPECT_GT(counted, 150u);
  EXPECT_EQ(stats_chunk_count(1), 1u);
  EXPECT_LE(stats_chunk_count(200), kMaxStatsChunks);
}

}  // namespace
}  // namespace quorvanta::history
