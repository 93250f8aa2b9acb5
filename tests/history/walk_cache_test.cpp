/*
 * Checks that one streamed Git walk gives the same commit records and errors as separate slice
 * reads, and that a small cache of such walks hands one out only where it can still continue. The
 * fixture builds a linear history and starts streams from its main branch. The cache tests read
 * from a stream, release its early records and move it into the cache; a successful take moves
 * ownership back out and shrinks the cache.
 */
#include <gtest/gtest.h>

#include <thread>

#include "history/branchy_history.hpp"
#include "history/cli_commits.hpp"
#include "history/walk_cache.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;

struct HistoryWalks : ::testing::Test {
  GitFixture repo;
  std::vector<HistoryRoot> roots;
  void SetUp() override {
    testing::write_linear_history(repo, 30);
    roots = {{"refs/heads/main", repo.git({"rev-parse", "main"}).substr(0, 40)}};
  }
  std::unique_ptr<CommitStream> walk(std::uint64_t start = 0) const {
    auto stream = CommitStream::start(repo.path(), roots, start);
    if (!stream) throw std::runtime_error(stream.error().message());
    return std::move(*stream);
  }
};

TEST_F(HistoryWalks, StreamReadsEqualSliceReadsAndFailuresAlike) {
  auto stream = walk(4);
  // The stream starts at row 4, like the first pair. {7, 2} rereads rows already covered by {7,
  // 10}, which works because nothing has been released yet, and {17, 100} asks for more rows than
  // the history was written with.
  for (const auto& [offset, count] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {4, 3}, {7, 10}, {7, 2}, {17, 100}, {30, 5}}) {
    SCOPED_TRACE(offset);
    const auto streamed = stream->read(offset, count, {});
    const auto sliced = collect_cli_raw_commits(repo.path(), roots, offset, count, {});
    ASSERT_TRUE(streamed.has_value()) << streamed.error().message();
    EXPECT_EQ(*streamed, *sliced);
  }
  // Records before the kept ones are gone.
  stream->release_before(20);
  // Row 20 is now the earliest one kept, so 19 is the nearest row that must be refused.
  EXPECT_FALSE(stream->serves(19));
  EXPECT_FALSE(stream->read(19, 1, {}).has_value());

  const std::vector<HistoryRoot> missing = {{"refs/heads/gone", "0"}};
  auto broken = CommitStream::start(repo.path(), missing, 0);
  // Starting a walk succeeds even for a root that does not exist; the failure only shows at the
  // first read.
  ASSERT_TRUE(broken.has_value());
  const auto failed = (*broken)->read(0, 5, {});
  const auto failed_slice = collect_cli_raw_commits(repo.path(), missing, 0, 5, {});
  ASSERT_FALSE(failed.has_value());
  ASSERT_FALSE(failed_slice.has_value());
  EXPECT_EQ(failed.error(), failed_slice.error());
  EXPECT_EQ((*broken)->read(0, 5, {}).error(), failed.error());  // and it stays failed
}

TEST_F(HistoryWalks, CacheKeepsFewWalksAndDropsThoseOfChangedRoots) {
  WalkCache walks(2);
  const auto key = [&](std::string query, std::vector<HistoryRoot> key_roots) {
    return WalkKey{repo.path().string(), std::move(query), std::move(key_roots)};
  };
  const auto read_to = [](CommitStream& stream, std::uint64_t offset) {
    ASSERT_TRUE(stream.read(0, offset, {}).has_value());
    stream.release_before(offset);
  };
  auto first = walk();
  read_to(*first, 10);
  walks.keep(key("a", roots), std::move(first));
  walks.keep(key("b", roots), walk());
  walks.keep(key("c", roots), walk());
  EXPECT_EQ(walks.size(), 2u);  // the least recently used went
  EXPECT_EQ(walks.take(key("a", roots), 0), nullptr);

  // A walk is handed out only where it can continue.
  auto again = walk();
  read_to(*again, 10);
  walks.keep(key("a", roots), std::move(again));
  // Rows below 10 were released, so row 3 cannot be served. The refusal leaves the walk in the
  // cache, which is why the take at 10 still succeeds.
  EXPECT_EQ(walks.take(key("a", roots), 3), nullptr);
  EXPECT_EQ(walks.size(), 2u);
  auto taken = walks.take(key("a", roots), 10);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(walks.size(), 1u);

  // Other roots for the same listing: the kept walk is stale and dropped.
  walks.keep(key("a", roots), std::move(taken));
  EXPECT_EQ(walks.take(key("a", {{"refs/heads/main", "moved"}}), 10), nullptr);
  // Asking again with the original roots shows that the mismatch removed the walk and did not
  // merely withhold it.
  EXPECT_EQ(walks.take(key("a", roots), 10), nullptr);
  EXPECT_EQ(walks.size(), 1u);  // listing "c" stays
}

TEST_F(HistoryWalks, WalksLeftIdleExpire) {
  WalkCache walks(4, std::chrono::milliseconds(0));
  walks.keep({repo.path().string(), "", roots}, walk());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(walks.take({repo.path().string(), "", roots}, 0), nullptr);
  // The expired walk is gone from the cache, not just refused to the caller.
  EXPECT_EQ(walks.size(), 0u);
}

}  // namespace
}  // namespace quorvanta::history
