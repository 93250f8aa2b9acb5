#include "commit_details/blame_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "commit_details/blame.hpp"
#include "git_command/paused_repositories.hpp"
#include "support/git_fixture.hpp"
#include "support/git_script.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::commit_details::patch {
namespace {

using namespace std::chrono_literals;
using testing::GitFixture;

// The patch of "Second" against "First": lines 2 and 5 removed.
const char* const kPatch = "@@ -2,4 +2,4 @@\n-2\n+TWO\n 3\n 4\n-5\n+FIVE\n";

class BlameCache : public ::testing::Test {
 protected:
  void SetUp() override {
    first = repo.commit("First", {{"f.txt", "1\n2\n3\n4\n5\n6\n"}});
    second = repo.commit("Second", {{"f.txt", "1\nTWO\n3\n4\nFIVE\n6\n"}});
  }

  // Git's own blame, counting the runs.
  BlameRunner counted() {
    return [this](const std::filesystem::path& repository, std::string_view revision,
                  std::string_view path, std::uint64_t first_line, std::uint64_t last_line,
                  const std::unordered_set<std::uint64_t>& wanted) {
      ++runs;
      return run_removed_line_blame(repository, revision, path, first_line, last_line, wanted);
    };
  }

  // Lines 2 and 5 of "First", as Git blames them: the fixture's author and
  // date (2024-01-01T12:00:00Z).
  std::vector<LineBlame> removed_in_first() const {
    return {{2, 2, first, "Quorvanta Test", 1'704'110'400, "First"},
            {5, 5, first, "Quorvanta Test", 1'704'110'400, "First"}};
  }

  GitFixture repo;
  std::string first;
  std::string second;
  std::atomic<int> runs = 0;
};

TEST_F(BlameCache, AnswersAsGitAndBlamesEachLineOnce) {
  RemovedLineBlameCache cache(counted());
  const auto lines = parse_patch_lines(kPatch);
  const auto expected = removed_in_first();

  EXPECT_EQ(cache.blame(repo.path(), first, "f.txt", lines, 10s), expected);
  EXPECT_EQ(cache.blame(repo.path(), first, "f.txt", lines, 10s), expected);
  // A patch that removes only one of the remembered lines.
  const auto one =
      cache.blame(repo.path(), first, "f.txt", parse_patch_lines("@@ -5 +5 @@\n-5\n+FIVE\n"), 10s);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], expected[1]);
  EXPECT_EQ(runs, 1);

  // A line not asked for before runs one blame for that line alone.
  const auto more =
      cache.blame(repo.path(), first, "f.txt", parse_patch_lines("@@ -1,2 +1 @@\n-1\n-2\n"), 10s);
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[0].line, 1u);
  EXPECT_EQ(more[1], expected[0]);
  EXPECT_EQ(runs, 2);
}

TEST_F(BlameCache, AnotherOldSideOrPathIsBlamedAgain) {
  RemovedLineBlameCache cache(counted());
  const auto lines = parse_patch_lines("@@ -2 +2 @@\n-x\n+y\n");
  const auto in_first = cache.blame(repo.path(), first, "f.txt", lines, 10s);
  const auto in_second = cache.blame(repo.path(), second, "f.txt", lines, 10s);
  ASSERT_EQ(in_first.size(), 1u);
  ASSERT_EQ(in_second.size(), 1u);
  EXPECT_EQ(in_first[0].commit, first);
  EXPECT_EQ(in_second[0].commit, second);
  // A path missing from the old side has no records, and that is remembered too.
  EXPECT_TRUE(cache.blame(repo.path(), first, "none.txt", lines, 10s).empty());
  EXPECT_TRUE(cache.blame(repo.path(), first, "none.txt", lines, 10s).empty());
  EXPECT_EQ(runs, 3);
}

TEST_F(BlameCache, SlowBlameAnswersEmptyThenTellsWhenReady) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> start;
  auto started = start.get_future();
  RemovedLineBlameCache cache([&, released](const std::filesystem::path& repository,
                                            std::string_view revision, std::string_view path,
                                            std::uint64_t first_line, std::uint64_t last_line,
                                            const std::unordered_set<std::uint64_t>& wanted) {
    if (++runs == 1) start.set_value();
    released.wait();
    return run_removed_line_blame(repository, revision, path, first_line, last_line, wanted);
  });
  std::promise<BlameReady> ready;
  cache.set_ready_listener([&](const BlameReady& done) { ready.set_value(done); });
  const auto lines = parse_patch_lines(kPatch);

  EXPECT_TRUE(cache.blame(repo.path(), first, "f.txt", lines, 20ms).empty());
  // The blame runs on a thread of its own, which may start after the answer.
  ASSERT_EQ(started.wait_for(10s), std::future_status::ready) << "the blame never started";
  // Asking again while it runs starts no second blame and, since the first
  // caller already waited it out, answers at once however long it may wait.
  const auto asked_again = std::chrono::steady_clock::now();
  EXPECT_TRUE(cache.blame(repo.path(), first, "f.txt", lines, 60s).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - asked_again, 30s);
  EXPECT_EQ(runs, 1);

  release.set_value();
  auto heard = ready.get_future();
  ASSERT_EQ(heard.wait_for(10s), std::future_status::ready);
  const auto done = heard.get();
  EXPECT_EQ(done.repository, repo.path());
  EXPECT_EQ(done.revision, first);
  EXPECT_EQ(done.path, "f.txt");
  EXPECT_EQ(cache.blame(repo.path(), first, "f.txt", lines, 0ms), removed_in_first());
  EXPECT_EQ(runs, 1);
}

TEST_F(BlameCache, RunThatCouldNotBeMadeIsTriedAgain) {
  RemovedLineBlameCache cache([&](const std::filesystem::path& repository,
                                  std::string_view revision, std::string_view path,
                                  std::uint64_t first_line, std::uint64_t last_line,
                                  const std::unordered_set<std::uint64_t>& wanted)
                                  -> std::optional<std::vector<LineBlame>> {
    if (++runs == 1) return std::nullopt;
    return run_removed_line_blame(repository, revision, path, first_line, last_line, wanted);
  });
  const auto lines = parse_patch_lines(kPatch);
  EXPECT_TRUE(cache.blame(repo.path(), first, "f.txt", lines, 10s).empty());
  EXPECT_EQ(cache.blame(repo.path(), first, "f.txt", lines, 10s).size(), 2u);
  EXPECT_EQ(runs, 2);
}

// A blame stopped for making no progress, or ended by a signal, has no answer:
// its lines are not remembered as lines Git has no record of (which would
// leave them without a blame for good), and the next request blames them.
// A blame Git refuses is an answer: nothing to attribute.
TEST_F(BlameCache, AStoppedBlameIsNotRememberedAndIsTriedAgain) {
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "300");
  const auto lines = parse_patch_lines(kPatch);
  const std::unordered_set<std::uint64_t> wanted{2, 5};
  struct Case {
    const char* name;
    const char* on_blame;  // what the stand-in Git does for a blame
    std::optional<std::vector<LineBlame>> answer;
  };
  for (const auto& [name, on_blame, answer] : {
           Case{"hangs", "exec sleep 60", std::nullopt},
           Case{"is killed", "kill -9 $$", std::nullopt},
           Case{"refuses", "echo 'fatal: no such path' >&2; exit 128", std::vector<LineBlame>{}},
       }) {
    SCOPED_TRACE(name);
    RemovedLineBlameCache cache(counted());
    {
      testing::TempDirectory scripts;
      const testing::GitScript git(scripts.path(),
                                   std::string("case \" $* \" in *' blame '*) ") + on_blame + ";; esac\n"
                                   "exec git \"$@\"\n");
      EXPECT_EQ(run_removed_line_blame(repo.path(), first, "f.txt", 2, 5, wanted), answer);
      EXPECT_TRUE(cache.blame(repo.path(), first, "f.txt", lines, 60s).empty());
    }
    git_command::resume_repository(repo.path());
    const auto again = cache.blame(repo.path(), first, "f.txt", lines, 60s);
    EXPECT_EQ(again, answer ? std::vector<LineBlame>{} : removed_in_first());
    EXPECT_EQ(runs, answer ? 1 : 2);
    runs = 0;
  }
}

// The process's cache answers at once; on a busy machine the blame may
// arrive only on a later request.
std::vector<LineBlame> blame_of_head(const GitFixture& repo, const std::vector<PatchLine>& lines) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto found = load_line_blame(repo.path(), std::string("HEAD"), "f.txt", lines);
    if (!found.empty()) return found;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

TEST_F(BlameCache, FilePatchesFollowHeadAsItMoves) {
  const auto lines = parse_patch_lines("@@ -2 +2 @@\n-TWO\n+two\n");
  const auto before = blame_of_head(repo, lines);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].commit, second);
  const auto third = repo.commit("Third", {{"f.txt", "1\nTwo\n3\n4\nFIVE\n6\n"}});
  const auto after = blame_of_head(repo, lines);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].commit, third);
  EXPECT_TRUE(load_line_blame(repo.path(), std::nullopt, "f.txt", lines).empty());
  EXPECT_TRUE(load_line_blame(repo.path(), std::string("no-such-branch"), "f.txt", lines).empty());
  EXPECT_TRUE(load_line_blame(repo.path(), std::string("HEAD"), "f.txt",
                              parse_patch_lines("@@ -1 +1,2 @@\n 1\n+x\n"))
                  .empty());
}

}  // namespace
}  // namespace quorvanta::commit_details::patch
