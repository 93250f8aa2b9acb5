/*
 * Checks how assign_graph_layout gives the commits of a history their lanes in the drawn graph.
 * Hand-drawn tables come first: a case becomes a list of commits, is laid out from a given state
 * and row number, and is compared row by row and then by the state left behind. Trunk names have a
 * table of their own. Last, generated histories are laid out once whole and again in pages, where
 * one GraphLayoutState must go through the pages in order because it holds what earlier rows left
 * open.
 */
#include <gtest/gtest.h>

#include <random>

#include "history/graph_layout.hpp"

namespace quorvanta::history {
namespace {

using Lanes = std::vector<std::uint64_t>;

// One row of a hand-drawn graph: the commit and the lanes it must get.
struct Row {
  std::string id;
  std::vector<std::string> parents;
  std::vector<std::pair<ReferenceKind, std::string>> references;
  std::uint64_t lane;
  // One entry for each parent, in the order of parents. N1 in CrissCross has {2, 0}: its first
  // parent stays in N1's own lane, the second joins lane 0, which already waits for it.
  Lanes parent_lanes;
  // Lanes open before this row and still open after it, without the commit's own. N1 in CrissCross
  // lists lane 0 although its second parent joins it; M in MergeOfFeature does not list lane 1,
  // which it opens itself.
  Lanes passing_lanes;
  // Width of the row, with empty lanes that are still held: "n" in ParallelBranches is the one
  // commit left to draw, yet its row counts four lanes.
  std::uint64_t lane_count;
};

struct GraphCase {
  const char* name;
  GraphLayoutState before;
  // Number of the first row within the whole listing. Lane holds are stored as such row numbers,
  // so a batch that starts at 10 must not count from 0.
  std::uint64_t row_base;
  std::vector<Row> rows;
  GraphLayoutState after;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const GraphCase& c, std::ostream* out) { *out << c.name; }

// Takes over just the input half of a row; the expected lanes stay out, so a layout that writes
// nothing cannot pass by accident.
CommitSummary commit_of(const Row& row) {
  CommitSummary commit;
  commit.id = row.id;
  commit.parents = row.parents;
  for (const auto& [kind, name] : row.references) {
    commit.references.push_back(CommitReferenceLabel{.kind = kind, .name = name});
  }
  // Stale lane fields must be replaced, not appended to.
  commit.parent_lanes = {99};
  commit.passing_lanes = {99};
  return commit;
}

constexpr auto kBranch = ReferenceKind::Branch;
constexpr auto kRemote = ReferenceKind::Remote;
constexpr auto kTag = ReferenceKind::Tag;

class GraphTable : public ::testing::TestWithParam<GraphCase> {};

TEST_P(GraphTable, PinsTheLanesOfEveryRow) {
  const auto& c = GetParam();
  std::vector<CommitSummary> commits;
  for (const auto& row : c.rows) commits.push_back(commit_of(row));
  // The layout changes the state in place, and the parameter is const, so the case lends a copy.
  GraphLayoutState state = c.before;
  assign_graph_layout(commits, state, c.row_base);
  for (std::size_t index = 0; index < c.rows.size(); ++index) {
    const auto& row = c.rows[index];
    SCOPED_TRACE("row of " + row.id);
    EXPECT_EQ(commits[index].lane, row.lane);
    EXPECT_EQ(commits[index].parent_lanes, row.parent_lanes);
    EXPECT_EQ(commits[index].passing_lanes, row.passing_lanes);
    EXPECT_EQ(commits[index].lane_count, row.lane_count);
  }
  // A lane holds the id of the commit it waits for, and an empty string once nothing is expected
  // there.
  EXPECT_EQ(state.lanes, c.after.lanes);
  // A lane without a branch name takes the commit id as its label, as "B" does in CrissCross. A
  // lane already labelled as a trunk keeps that name against a topic branch but gives it up to
  // another trunk name.
  EXPECT_EQ(state.lane_branch_labels, c.after.lane_branch_labels);
  // The value is the row of the lane's last commit plus three. In ReservationHoldsTwoRows, X sits
  // in row 0, so lane 0 is held for rows 1 and 2 and W may take it in row 3, which moves the value
  // to 6. A commit with the same label need not wait.
  EXPECT_EQ(state.lane_branch_reusable_at, c.after.lane_branch_reusable_at);
}

// Octopus shows the width shrinking: lane 2 last draws P3 in row 1, its hold ends at row 4, and R
// there counts two lanes, not three. In MergeParentSkipsLeftAndFreedLanes, M is awaited in lanes 1
// and 2 and takes the lower; Q then opens lane 3, passing over lane 0 on the left and lane 2,
// which this row frees. With a shared parent, master beside a main lane points into that lane,
// while main beside a master lane keeps its own.
INSTANTIATE_TEST_SUITE_P(
    Graphs, GraphTable,
    ::testing::Values(
        GraphCase{"Linear", {}, 0,
                  {{"c3", {"c2"}, {{kBranch, "main"}}, 0, {0}, {}, 1},
                   {"c2", {"c1"}, {}, 0, {0}, {}, 1},
                   {"c1", {}, {}, 0, {}, {}, 1}},
                  {{""}, {"main"}, {5}}},
        GraphCase{"MergeOfFeature", {}, 0,
                  {{"M", {"A", "F"}, {{kBranch, "main"}}, 0, {0, 1}, {}, 2},
                   {"F", {"A"}, {{kBranch, "feature"}}, 1, {1}, {0}, 2},
                   {"A", {}, {}, 0, {}, {}, 2}},
                  {{"", ""}, {"main", "feature"}, {5, 4}}},
        GraphCase{"TrunkJoinsRemoteTrunk", {}, 0,
                  {{"B", {"P"}, {{kRemote, "origin/main"}}, 0, {0}, {}, 1},
                   {"A", {"P"}, {{kBranch, "main"}, {kTag, "v1"}}, 1, {0}, {0}, 2},
                   {"P", {}, {}, 0, {}, {}, 2}},
                  {{"", ""}, {"origin/main", "main"}, {5, 4}}},
        GraphCase{"Octopus", {}, 0,
                  {{"O", {"P1", "P2", "P3"}, {{kBranch, "main"}}, 0, {0, 1, 2}, {}, 3},
                   {"P3", {"R"}, {{kBranch, "topic3"}}, 2, {2}, {0, 1}, 3},
                   {"P2", {"R"}, {{kBranch, "topic2"}}, 1, {1}, {0, 2}, 3},
                   {"P1", {"R"}, {}, 0, {0}, {1, 2}, 3},
                   {"R", {}, {}, 0, {}, {}, 2}},
                  {{"", ""}, {"main", "topic2"}, {7, 5}}},
        GraphCase{"CrissCross", {}, 0,
                  {{"M1", {"A", "B"}, {{kBranch, "main"}}, 0, {0, 1}, {}, 2},
                   {"N1", {"B", "A"}, {{kBranch, "topic"}}, 2, {2, 0}, {0, 1}, 3},
                   {"A", {"X"}, {}, 0, {0}, {1, 2}, 3},
                   {"B", {"X"}, {}, 1, {1}, {0}, 3},
                   {"X", {}, {}, 0, {}, {}, 2}},
                  {{"", ""}, {"main", "B"}, {7, 6}}},
        GraphCase{"ParallelBranches", {}, 0,
                  {{"b1", {"R"}, {{kBranch, "b1"}}, 0, {0}, {}, 1},
                   {"b2", {"R"}, {{kBranch, "b2"}}, 1, {1}, {0}, 2},
                   {"b3", {"R"}, {{kRemote, "origin/b3"}}, 2, {2}, {0, 1}, 3},
                   {"b4", {"R"}, {{kTag, "t4"}, {kBranch, "b4"}}, 3, {3}, {0, 1, 2}, 4},
                   {"R", {}, {}, 0, {}, {}, 4},
                   // Lane 0 is reserved for b1 until row 7, lane 1 for b2 until row 4.
                   {"n", {}, {{kBranch, "n"}}, 1, {}, {}, 4}},
                  {{"", "", "", ""}, {"b1", "n", "origin/b3", "b4"}, {7, 8, 5, 6}}},
        GraphCase{"ReservationHoldsTwoRows", {}, 0,
                  {{"X", {}, {{kBranch, "a"}}, 0, {}, {}, 1},
                   {"Y", {}, {{kBranch, "b"}}, 1, {}, {}, 2},
                   {"Z", {}, {{kBranch, "c"}}, 2, {}, {}, 3},
                   {"W", {}, {{kBranch, "d"}}, 0, {}, {}, 3}},
                  {{"", "", ""}, {"d", "b", "c"}, {6, 4, 5}}},
        GraphCase{"SameLabelMayTakeReservedLane", {}, 0,
                  {{"X", {}, {{kBranch, "a"}}, 0, {}, {}, 1},
                   {"Y", {}, {{kBranch, "a"}}, 0, {}, {}, 1}},
                  {{""}, {"a"}, {4}}},
        GraphCase{"MergeParentSkipsLeftAndFreedLanes",
                  {{"", "M", "M", ""}, {"", "", "", ""}, {0, 0, 0, 0}}, 10,
                  {{"M", {"P", "Q"}, {}, 1, {1, 3}, {}, 4}},
                  {{"", "P", "", "Q"}, {"", "M", "", ""}, {0, 13, 0, 0}}},
        GraphCase{"MainStaysOutOfMasterLane", {{"P"}, {"master"}, {0}}, 5,
                  {{"A", {"P"}, {{kBranch, "main"}}, 1, {1}, {0}, 2}},
                  {{"P", "P"}, {"master", "main"}, {0, 8}}},
        GraphCase{"MasterJoinsMainLane", {{"P"}, {"main"}, {0}}, 5,
                  {{"A", {"P"}, {{kBranch, "master"}}, 1, {0}, {0}, 2}},
                  {{"P", "P"}, {"main", "master"}, {0, 8}}},
        GraphCase{"TopicKeepsTrunkLabel", {{"A"}, {"origin/main"}, {0}}, 0,
                  {{"A", {}, {{kBranch, "topic"}}, 0, {}, {}, 1}},
                  {{""}, {"origin/main"}, {3}}},
        GraphCase{"TrunkReplacesTrunkLabel", {{"A"}, {"origin/main"}, {0}}, 0,
                  {{"A", {}, {{kBranch, "develop"}}, 0, {}, {}, 1}},
                  {{""}, {"develop"}, {3}}},
        GraphCase{"ParentBeforeChildInBatch", {}, 0,
                  {{"P", {}, {}, 0, {}, {}, 1},
                   {"C", {"P"}, {{kBranch, "x"}}, 1, {0}, {}, 2}},
                  {{"", ""}, {"P", "x"}, {3, 4}}},
        GraphCase{"ShortLabelListsLimitTheVacantSearch", {{"a", ""}, {}, {}}, 7,
                  {{"t", {}, {{kBranch, "tip"}}, 2, {}, {0}, 3}},
                  {{"a", "", ""}, {"", "", "tip"}, {0, 0, 10}}},
        GraphCase{"EmptyBatch", {{"a"}, {"x"}, {9}}, 3, {}, {{"a"}, {"x"}, {9}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrunkBranchLabelRank, RanksOnlyTheTrunkNames) {
  // An empty second value means no rank. Case counts, and a single remote name may stand before
  // the trunk name, so "origin/upstream/main" has none.
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::uint8_t>>> cases = {
      {"main", 0},          {"master", 1},          {"develop", 2},
      {"origin/main", 0},   {"upstream/develop", 2}, {"upstream/master", 1},
      {"origin/", {}},      {"origin", {}},          {"Main", {}},
      {"origin/upstream/main", {}}, {"mainline", {}}, {std::nullopt, {}}};
  for (const auto& [label, rank] : cases) {
    EXPECT_EQ(trunk_branch_label_rank(label), rank) << label.value_or("(none)");
  }
}

// A history in display order (every parent below its children), with merges,
// octopus merges, several roots and trunk and topic labels.
std::vector<CommitSummary> random_history(std::uint32_t seed, std::size_t size) {
  // The standard fixes the numbers of mt19937, and plain remainders are used below because the
  // results of library distributions may differ, so a seed gives the same history everywhere.
  std::mt19937 random(seed);
  const std::vector<std::pair<ReferenceKind, std::string>> labels = {
      {kBranch, "main"},   {kRemote, "origin/main"}, {kBranch, "develop"}, {kBranch, "topic"},
      {kRemote, "origin/topic"}, {kBranch, "fix"},   {kTag, "v1"},         {kBranch, "master"}};
  std::vector<CommitSummary> commits(size);
  // Ids come first because parents are picked from commits further down the list.
  for (std::size_t index = 0; index < size; ++index) commits[index].id = "c" + std::to_string(index);
  for (std::size_t index = 0; index < size; ++index) {
    auto& commit = commits[index];
    const auto remaining = size - index - 1;
    const auto roll = random() % 100;
    std::size_t parent_count = roll < 3 ? 0 : roll < 80 ? 1 : roll < 95 ? 2 : 3;
    // The last commit has nothing below it and becomes a root; this also keeps the remainder below
    // from dividing by zero.
    parent_count = std::min(parent_count, remaining);
    for (std::size_t p = 0; p < parent_count; ++p) {
      const auto distance = 1 + random() % std::min<std::size_t>(remaining, 40);
      const auto& parent = commits[index + distance].id;
      // Two draws may hit the same commit; the repeat is dropped, so a planned merge can end with
      // fewer parents.
      if (std::ranges::find(commit.parents, parent) == commit.parents.end()) {
        commit.parents.push_back(parent);
      }
    }
    if (random() % 6 == 0) {
      const auto& [kind, name] = labels[random() % labels.size()];
      commit.references.push_back({.kind = kind, .name = name});
    }
  }
  return commits;
}

TEST(GraphLayoutPaging, PagesOfAnySizeGiveTheLanesOfOnePage) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const auto history = random_history(seed, 1500);
    auto whole = history;
    GraphLayoutState whole_state;
    assign_graph_layout(whole, whole_state, 0);
    std::uint64_t widest = 0;
    for (const auto& commit : whole) widest = std::max(widest, commit.lane_count);
    // With few lanes open, a state lost between pages could go unnoticed.
    ASSERT_GT(widest, 3u) << "the history should need several lanes";

    for (const std::size_t page : {1u, 7u, 200u}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", page size " + std::to_string(page));
      auto paged = history;
      GraphLayoutState state;
      for (std::size_t offset = 0; offset < paged.size(); offset += page) {
        const auto count = std::min(page, paged.size() - offset);
        // The offset is the row base, so holds set by an earlier page still end at the right row.
        // Pages of 7 cut the 1500 rows unevenly and leave a last page of two.
        assign_graph_layout(std::span(paged).subspan(offset, count), state, offset);
      }
      ASSERT_EQ(paged, whole);
      // Equal rows are not enough: a wrong hold or label left in the state would show up only in
      // later rows.
      ASSERT_EQ(state, whole_state);
    }
  }
}

}  // namespace
}  // namespace quorvanta::history
