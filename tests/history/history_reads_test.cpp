/*
 * Checks which source answers a history read, the library reader or the Git command line, and what
 * the diagnostics say about that choice. FakeReader stands in for the library with results a test
 * can set, while ThreeCommits builds a real repository and reads its commits through the command
 * line as the reference. The tests wrap the fake in HistoryReads, call the collecting or counting
 * function, and compare the outcome with the reference. A test that inspects log lines holds its
 * capture from before the calls that write them.
 */
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "history/cli_commits.hpp"
#include "history/history_reads.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/git_fixture.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;
using testing::GitFixture;

// A library reader with canned answers.
class FakeReader final : public library::Reader {
 public:
  // Both answers start as failures, so a fake that is left alone drives the fallback path. The
  // word "no" comes back as reason="no" in the logged line.
  std::expected<Slice, RepositoryError> slice = std::unexpected(RepositoryError::git_failed("no"));
  std::expected<std::vector<std::optional<LineCounts>>, RepositoryError> stats =
      std::unexpected(RepositoryError::git_failed("no"));

  std::expected<Slice, RepositoryError> read_slice(const std::vector<HistoryRoot>&, std::uint64_t,
                                                   std::uint64_t, const ReferenceLabelMap&) override {
    return slice;
  }
  // The spans and paths are ignored and nothing fits the answer to the number of commits asked
  // for, so a test can return too few entries.
  std::expected<std::vector<std::optional<LineCounts>>, RepositoryError> commit_stats(
      std::span<const CommitSummary>, const CountedPath&) override {
    return stats;
  }
};

// Diagnostics on, written under the fixture's temporary directory (once per
// process: CTest runs each test in a process of its own).
// Diagnostics on for the test; its lines are read from the capture.
testing::DiagnosticsCapture enable_diagnostics(const GitFixture& repo) {
  return testing::DiagnosticsCapture(repo.root() / "config");
}

// The message of a log line whose time stamp is dropped.
bool line_is(const std::string& line, std::string_view key, std::string_view message_pattern) {
  // FullMatch anchors both ends, so a pattern without a reason field rejects a line that carries
  // one. Key and message are spliced in as regular expressions, so special characters in them need
  // escaping.
  return RE2::FullMatch(line, "\\S+ " + std::string(key) + " " + std::string(message_pattern));
}

// Four commits with a real merge at the tip, of which three are read from offset 0. Tests copy the
// commits before counting, so this list stays as it was read.
struct ThreeCommits {
  GitFixture repo;
  std::vector<CommitSummary> commits;
  ThreeCommits() {
    repo.commit("one", {{"a.txt", "1\n"}});
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit("side", {{"s.txt", "s\ns\ns\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.commit("two", {{"a.txt", "1\n2\n"}});
    // The two branches changed different files, so this merge cannot stop on a conflict.
    repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
    auto collected = collect_cli_raw_commits(repo.path(), {{"HEAD", ""}}, 0, 3, {});
    // A constructor cannot use the fatal assertions, so a failed read is recorded and the list
    // stays empty. Tests using this fixture therefore check for three commits before they index
    // into it.
    if (!collected) {
      ADD_FAILURE() << "the fixture's history could not be read: " << collected.error().message();
      return;
    }
    commits = std::move(*collected);
  }
};

TEST(HistoryReadsOpen, RecordsTheChoiceOnlyWhenTheLibraryIsAllowed) {
  GitFixture repo;
  const auto diagnostics = enable_diagnostics(repo);
  const library::ReaderOpener refusing = [](const std::filesystem::path&) {
    return std::expected<std::unique_ptr<library::Reader>, RepositoryError>(
        std::unexpected(RepositoryError::git_failed("cannot open")));
  };
  const library::ReaderOpener opening = [](const std::filesystem::path&) {
    return std::expected<std::unique_ptr<library::Reader>, RepositoryError>(
        std::make_unique<FakeReader>());
  };

  // The opener would succeed here, so the null result comes from the flag alone. This call also
  // logs nothing: three opens leave two lines, and the first of them belongs to the refusing
  // opener.
  EXPECT_EQ(HistoryReads::open(repo.path(), false, opening).library(), nullptr);
  EXPECT_EQ(HistoryReads::open(repo.path(), true, refusing).library(), nullptr);
  EXPECT_NE(HistoryReads::open(repo.path(), true, opening).library(), nullptr);

  const auto lines = diagnostics.lines("history_read_backend");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(line_is(lines[0], "history_read_backend", "backend=cli_fallback elapsed_ms=\\d+ reason=\"cannot open\"")) << lines[0];
  EXPECT_TRUE(line_is(lines[1], "history_read_backend", "backend=libgit2_candidate elapsed_ms=\\d+")) << lines[1];
}

TEST(CollectRawCommits, FallsBackToTheCommandLineWhenTheLibraryFails) {
  ThreeCommits history;
  ASSERT_EQ(history.commits.size(), 3u);
  const auto diagnostics = enable_diagnostics(history.repo);
  auto reader = std::make_unique<FakeReader>();
  // HistoryReads takes ownership of the reader, so this plain pointer is the way to change the
  // fake's answer between the two reads. It is valid only while reads lives.
  auto* fake = reader.get();
  const HistoryReads reads(std::move(reader));

  const auto from_cli = collect_raw_commits(history.repo.path(), {{"HEAD", ""}}, 0, 3, {}, reads);
  ASSERT_TRUE(from_cli.has_value());
  EXPECT_EQ(*from_cli, history.commits);

  // One commit where the command line gave three: a size of 1 shows the library's slice was used.
  // The slice's second field reappears in the log as order_backend.
  fake->slice = library::Reader::Slice{{history.commits[0]}, "libgit2_revwalk"};
  const auto from_library = collect_raw_commits(history.repo.path(), {{"HEAD", ""}}, 0, 3, {}, reads);
  ASSERT_TRUE(from_library.has_value());
  EXPECT_EQ(from_library->size(), 1u);

  const auto lines = diagnostics.lines("history_records_read_backend");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(line_is(lines[0], "history_records_read_backend",
                      "backend=cli_fallback order_backend=cli_log elapsed_ms=\\d+ reason=\"no\"")) << lines[0];
  EXPECT_TRUE(line_is(lines[1], "history_records_read_backend",
                      "backend=libgit2 order_backend=libgit2_revwalk elapsed_ms=\\d+")) << lines[1];
}

TEST(PopulateCommitStats, CountsWhatTheLibraryLeftOutWithTheCommandLine) {
  ThreeCommits history;
  ASSERT_EQ(history.commits.size(), 3u);
  const auto diagnostics = enable_diagnostics(history.repo);
  auto expected = history.commits;
  ASSERT_TRUE(populate_cli_commit_stats(history.repo.path(), expected).has_value());
  ASSERT_EQ(expected[0].parents.size(), 2u);  // the merge comes first
  // A merge count of zero could not be told apart from a merge that was never counted, so the
  // fixture must give it additions.
  ASSERT_NE(expected[0].additions, 0u);

  auto reader = std::make_unique<FakeReader>();
  // Library counts that differ from Git's show which source each commit took.
  reader->stats = std::vector<std::optional<LineCounts>>{std::nullopt, LineCounts{100, 1}, LineCounts{200, 2}};
  const HistoryReads reads(std::move(reader));
  auto commits = history.commits;
  ASSERT_TRUE(populate_commit_stats(history.repo.path(), commits, reads).has_value());
  // The fake has no value for the merge at index 0, so its numbers must equal Git's. The fixture's
  // files hold three lines at most, so 100 additions below can only be the fake's.
  EXPECT_EQ(commits[0].additions, expected[0].additions);
  EXPECT_EQ(commits[0].deletions, expected[0].deletions);
  EXPECT_EQ(commits[1].additions, 100u);
  EXPECT_EQ(commits[2].deletions, 2u);

  const auto lines = diagnostics.lines("history_stats_read_backend");
  // One call writes one line even though two sources shared the counting.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(line_is(lines[0], "history_stats_read_backend",
                      "backend=libgit2; scope=non_merge_totals merge_stats_backend=cli elapsed_ms=\\d+"))
      << lines[0];
}

TEST(PopulateCommitStats, UsesTheCommandLineForAllWhenTheLibraryAnswerIsUnusable) {
  ThreeCommits history;
  ASSERT_EQ(history.commits.size(), 3u);
  auto expected = history.commits;
  ASSERT_TRUE(populate_cli_commit_stats(history.repo.path(), expected).has_value());

  for (const bool fails : {true, false}) {
    auto reader = std::make_unique<FakeReader>();
    // The first round keeps the default error; the second gives one entry for three commits, which
    // cannot be matched up by position.
    if (!fails) reader->stats = std::vector<std::optional<LineCounts>>{LineCounts{9, 9}};  // one of three
    const HistoryReads reads(std::move(reader));
    auto commits = history.commits;
    ASSERT_TRUE(populate_commit_stats(history.repo.path(), commits, reads).has_value());
    // The whole list is compared, so a 9 taken over for the first commit alone would fail the
    // test.
    EXPECT_EQ(commits, expected) << (fails ? "failing reader" : "short answer");
  }
}

}  // namespace
}  // namespace quorvanta::history
