/*
 * Checks when open_repository may answer from a kept summary and when it has to read through Git
 * again. The central path builds a scratch repository, puts a counting Git in place, lets the
 * files settle, opens once to keep a summary, then opens again and compares run counts. Answers
 * are compared as JSON text, with open_repository_once supplying the freshly read one. Settling
 * has to precede the first opening, because a summary read straight after a change is not kept.
 */
#include <gtest/gtest.h>

#include <functional>

#include "repository/inspection.hpp"
#include "repository/repository_app.hpp"
#include "support/counted_git.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

// A summary as the interface receives it.
std::string answer_text(const std::expected<RepositorySummary, RepositoryError>& summary) {
  if (!summary) return "error: " + summary.error().message();
  auto written = write_json(*summary);
  return written ? written->dump() : "unwritable: " + written.error();
}

using testing::CountedGit;
using testing::settle;

struct RefreshCase {
  std::string name;
  std::function<void(GitFixture&)> prepare;  // before the summary is kept
  std::function<void(GitFixture&)> change;   // what must make the next open read afresh
  bool summary_changes;                     // whether the answer itself differs
};

// The tag is made in the bare clone after the local fetch, so the repository does not know
// "published" until the case fetches with --tags; in the other order that fetch would bring
// nothing new.
void with_origin(GitFixture& repo) {
  const auto origin = (repo.root() / "origin.git").string();
  repo.git({"clone", "-q", "--bare", repo.path().string(), origin});
  repo.git({"remote", "add", "origin", origin});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"-C", origin, "tag", "published", "main"});
}

// Leaves a stash that clashes with main: a.txt goes from "base" to "stashed" in the stash and to
// "main" in the commit. Applying the stash then cannot merge the line and leaves a.txt unmerged in
// the index.
void with_stashed_conflict(GitFixture& repo) {
  testing::write_file(repo.path() / "a.txt", "stashed\n");
  repo.git({"stash", "-q"});
  repo.commit("main", {{"a.txt", "main\n"}});
}

// BranchMove needs the second commit so that HEAD~1 exists. Checkout's topic points at the same
// commit as main, so only the checked-out branch differs there. In IndexChange the conflict makes
// Git exit with failure, which the fixture throws on, hence the expected exception.
const std::vector<RefreshCase>& refresh_cases() {
  static const std::vector<RefreshCase> cases = {
      {"Commit", {}, [](GitFixture& repo) { repo.commit("next", {{"b.txt", "b\n"}}); }, true},
      {"BranchMove",
       [](GitFixture& repo) { repo.commit("second", {{"a.txt", "2\n"}}); },
       [](GitFixture& repo) { repo.git({"update-ref", "refs/heads/main", "HEAD~1"}); }, true},
      {"Checkout", [](GitFixture& repo) { repo.git({"branch", "topic"}); },
       [](GitFixture& repo) { repo.git({"checkout", "-q", "topic"}); }, true},
      {"Fetch", with_origin,
       [](GitFixture& repo) { repo.git({"fetch", "-q", "--tags", "origin"}); }, true},
      {"IndexChange", with_stashed_conflict,
       [](GitFixture& repo) { EXPECT_ANY_THROW(repo.git({"stash", "apply", "-q"})); }, true},
      {"IndexChangeWithSameAnswer", {},
       [](GitFixture& repo) {
         // Staging a file rewrites the index without adding a conflict, so the kept summary is out
         // of date although the new one reads the same.
         testing::write_file(repo.path() / "new.txt", "new\n");
         repo.git({"add", "new.txt"});
       },
       false},
      {"ConfigChange", {},
       [](GitFixture& repo) { repo.git({"remote", "add", "upstream", "https://example.com/u"}); },
       true},
      {"GlobalConfigChange", {},
       [](GitFixture& repo) {
         repo.git({"config", "--global", "remote.mirror.url", "https://example.com/m"});
       },
       true},
      {"NewWorktree", {},
       [](GitFixture& repo) {
         repo.git({"worktree", "add", "-q", "-b", "side", (repo.root() / "side").string()});
       },
       true},
      {"PackedRefs", [](GitFixture& repo) { repo.git({"tag", "v1"}); },
       [](GitFixture& repo) {
         // Packing moves v1 from its loose file into packed-refs, so the deletion has to rewrite
         // that file for the tag to vanish.
         repo.git({"pack-refs", "--all"});
         repo.git({"tag", "-d", "v1"});
       },
       true},
  };
  return cases;
}

void PrintTo(const RefreshCase& c, std::ostream* out) { *out << c.name; }

class SummaryCacheRefresh : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(SummaryCacheRefresh, ReusesAnUnchangedStateAndReadsAfreshAfterTheChange) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  if (GetParam().prepare) GetParam().prepare(repo);
  CountedGit git(repo.root() / "bin");
  settle(repo.root().path());

  const auto before = open_repository(repo.path());
  ASSERT_TRUE(before) << before.error().message();
  const auto runs_when_kept = git.runs();
  // Zero runs here would mean that the counter sees nothing, and the equality below would then
  // prove nothing.
  EXPECT_GT(runs_when_kept, 0u);
  EXPECT_EQ(answer_text(open_repository(repo.path())), answer_text(before));
  EXPECT_EQ(git.runs(), runs_when_kept) << "an unchanged repository is opened without Git";

  GetParam().change(repo);
  const auto after = open_repository(repo.path());
  EXPECT_GT(git.runs(), runs_when_kept) << "the change is read afresh";
  EXPECT_EQ(answer_text(after), answer_text(open_repository_once(repo.path())));
  EXPECT_EQ(answer_text(after) != answer_text(before), GetParam().summary_changes);
}

INSTANTIATE_TEST_SUITE_P(Changes, SummaryCacheRefresh, ::testing::ValuesIn(refresh_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SummaryCache, SeesACommitMadeThroughTheProgram) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  repo.git({"config", "user.name", "Program User"});
  repo.git({"config", "user.email", "program@example.com"});
  testing::RepositoryApp app;
  settle(repo.root().path());
  const auto before = open_repository(repo.path());
  ASSERT_TRUE(before);

  testing::write_file(repo.path() / "a.txt", "changed\n");
  ASSERT_TRUE(app.call("stage_all_working_tree_changes", {{"path", repo.path().string()}}));
  const auto committed = app.call("commit_working_tree", {{"path", repo.path().string()},
                                                          {"title", "through the program"},
                                                          {"description", ""},
                                                          {"amend", false},
                                                          {"sign", false},
                                                          {"skipHooks", true}});
  ASSERT_TRUE(committed) << committed.error();
  const auto after = open_repository(repo.path());
  ASSERT_TRUE(after);
  // A new commit id shows that the earlier summary was not served again; std::get throws if either
  // head is not a BranchHead.
  EXPECT_NE(std::get<BranchHead>(after->head).commit, std::get<BranchHead>(before->head).commit);
  EXPECT_EQ(answer_text(after), answer_text(open_repository_once(repo.path())));
}

// The commands after an opening read the unmerged paths themselves; the
// opening's summary, which read them from the index, serves them without Git.
// The other way round it does not: a summary that left them to its caller
// knows no conflict.
TEST(SummaryCache, ASummaryWithTheIndexsConflictsServesACallerThatReadsThemItself) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  CountedGit git(repo.root() / "bin");
  settle(repo.root().path());
  const auto opened = open_repository(repo.path(), UnmergedCheck::ReadIndex);
  ASSERT_TRUE(opened) << opened.error().message();
  const auto runs = git.runs();
  EXPECT_EQ(answer_text(open_repository(repo.path(), UnmergedCheck::LeftToCaller)), answer_text(opened));
  EXPECT_EQ(git.runs(), runs);

  GitFixture other;
  other.commit("first", {{"a.txt", "base\n"}});
  settle(other.root().path());
  ASSERT_TRUE(open_repository(other.path(), UnmergedCheck::LeftToCaller));
  // Taken after the first opening, so the later increase belongs to the ReadIndex opening alone.
  const auto before_index_read = git.runs();
  ASSERT_TRUE(open_repository(other.path(), UnmergedCheck::ReadIndex));
  EXPECT_GT(git.runs(), before_index_read);
}

// No settle call separates the commit from the first opening, so that opening's summary is not
// kept and the second has to start Git once more.
TEST(SummaryCache, KeepsNothingReadRightAfterAChange) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  CountedGit git(repo.root() / "bin");
  ASSERT_TRUE(open_repository(repo.path()));
  const auto runs = git.runs();
  ASSERT_TRUE(open_repository(repo.path()));
  EXPECT_GT(git.runs(), runs);
}

// The rename takes away the path the summary was read from; the next opening has to report
// path_not_found rather than the kept answer.
TEST(SummaryCache, AMissingPathIsNoLongerAnsweredFromTheCache) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  const auto moved = repo.root() / "moved";
  settle(repo.root().path());
  ASSERT_TRUE(open_repository(repo.path()));
  fs::rename(repo.path(), moved);
  const auto reopened = open_repository(repo.path());
  ASSERT_FALSE(reopened);
  EXPECT_EQ(reopened.error(), RepositoryError::path_not_found(repo.path()));
}

TEST(SummaryCache, AFreshReadStillWaitsOutABusyIndexLock) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "base\n"}});
  testing::ScopedEnvironment environment;
  const auto bin = repo.root() / "bin";
  // The failures file counts refused runs, one "x" line each: with 0 or 1 lines the script exits
  // 128, with 2 it passes the call on to real Git. Version queries are let through uncounted, so
  // they use up neither failure.
  const auto failures = bin / "failures";
  // The first two runs of the inspection find the index lock held.
  testing::write_script(
      bin / "git",
      "if [ \"$1\" != --version ] && [ \"$(wc -l < '" + failures.string() + "' 2>/dev/null || echo 0)\" -lt 2 ]; then\n"
      "  echo x >> '" + failures.string() + "'\n"
      "  echo \"fatal: Unable to create '$PWD/.git/index.lock': File exists.\" >&2\n"
      "  exit 128\n"
      "fi\n"
      "exec git \"$@\"\n");
  // The script's last line looks git up on PATH, so the script is named by this variable instead;
  // with bin first on PATH it would call itself.
  environment.set("QUORVANTA_GIT", (bin / "git").string());
  const auto opened = open_repository(repo.path());
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(testing::read_file(failures), "x\nx\n");
}

}  // namespace
}  // namespace quorvanta::repository
