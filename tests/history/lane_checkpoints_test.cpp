#include <gtest/gtest.h>

#include <sstream>

#include "history/anchored_history.hpp"
#include "history/branchy_history.hpp"
#include "history/history_listing.hpp"
#include "history/history_page.hpp"
#include "history/lane_checkpoints.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::history {
namespace {

using testing::BranchyHistory;

// A merge-heavy history of about 1,100 commits, shared by the tests below.
// It is made once; its home is the process's only while a test runs in it
// (InItsHome), not for the tests that come after.
struct SharedHistory {
  testing::SavedEnvironment before;
  BranchyHistory history{800};
  SharedHistory() { before.put_back(); }
};

const BranchyHistory& merge_heavy() {
  static const SharedHistory shared;
  return shared.history;
}

// The shared history's home for one test, as its own fixture would set it.
struct InItsHome {
  testing::ScopedEnvironment environment;
  InItsHome() {
    const auto home = merge_heavy().repo.root() / "home";
    environment.set("HOME", home.string())
        .set("XDG_CONFIG_HOME", (home / ".config").string())
        .set("XDG_CACHE_HOME", (home / ".cache").string());
  }
};

struct Jumps {
  std::vector<std::string> listing;  // every id of the query's listing, in order

  explicit Jumps(const std::string& query = "") {
    const auto& history = merge_heavy();
    std::optional<std::string> cursor;
    do {
      auto page = query_commit_history_with_pinned_branches(
          {history.repo.path(), query, cursor, 500, 0, {}}, nullptr);
      if (!page) throw std::runtime_error(page.error().message());
      for (const auto& commit : page->commits) listing.push_back(commit.id);
      cursor = page->next_cursor;
    } while (cursor);
  }

  // The page around `target` as JSON text, with the cursor that carries its lanes.
  static std::string page(const std::string& query, const std::string& target,
                          LaneCheckpoints* checkpoints, WalkOrders* orders = nullptr) {
    auto page = query_anchored_commit_history_with_pinned_branches(
        {merge_heavy().repo.path(), query, target, 60, 0, {}}, nullptr, checkpoints, orders);
    if (!page) return "error: " + page.error().message();
    return write_json(*page).value().dump();
  }
};

TEST(LaneCheckpoints, PagesFromCheckpointsEqualPagesLaidOutFromTheTop) {
  const InItsHome home;
  const Jumps jumps;
  ASSERT_GT(jumps.listing.size(), 1000u);
  // Checkpoints every 70 rows, so that every jump starts from one; the
  // unfiltered jumps also through a kept order, with checkpoints of their own.
  LaneCheckpoints checkpoints(1u << 20, 70);
  LaneCheckpoints order_checkpoints(1u << 20, 70);
  WalkOrders orders;
  const Jumps merges("msg:merge");
  ASSERT_GT(merges.listing.size(), 70u);
  struct Jump {
    const Jumps& jumps;
    std::string query;
    std::size_t row;
  };
  // Deep first, then shallower and deeper again, with and without a filter.
  const std::vector<Jump> order = {{jumps, "", 900},          {jumps, "", 150},
                                   {jumps, "", 1050},         {jumps, "", 600},
                                   {jumps, "", 905},          {merges, "msg:merge", 60},
                                   {merges, "msg:merge", 20}, {merges, "msg:merge", 75},
                                   {jumps, "", 1000}};
  for (const auto& [listing, query, row] : order) {
    SCOPED_TRACE(query + " row " + std::to_string(row));
    const auto target = listing.listing.at(row);
    const auto expected = Jumps::page(query, target, nullptr);
    EXPECT_FALSE(expected.starts_with("error:")) << expected;
    EXPECT_EQ(Jumps::page(query, target, &checkpoints), expected);
    // Again, now that the checkpoints above it are kept.
    EXPECT_EQ(Jumps::page(query, target, &checkpoints), expected);
    if (query.empty()) {
      EXPECT_EQ(Jumps::page(query, target, &order_checkpoints, &orders), expected);
      EXPECT_EQ(Jumps::page(query, target, &order_checkpoints, &orders), expected);
    }
  }
  EXPECT_GT(orders.bytes(), 0u);
  EXPECT_GT(checkpoints.bytes(), 0u);
}

// The checkpoint key of the unfiltered listing, as the command makes it.
LaneCheckpointKey key_of_listing() {
  auto opened = open_history(merge_heavy().repo.path());
  EXPECT_TRUE(opened.has_value());
  auto listing = history_listing(opened->summary, "", {});
  EXPECT_TRUE(listing.has_value());
  return lane_checkpoint_key(opened->summary.path.string(), "", listing->roots,
                             reference_labels(listing->references));
}

TEST(LaneCheckpoints, AJumpStartsFromTheNearestCheckpoint) {
  const InItsHome home;
  const Jumps jumps;
  LaneCheckpoints checkpoints(1u << 20, 100);
  const auto target = jumps.listing.at(700);  // the page starts at 680
  const auto expected = Jumps::page("", target, &checkpoints);
  const auto key = key_of_listing();
  const auto kept = checkpoints.nearest(key, 680);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->raw_offset, 600u);
  EXPECT_FALSE(checkpoints.nearest(key, 99).has_value());

  // A checkpoint at 620 that says no lane is open: the page laid out from it
  // differs, so the replay began there and not at the top or at 600.
  checkpoints.keep(key, LaneCheckpoint{620, 620, {}});
  EXPECT_NE(Jumps::page("", target, &checkpoints), expected);
}

TEST(LaneCheckpoints, KeptBytesStayWithinTheLimitOverManyDeepJumps) {
  const InItsHome home;
  // Every jump its own walk: a branch label of its own makes another key,
  // so the oldest walks' checkpoints must go. What the process as a whole
  // holds after many deep jumps is measured in bench/ (jump_memory.cpp).
  const BranchyHistory history(150);
  std::vector<std::string> main_line;
  std::istringstream lines(history.repo.git({"rev-list", "--first-parent", "main"}));
  for (std::string line; std::getline(lines, line);) main_line.push_back(line);
  ASSERT_GT(main_line.size(), 140u);
  constexpr std::size_t kLimit = 6u << 10;
  LaneCheckpoints checkpoints(kLimit, 10);
  WalkOrders orders;
  std::size_t most = 0;
  for (int jump = 0; jump < 10; ++jump) {
    history.repo.git({"branch", "-f", "jump-" + std::to_string(jump), main_line.at(140 - jump)});
    const auto page = query_anchored_commit_history_with_pinned_branches(
        {history.repo.path(), "", main_line.at(60 + 8 * jump), 20, 0, {}}, nullptr, &checkpoints, &orders);
    ASSERT_TRUE(page.has_value()) << page.error().message();
    EXPECT_LE(checkpoints.bytes(), kLimit) << "after jump " << jump;
    most = std::max(most, checkpoints.bytes());
  }
  EXPECT_GT(most, kLimit / 2);
}

}  // namespace
}  // namespace quorvanta::history
