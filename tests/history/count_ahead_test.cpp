// A first page's rows counted ahead: every count is Git's own, and a
// repository whose HEAD commit is counted already runs no Git at all.

#include <gtest/gtest.h>

#include "history/cli_commits.hpp"
#include "history/count_ahead.hpp"
#include "history/count_attributes.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::history {
namespace {

namespace fs = std::filesystem;

// Counts ahead once and compares every kept count with a separate collect and populate pass, then
// counts the same HEAD again to show that the kept counts are enough.
TEST(CountAhead, KeepsGitsCountsOfTheNewestCommitsOfEveryBranchOnce) {
  testing::GitFixture repo;
  repo.commit("attributes", {{".gitattributes", "*.bin -diff\n"}});
  // `-diff` makes Git treat data.bin as binary, so its two lines are not counted and this commit
  // adds 3.
  repo.commit("text", {{"notes.txt", "1\n2\n3\n"}, {"data.bin", "x\ny\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"side.txt", "s\ns\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("more", {{"notes.txt", "1\n2\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const auto git_dir = repo.path() / ".git";
  // Kept counts are looked up by Git directory, attributes digest and commit id, so the same
  // digest must serve both storing and finding.
  const auto digest = count_attributes_digest({repo.path(), git_dir, git_dir, repo.path()});
  ASSERT_TRUE(digest.has_value());
  const auto head = repo.git({"rev-parse", "HEAD"});
  // The id is cut at rev-parse's line feed, and 50 is well above the five commits made here.
  const CountAhead ahead{repo.path(), git_dir, *digest, head.substr(0, head.find('\n')), 50};

  KeptLineCounts kept([] { return std::optional<fs::path>(); });
  count_ahead(ahead, kept);

  auto expected = collect_cli_raw_commits(repo.path(), {{"refs/heads/main", ""}}, 0, 50, {});
  ASSERT_TRUE(expected.has_value());
  ASSERT_TRUE(populate_cli_commit_stats(repo.path(), *expected).has_value());
  for (const auto& commit : *expected) {
    const auto counts = kept.find(git_dir, *digest, commit.id);
    ASSERT_TRUE(counts.has_value()) << commit.subject;
    EXPECT_EQ(*counts, (LineCounts{commit.additions, commit.deletions})) << commit.subject;
  }

  fs::create_directories(repo.root() / "bin");
  // The run counter goes in only after the first pass and the reference counts, so it sees the
  // second pass alone.
  const testing::CountedGit git(repo.root() / "bin");
  discovery_cache::advance();
  count_ahead(ahead, kept);
  EXPECT_EQ(git.runs(), 0u);
}

}  // namespace
}  // namespace quorvanta::history
