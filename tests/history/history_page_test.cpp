/*
 * Runs commit history queries against real Git repositories and checks that paging never changes
 * what is listed. A Pager sends the requests and follows next_cursor from page to page, with or
 * without a WalkCache that keeps walks between pages. Listings cut in different sizes, cached and
 * uncached, are compared with each other as JSON. Further tests cover page limits, filters,
 * changed or unrelated references, phase logging and the application command with its error texts.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <sstream>

#include "app_diagnostics/app_diagnostics.hpp"
#include "history/branchy_history.hpp"
#include "history/history_cursor.hpp"
#include "history/history_page.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_app.hpp"

namespace quorvanta::history {
namespace {

using testing::BranchyHistory;
using testing::GitFixture;
using testing::ScopedEnvironment;

// Holds the fixed part of a request; the cursor and limit come with each call, so one Pager can
// ask for the same page twice. The cache is borrowed and must outlive the Pager; null means no
// walk is kept.
struct Pager {
  std::filesystem::path path;
  std::string query;
  std::vector<std::string> pinned;
  WalkCache* walks = nullptr;

  std::expected<CommitHistoryPage, repository::RepositoryError> page(
      std::optional<std::string> cursor, std::optional<std::uint64_t> limit) const {
    return query_commit_history_with_pinned_branches(
        {path, query, std::move(cursor), limit, 1, pinned}, walks);
  }

  // Every page's JSON text, asking for the sizes in turn (the last repeats).
  std::vector<std::string> all_pages(const std::vector<std::uint64_t>& sizes) const {
    // sizes needs at least one entry. For {1, 7, 200} the first page asks for 1 row, the second
    // for 7 and any later one for 200.
    std::vector<std::string> pages;
    std::optional<std::string> cursor;
    do {
      const auto size = sizes[std::min(pages.size(), sizes.size() - 1)];
      auto next = page(cursor, size);
      // Throwing makes the test fail with the message, where an early return would pass off a
      // broken listing as a short one.
      if (!next) throw std::runtime_error(next.error().message());
      pages.push_back(write_json(*next)->dump());
      cursor = next->next_cursor;
    } while (cursor);
    return pages;
  }

  // The commit rows of pages of the given sizes, in order.
  Json rows(const std::vector<std::uint64_t>& sizes) const {
    Json commits = Json::array();
    for (const auto& text : all_pages(sizes)) {
      // The page is a local copy, so its commits can be moved out.
      auto page = Json::parse(text);
      for (auto& commit : page["commits"]) commits.push_back(std::move(commit));
    }
    return commits;
  }
};

std::vector<std::string> ids(const Json& commits) {
  std::vector<std::string> result;
  for (const auto& commit : commits) result.push_back(commit["id"].get<std::string>());
  return result;
}

TEST(CommitHistoryPage, PagesOfAnySizeConcatenateToTheRowsAndLanesOfOneBigPage) {
  BranchyHistory history;
  WalkCache walks;
  const Pager pager{history.repo.path(), "", {}, &walks};
  // A limit of 500 takes the whole listing in one page, which makes it the yardstick for the cut
  // ones.
  const auto whole = pager.rows({500});
  ASSERT_EQ(whole.size(), 173u);  // main, topics and merges, develop, feature
  // The graph really has several lanes, so carrying the lane state matters.
  std::uint64_t widest = 0;
  for (const auto& commit : whole) widest = std::max(widest, commit["laneCount"].get<std::uint64_t>());
  EXPECT_GE(widest, 3u);

  EXPECT_EQ(pager.rows({1, 7, 200}), whole);
  // The first six pages take 18 rows, so the seventh gets the remaining 155 in one go.
  EXPECT_EQ(pager.rows({1, 1, 1, 7, 7, 1, 200}), whole);
  EXPECT_EQ(pager.rows({200}), whole);
}

TEST(CommitHistoryPage, KeptWalksAnswerByteForByteAsSliceReads) {
  BranchyHistory history;
  struct Case {
    std::string query;
    std::vector<std::uint64_t> sizes;
  };
  // The sizes start small so that several pages have to continue from a cursor. The three queries
  // cover no filter, a plain filter and a smart filter, where the pinned branch counts too.
  for (const auto& [query, sizes] : std::vector<Case>{
           {"", {7, 7, 7, 7, 7, 30}}, {"msg:topic", {1, 7, 200}}, {"~feature -msg:merge", {1, 7, 200}}}) {
    SCOPED_TRACE(query);
    WalkCache walks;
    const Pager cached{history.repo.path(), query, {"develop"}, &walks};
    const Pager uncached{history.repo.path(), query, {"develop"}, nullptr};
    const auto slices = uncached.all_pages(sizes);
    // At least two pages must follow a cursor, otherwise the cached run would hardly use its
    // cache.
    ASSERT_GT(slices.size(), 2u);
    // The whole page text is compared, cursors included, so both ways must also hand out the same
    // continuation.
    EXPECT_EQ(cached.all_pages(sizes), slices);
    // The last page hands its walk back to nobody.
    EXPECT_EQ(walks.size(), 0u);
  }
}

TEST(CommitHistoryPage, ACursorAnswersTheSamePageAgainAndAfterItsWalkWasDropped) {
  BranchyHistory history;
  WalkCache walks;
  const Pager pager{history.repo.path(), "msg:work", {}, &walks};
  const auto first = pager.page(std::nullopt, 10);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(first->next_cursor);
  EXPECT_EQ(walks.size(), 1u);

  const auto second = pager.page(first->next_cursor, 10);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  // The second page has already moved on from this cursor, yet the same cursor must give the same
  // rows again.
  const auto again = pager.page(first->next_cursor, 10);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(write_json(*again)->dump(), write_json(*second)->dump());

  // An empty cache stands for a walk that was dropped: the cursor alone has to be enough to find
  // the place.
  WalkCache empty;
  const Pager fresh{history.repo.path(), "msg:work", {}, &empty};
  const auto restarted = fresh.page(first->next_cursor, 10);
  ASSERT_TRUE(restarted.has_value()) << restarted.error().message();
  EXPECT_EQ(write_json(*restarted)->dump(), write_json(*second)->dump());
  // Guards against both answers being equal merely because they start again at the first page.
  EXPECT_NE(ids(write_json(*second).value()["commits"]).front(),
            ids(write_json(*first).value()["commits"]).front());
}

TEST(CommitHistoryPage, ANewCommitOnARootBranchEndsTheListing) {
  // Every page through the command line, so each one keeps its walk.
  ScopedEnvironment environment;
  // Must be set before the first page is read.
  environment.set("QUORVANTA_READ_BACKEND", "cli");
  BranchyHistory history;
  WalkCache walks;
  const Pager pager{history.repo.path(), "", {}, &walks};
  const auto first = pager.page(std::nullopt, 20);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // Moves the tip of a root branch, so the roots stored in the cursor no longer match the
  // repository.
  history.repo.commit("one more", {{"late.txt", "late\n"}});
  const auto next = pager.page(first->next_cursor, 20);
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().message(), "commit history changed; reload from the first page");
  // The walk of the old roots is gone once the listing changed.
  const auto reloaded = pager.page(std::nullopt, 20);
  ASSERT_TRUE(reloaded.has_value());
  EXPECT_EQ(reloaded->commits.front().subject, "one more");
  // One walk, that of the reloaded listing; a second one would be left over from the old roots.
  EXPECT_EQ(walks.size(), 1u);
}

TEST(CommitHistoryPage, PageSizesAndTheLastPage) {
  GitFixture repo;
  // Ten more commits than the largest page, so each limit in the table leaves something for a next
  // page.
  testing::write_linear_history(repo, 510);
  const Pager pager{repo.path(), "", {}, nullptr};
  struct Case {
    std::optional<std::uint64_t> limit;
    std::size_t rows;
  };
  // No limit gives 200 rows, 0 is raised to 1, and anything above 500 is cut to 500.
  for (const auto& [limit, rows] : std::vector<Case>{{std::nullopt, 200}, {0, 1}, {500, 500},
                                                     {501, 500}, {10'000, 500}}) {
    const auto page = pager.page(std::nullopt, limit);
    ASSERT_TRUE(page.has_value()) << page.error().message();
    EXPECT_EQ(page->commits.size(), rows);
    EXPECT_TRUE(page->next_cursor.has_value());
  }
  const auto first = pager.page(std::nullopt, 500);
  ASSERT_TRUE(first.has_value());
  // Exactly ten commits remain: a page of ten is the last.
  const auto last = pager.page(first->next_cursor, 10);
  ASSERT_TRUE(last.has_value()) << last.error().message();
  EXPECT_EQ(last->commits.size(), 10u);
  EXPECT_FALSE(last->next_cursor.has_value());
  EXPECT_EQ(last->commits.back().subject, "line 1");
  const auto nine = pager.page(first->next_cursor, 9);
  ASSERT_TRUE(nine.has_value());
  EXPECT_TRUE(nine->next_cursor.has_value());
  // 500 rows from the first page and 9 from this one; the offset counts rows already given, and
  // one commit remains.
  EXPECT_EQ(decode_cursor(*nine->next_cursor)->offset, 509u);
}

TEST(CommitHistoryPage, FiltersNarrowTheRowsAndPinnedBranchesJoinSmartFilters) {
  BranchyHistory history;
  const auto page_ids = [&](const std::string& query, std::vector<std::string> pinned) {
    const Pager pager{history.repo.path(), query, std::move(pinned), nullptr};
    return ids(pager.rows({500}));
  };
  const auto all = page_ids("", {});
  const auto topic = page_ids("msg:topic", {});
  ASSERT_FALSE(topic.empty());
  // Called on the spot, so the value is the id list of the same filter read in pages of seven.
  const auto topic_in_seven = [&] {
    const Pager pager{history.repo.path(), "msg:topic", {}, nullptr};
    return ids(pager.rows({7}));
  }();
  EXPECT_EQ(topic_in_seven, topic);
  EXPECT_EQ(topic.size(), 48u);  // 36 topic commits and 12 merges of them
  EXPECT_TRUE(page_ids("author:nobody", {}).empty());
  // The author filter matches the whole history here, so it must change neither the rows nor their
  // order.
  EXPECT_EQ(page_ids("author:ada", {}), all);

  // Normal mode ignores pinned branches; a smart filter takes them in.
  EXPECT_EQ(page_ids("", {"develop"}), all);
  const auto focused = page_ids("~feature", {});
  const auto pinned = page_ids("~feature", {"develop"});
  // The first two checks show that the focus on feature leaves develop out, so the third can be
  // put down to the pinned branch.
  EXPECT_NE(std::ranges::find(focused, history.feature_only_commit), focused.end());
  EXPECT_EQ(std::ranges::find(focused, history.develop_only_commit), focused.end());
  EXPECT_NE(std::ranges::find(pinned, history.develop_only_commit), pinned.end());
}

// Pull-request references, notes and the like are no roots and no labels:
// thousands of them, packed and loose, leave every page as it was.
TEST(CommitHistoryPage, ReferencesNobodySeesLeaveEveryPageAsItWas) {
  BranchyHistory history;
  // Two queries in normal mode and two smart filters, since each mode might choose its references
  // differently.
  const std::vector<std::string> queries = {"", "msg:topic", "~feature", "~author:ada"};
  const auto pages_of = [&](const std::string& query) {
    return Pager{history.repo.path(), query, {"develop"}, nullptr}.all_pages({50});
  };
  std::vector<std::vector<std::string>> before;
  for (const auto& query : queries) before.push_back(pages_of(query));

  // Writes the loose reference file directly, an id and a newline as Git stores it, which spares a
  // Git process for each of the 3000 references.
  const auto pull = [&](int number, const std::string& kind, const std::string& id) {
    testing::write_file(history.repo.path() / ".git" / "refs" / "pull" / std::to_string(number) / kind,
                        id + "\n");
  };
  // Both ids belong to commits the branches already reach. Taken for roots or labels, these
  // references would still alter a page through its labels or the roots in its cursor.
  const auto feature = history.id("feature~1");
  const auto develop = history.id("develop~2");
  for (int number = 1; number <= 1500; ++number) pull(number, "merge", feature);
  // Packs the merge references; the head references are written afterwards and so stay loose,
  // which puts both storage forms to the test.
  history.repo.git({"pack-refs", "--all"});
  for (int number = 1; number <= 1500; ++number) pull(number, "head", develop);
  // The note makes a commit of its own that no branch reaches, so a notes reference taken as a
  // root would add a row.
  history.repo.git({"notes", "add", "-m", "a note", "main"});
  history.repo.git({"update-ref", "refs/stash-like/other", "main~3"});

  for (std::size_t index = 0; index < queries.size(); ++index) {
    EXPECT_EQ(pages_of(queries[index]), before[index]) << "query " << queries[index];
  }
}

// Every phase of a page logs its time, those no reader logs on its own too.
TEST(CommitHistoryPage, LogsTheTimeOfEachPhase) {
  BranchyHistory history;
  // Has to exist before the page is read, or the phase lines would not be captured.
  const testing::DiagnosticsCapture diagnostics(history.repo.root() / "config");
  const Pager pager{history.repo.path(), "", {}, nullptr};
  ASSERT_TRUE(pager.page(std::nullopt, 20));

  std::vector<std::string> phases;
  for (const auto& line : diagnostics.lines("history_page_phase")) {
    std::string phase;
    // The whole line must fit the pattern. A line in another form is skipped, and the comparison
    // below then fails for the absent phase.
    if (RE2::FullMatch(line, "\\S+ history_page_phase phase=(\\w+) elapsed_ms=\\d+", &phase)) {
      phases.push_back(phase);
    }
  }
  // Compares order and number as well, so a phase logged twice or out of turn fails.
  EXPECT_EQ(phases, (std::vector<std::string>{"open", "references_and_roots", "cursor_labels_and_filter",
                                              "records", "graph_layout", "line_counts", "cursor"}));
}

TEST(CommitHistoryPage, CommandAnswersThePageRecordAndFailureTexts) {
  BranchyHistory history;
  testing::TestApp app;
  Json arguments = {{"path", history.repo.path().string()},
                    {"query", ""},
                    {"cursor", nullptr},
                    {"limit", 3},
                    {"generation", 18446744073709551615ull},
                    {"pinnedBranches", Json::array()}};
  const auto page = app.call("query_commit_history", arguments);
  ASSERT_TRUE(page.has_value()) << page.error();
  std::vector<std::string> keys;
  // The keys are gathered in the order of the answer, so their order is part of the check.
  for (const auto& [key, value] : page->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"contractVersion", "generation", "repository", "commits",
                                            "nextCursor"}));
  EXPECT_EQ((*page)["generation"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ((*page)["commits"].size(), 3u);
  EXPECT_EQ((*page)["commits"][0]["id"], history.id("feature"));
  EXPECT_TRUE((*page)["nextCursor"].is_string());

  // The arguments object is shared by the calls below, so a field that caused one failure is put
  // back before the next is tried.
  arguments["cursor"] = "not a cursor";
  EXPECT_EQ(app.call("query_commit_history", arguments).error(),
            "commit history cursor is invalid");
  arguments["cursor"] = nullptr;
  // Three hexadecimal digits, one short of the minimum.
  arguments["query"] = "sha:abc";
  EXPECT_EQ(app.call("query_commit_history", arguments).error(),
            "SHA filters need 4 to 40 hexadecimal characters");

  // A repository without commits is not a failure: it answers an empty page and a null cursor.
  GitFixture unborn;
  arguments["path"] = unborn.path().string();
  arguments["query"] = "";
  const auto empty = app.call("query_commit_history", arguments);
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_TRUE((*empty)["commits"].empty());
  EXPECT_TRUE((*empty)["nextCursor"].is_null());
}

}  // namespace
}  // namespace quorvanta::history
