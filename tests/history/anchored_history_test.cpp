#include <gtest/gtest.h>

#include <sstream>

#include "history/anchored_history.hpp"
#include "history/branchy_history.hpp"
#include "history/history_cursor.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/counted_git.hpp"
#include "support/test_app.hpp"

namespace quorvanta::history {
namespace {

using testing::BranchyHistory;

Json rows_of(const CommitHistoryPage& page) { return write_json(page).value()["commits"]; }

Json slice(const Json& rows, std::size_t begin, std::size_t end) {
  Json part = Json::array();
  for (auto index = begin; index < end && index < rows.size(); ++index) part.push_back(rows[index]);
  return part;
}

TEST(AnchoredHistory, PageStartsAboveTheTarget) {
  struct Case {
    std::uint64_t offset, size, start;
  };
  for (const auto& [offset, size, start] : std::vector<Case>{
           {10, 200, 0}, {100, 200, 34}, {1000, 500, 834}, {7, 1, 7}, {7, 2, 6}, {7, 5, 6}, {0, 200, 0}}) {
    EXPECT_EQ(anchored_page_start(offset, size), start) << offset << " " << size;
  }
}

struct AnchoredFixture : ::testing::Test {
  BranchyHistory history;
  WalkCache walks;
  Json whole;

  void SetUp() override {
    const auto page = query_commit_history_with_pinned_branches(
        {history.repo.path(), "", std::nullopt, 500, 0, {}}, nullptr);
    ASSERT_TRUE(page.has_value()) << page.error().message();
    whole = rows_of(*page);
  }

  std::expected<CommitHistoryPage, repository::RepositoryError> anchored(
      const std::string& query, const std::string& target, std::optional<std::uint64_t> limit,
      WalkOrders* orders = nullptr) {
    return query_anchored_commit_history_with_pinned_branches(
        {history.repo.path(), query, target, limit, 9, {}}, &walks, nullptr, orders);
  }

  // The page's JSON text: its rows, lanes and cursor.
  std::string anchored_text(const std::string& target, std::uint64_t limit, WalkOrders* orders,
                            const std::string& query = "") {
    const auto page = anchored(query, target, limit, orders);
    if (!page) return "error: " + page.error().message();
    return write_json(*page)->dump();
  }
};

TEST_F(AnchoredFixture, KeptOrderAnswersAsTheWalkDoes) {
  WalkOrders orders;
  const auto last = whole.size() - 1;
  ASSERT_GT(whole.size(), 150u);
  for (const std::size_t row : {std::size_t{0}, std::size_t{5}, std::size_t{100}, last - 40, last}) {
    for (const std::uint64_t limit : {1u, 60u, 200u}) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " limit " << limit);
      const auto target = whole[row]["id"].get<std::string>();
      EXPECT_EQ(anchored_text(target, limit, &orders), anchored_text(target, limit, nullptr));
    }
  }
  // One order, read once, served every jump; the page after a jump reads on from it.
  EXPECT_GT(orders.bytes(), 0u);
  const auto jumped = anchored("", whole[100]["id"].get<std::string>(), 60, &orders);
  ASSERT_TRUE(jumped.has_value() && jumped->next_cursor.has_value());
  const auto after = query_commit_history_with_pinned_branches(
      {history.repo.path(), "", jumped->next_cursor, 60, 0, {}}, nullptr, &orders);
  ASSERT_TRUE(after.has_value()) << after.error().message();
  EXPECT_EQ(rows_of(*after), slice(whole, 140, 200));

  // Later jumps neither walk the roots again nor skip through them.
  std::filesystem::create_directories(history.repo.root() / "bin");
  const testing::CountedGit git(history.repo.root() / "bin");
  discovery_cache::advance();
  const auto again = anchored("", whole[130]["id"].get<std::string>(), 60, &orders);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(rows_of(*again), slice(whole, 110, 170));
  const auto runs = testing::read_file(history.repo.root() / "bin" / "git-runs");
  ASSERT_NE(runs.find("rev-parse"), std::string::npos) << "the counting Git was not used";
  EXPECT_EQ(runs.find("rev-list"), std::string::npos) << runs;
  EXPECT_EQ(runs.find("--skip"), std::string::npos) << runs;
}

TEST_F(AnchoredFixture, FilteredJumpsFindTheirRowInTheKeptOrder) {
  WalkOrders orders;
  const std::string query = "msg:topic";
  const auto filtered = query_commit_history_with_pinned_branches(
      {history.repo.path(), query, std::nullopt, 500, 0, {}}, nullptr);
  ASSERT_TRUE(filtered.has_value()) << filtered.error().message();
  const auto rows = rows_of(*filtered);
  ASSERT_GT(rows.size(), 20u);
  for (const std::size_t row : {std::size_t{0}, std::size_t{12}, rows.size() - 1}) {
    for (const std::uint64_t limit : {1u, 8u}) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " limit " << limit);
      const auto target = rows[row]["id"].get<std::string>();
      EXPECT_EQ(anchored_text(target, limit, &orders, query), anchored_text(target, limit, nullptr, query));
    }
  }

  // Once the order is kept, a filtered jump neither walks the roots for the
  // target's row nor asks which root reaches it; the page after it goes on
  // from the jump's last row.
  std::filesystem::create_directories(history.repo.root() / "bin");
  const testing::CountedGit git(history.repo.root() / "bin");
  discovery_cache::advance();
  const auto jumped = anchored(query, rows[12]["id"].get<std::string>(), 8, &orders);
  ASSERT_TRUE(jumped.has_value() && jumped->next_cursor.has_value());
  const auto runs = testing::read_file(history.repo.root() / "bin" / "git-runs");
  ASSERT_NE(runs.find("rev-parse"), std::string::npos) << "the counting Git was not used";
  EXPECT_EQ(runs.find("rev-list"), std::string::npos) << runs;
  EXPECT_EQ(runs.find("merge-base"), std::string::npos) << runs;
  const auto after = query_commit_history_with_pinned_branches(
      {history.repo.path(), query, jumped->next_cursor, 8, 0, {}}, &walks, &orders);
  ASSERT_TRUE(after.has_value()) << after.error().message();
  std::size_t last = 0;
  while (last < rows.size() && rows[last]["id"] != jumped->commits.back().id) ++last;
  ASSERT_LT(last + 1, rows.size());
  EXPECT_EQ(rows_of(*after).at(0)["id"], rows[last + 1]["id"]);
}

TEST_F(AnchoredFixture, KeptOrderGoesStaleWhenARootMoves) {
  WalkOrders orders;
  const auto target = whole[120]["id"].get<std::string>();
  const auto before = anchored_text(target, 60, &orders);
  ASSERT_EQ(before, anchored_text(target, 60, nullptr));

  // A new commit on main: every row below it moves down one.
  history.repo.commit("moves main", {{"moved.txt", "1\n"}});
  const auto fresh = anchored_text(target, 60, nullptr);
  ASSERT_NE(fresh, before);
  EXPECT_EQ(anchored_text(target, 60, &orders), fresh);
}

TEST_F(AnchoredFixture, PageAroundTheTargetContinuesTheLanesAndTheListing) {
  const auto target = whole[100]["id"].get<std::string>();
  const auto page = anchored("", target, std::nullopt);
  ASSERT_TRUE(page.has_value()) << page.error().message();
  EXPECT_EQ(page->generation, 9u);
  EXPECT_EQ(rows_of(*page), slice(whole, 34, 234));
  EXPECT_FALSE(page->next_cursor.has_value());

  const auto narrow = anchored("", target, 60);
  ASSERT_TRUE(narrow.has_value()) << narrow.error().message();
  EXPECT_EQ(rows_of(*narrow), slice(whole, 80, 140));
  ASSERT_TRUE(narrow->next_cursor.has_value());
  EXPECT_EQ(decode_cursor(*narrow->next_cursor)->offset, 140u);
  const auto after = query_commit_history_with_pinned_branches(
      {history.repo.path(), "", narrow->next_cursor, 60, 0, {}}, &walks);
  ASSERT_TRUE(after.has_value()) << after.error().message();
  EXPECT_EQ(rows_of(*after), slice(whole, 140, 200));

  const auto alone = anchored("", target, 0);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(rows_of(*alone), slice(whole, 100, 101));
}

TEST_F(AnchoredFixture, CommandAnswersThePageAroundItsTarget) {
  quorvanta::testing::TestApp app;
  const auto page = app.call("query_anchored_commit_history",
                             {{"path", history.repo.path().string()},
                              {"query", ""},
                              {"target", whole[100]["id"]},
                              {"limit", 60},
                              {"generation", 12},
                              {"pinnedBranches", Json::array()}});
  ASSERT_TRUE(page) << page.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : page->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"contractVersion", "generation", "repository", "commits",
                                            "nextCursor"}));
  EXPECT_EQ((*page)["generation"], 12);
  EXPECT_EQ((*page)["commits"], slice(whole, 80, 140));
  EXPECT_TRUE((*page)["nextCursor"].is_string());
}

TEST_F(AnchoredFixture, TargetsAreResolvedAndMustLieInTheShownHistory) {
  const auto by_name = anchored("", "develop", 10);
  ASSERT_TRUE(by_name.has_value()) << by_name.error().message();
  EXPECT_NE(std::ranges::find_if(by_name->commits,
                                 [&](const auto& commit) { return commit.id == history.develop_only_commit; }),
            by_name->commits.end());
  // An abbreviated id opens the page around that very commit: three rows above it.
  const auto abbreviated = anchored("", history.search_word_commit.substr(0, 10), 10);
  ASSERT_TRUE(abbreviated.has_value()) << abbreviated.error().message();
  std::size_t word_index = 0;
  while (word_index < whole.size() && whole[word_index]["id"] != history.search_word_commit) {
    ++word_index;
  }
  ASSERT_GE(word_index, 3u);
  ASSERT_LT(word_index, whole.size());
  EXPECT_EQ(rows_of(*abbreviated), slice(whole, word_index - 3, word_index + 7));

  const std::string outside = "target commit is not reachable from the current history filter";
  struct Case {
    std::string query, target, error;
  };
  WalkOrders orders;
  for (const auto& [query, target, error] : std::vector<Case>{
           {"branch:main", history.feature_only_commit, outside},   // only an excluded branch reaches it
           {"msg:topic", history.search_word_commit, outside},      // in the walk, but filtered out
           {"", "no-such-revision", ""},                           // Git's own message
           {"", "main^{tree}", ""},
       }) {
    for (auto* kept : {static_cast<WalkOrders*>(nullptr), &orders}) {
    SCOPED_TRACE(query + " " + target + (kept ? " through the kept order" : ""));
    const auto page = anchored(query, target, 10, kept);
    ASSERT_FALSE(page.has_value());
    if (!error.empty()) {
      EXPECT_EQ(page.error().message(), error);
    } else {
      EXPECT_TRUE(page.error().message().starts_with("Git failed: ")) << page.error().message();
    }
    }
  }
}

TEST_F(AnchoredFixture, CommitOnlyATagReachesOpensWithItsTagsAsRoots) {
  const auto base = whole[100]["id"].get<std::string>();
  // Dated just after its parent, so that it lies deep in the walk.
  const auto dated = std::to_string(std::stoll(history.repo.git({"log", "-1", "--format=%ct", base})) + 1);
  const auto written = history.repo.root() / "lone-commit";
  testing::write_file(written, "tree " + history.repo.git({"rev-parse", base + "^{tree}"}).substr(0, 40) +
                                   "\nparent " + base + "\nauthor T <t@example.com> " + dated +
                                   " +0000\ncommitter T <t@example.com> " + dated + " +0000\n\ntagged only\n");
  const auto lone = history.repo.git({"hash-object", "-t", "commit", "-w", written.string()}).substr(0, 40);
  history.repo.git({"tag", "-a", "-m", "release", "release-only", lone});
  const auto ids = [](const std::vector<CommitSummary>& commits) {
    std::vector<std::string> result;
    for (const auto& commit : commits) result.push_back(commit.id);
    return result;
  };
  const auto listed = query_commit_history_with_pinned_branches(
      {history.repo.path(), "", std::nullopt, 500, 0, {}}, nullptr);
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  ASSERT_EQ(std::ranges::count(ids(listed->commits), lone), 0) << "the plain listing walks branches only";

  for (const std::string& target : {lone, std::string("release-only")}) {
    WalkOrders orders;
    for (auto* kept : {static_cast<WalkOrders*>(nullptr), &orders}) {
      SCOPED_TRACE(target + (kept ? " through the kept order" : ""));
      const auto page = anchored("", target, 20, kept);
      ASSERT_TRUE(page.has_value()) << page.error().message();
      ASSERT_TRUE(page->next_cursor.has_value());
      const auto cursor = decode_cursor(*page->next_cursor);
      ASSERT_TRUE(cursor.has_value());
      EXPECT_EQ(std::ranges::count(cursor->roots, HistoryRoot{"refs/tags/release-only", lone}), 1);

      // The page and the one after it are the date-ordered walk of those
      // roots around the target.
      const auto after = query_commit_history_with_pinned_branches(
          {history.repo.path(), "", page->next_cursor, 20, 0, {}}, &walks, kept);
      ASSERT_TRUE(after.has_value()) << after.error().message();
      std::vector<std::string> arguments = {"rev-list", "--date-order"};
      for (const auto& root : cursor->roots) arguments.push_back(root.full_name);
      std::vector<std::string> walk;
      std::istringstream listed_walk(history.repo.git(arguments));
      for (std::string line; std::getline(listed_walk, line);) walk.push_back(line);
      const auto at = std::ranges::find(walk, lone) - walk.begin();
      ASSERT_GE(at, 6);
      ASSERT_LE(static_cast<std::size_t>(at + 34), walk.size());
      auto shown = ids(page->commits);
      const auto next = ids(after->commits);
      shown.insert(shown.end(), next.begin(), next.end());
      EXPECT_EQ(shown, std::vector<std::string>(walk.begin() + at - 6, walk.begin() + at + 34));
    }
  }

  // The page names the tags it walks beyond the branches. Handed back, they
  // keep the lone commit in the first page and in a page around a commit of
  // the branches; a name that is no listed tag walks nothing.
  const std::vector<std::string> kept = {"refs/tags/release-only"};
  const auto opened = anchored("", lone, 20);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->tag_roots, kept);
  EXPECT_EQ(write_json(*opened)->at("tagRoots"), Json(kept));
  const auto around_base = [&](const std::vector<std::string>& tag_roots) {
    return query_anchored_commit_history_with_pinned_branches(
        {history.repo.path(), "", base, 20, 0, {}, tag_roots}, &walks, nullptr, nullptr);
  };
  const auto first_page = [&](const std::vector<std::string>& tag_roots) {
    return query_commit_history_with_pinned_branches({history.repo.path(), "", std::nullopt, 500, 0, {}, tag_roots},
                                                     nullptr);
  };
  for (const auto& [tag_roots, walked] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{}, false}, {kept, true}, {{"refs/tags/absent"}, false}, {{"refs/heads/main"}, false}}) {
    SCOPED_TRACE(::testing::PrintToString(tag_roots));
    for (const auto& page : {around_base(tag_roots), first_page(tag_roots)}) {
      ASSERT_TRUE(page.has_value()) << page.error().message();
      EXPECT_EQ(std::ranges::count(ids(page->commits), lone), walked ? 1 : 0);
      EXPECT_EQ(page->tag_roots, walked ? kept : std::vector<std::string>{});
    }
  }
  // Once the tag is gone, the names handed back walk nothing and the page
  // names no tags.
  history.repo.git({"tag", "-d", "release-only"});
  const auto without = around_base(kept);
  ASSERT_TRUE(without.has_value()) << without.error().message();
  EXPECT_EQ(std::ranges::count(ids(without->commits), lone), 0);
  EXPECT_FALSE(write_json(*without)->contains("tagRoots"));
  history.repo.git({"tag", "-a", "-m", "release", "release-only", lone});

  // A filter still decides; a tag that moves ends the listing it opened.
  const auto page = anchored("", lone, 20);
  ASSERT_TRUE(page.has_value() && page->next_cursor.has_value());
  EXPECT_EQ(anchored("branch:main", lone, 20).error().message(),
            "target commit is not reachable from the current history filter");
  history.repo.git({"tag", "-f", "-a", "-m", "moved", "release-only", base});
  const auto moved = query_commit_history_with_pinned_branches(
      {history.repo.path(), "", page->next_cursor, 20, 0, {}}, &walks);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().message(), "commit history changed; reload from the first page");
}

}  // namespace
}  // namespace quorvanta::history
