#include "history/order_lanes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

namespace quorvanta::history {
namespace {

std::string id_of(std::uint64_t row) { return fmt::format("{:040x}", row * 2654435761u + 17); }

// A date order of `size` rows with many lanes at once: branches that run
// side by side, merges of two and three parents, roots along the way.
std::shared_ptr<const WalkOrder> tangled_order(std::uint64_t size) {
  std::mt19937 random(74);
  std::string text;
  for (std::uint64_t row = 0; row < size; ++row) {
    text += id_of(row);
    const auto left = size - row - 1;
    if (left > 0 && random() % 97 != 0) {
      std::vector<std::uint64_t> parents = {row + 1 + random() % std::min<std::uint64_t>(left, 40)};
      for (int more = 0; more < 2 && random() % 5 == 0; ++more) {
        const auto parent = row + 1 + random() % std::min<std::uint64_t>(left, 300);
        if (std::ranges::find(parents, parent) == parents.end()) parents.push_back(parent);
      }
      for (const auto parent : parents) text += " " + id_of(parent);
    }
    text += "\n";
  }
  return WalkOrder::parse(text).value();
}

// Branch and remote labels with trunk names, names shared by several
// commits, tags (which never label a lane) and a branch named like the id of
// another commit.
ReferenceLabelMap tangled_labels(std::uint64_t size) {
  ReferenceLabelMap labels;
  const std::vector<std::pair<ReferenceKind, std::string>> names = {
      {ReferenceKind::Branch, "main"},         {ReferenceKind::Remote, "origin/master"},
      {ReferenceKind::Branch, "develop"},      {ReferenceKind::Remote, "upstream/main"},
      {ReferenceKind::Branch, "topic/a"},      {ReferenceKind::Tag, "v1.0"},
      {ReferenceKind::Remote, "origin/topic"}, {ReferenceKind::Branch, id_of(size / 2)}};
  for (std::uint64_t row = 0; row < size; row += 7) {
    auto& list = labels[id_of(row)];
    const auto& [kind, name] = names[(row / 7) % names.size()];
    list.push_back(CommitReferenceLabel{.kind = kind, .name = name});
    if (row % 3 == 0) list.push_back(CommitReferenceLabel{.kind = ReferenceKind::Remote, .name = "origin/x"});
  }
  return labels;
}

// The state assign_graph_layout leaves after rows [0, stop), laid out in
// runs of `run` rows.
GraphLayoutState laid_out_records(const WalkOrder& order, const ReferenceLabelMap& labels,
                                  std::uint64_t stop, std::uint64_t run) {
  GraphLayoutState state;
  for (std::uint64_t from = 0; from < stop; from += run) {
    auto records = order.layout_records(from, std::min(run, stop - from), labels);
    assign_graph_layout(records, state, from);
  }
  return state;
}

TEST(OrderLanes, StateEqualsTheLayoutOfTheRecords) {
  const std::uint64_t size = 3000;
  const auto order = tangled_order(size);
  const auto labels = tangled_labels(size);
  std::size_t widest = 0;
  for (const std::uint64_t stop : {1u, 2u, 150u, 1499u, 1500u, 1501u, 2999u, 3000u}) {
    SCOPED_TRACE(stop);
    const auto expected = laid_out_records(*order, labels, stop, 250);
    widest = std::max(widest, expected.lanes.size());
    auto lanes = OrderLanes::start(*order, labels, {}, 0);
    ASSERT_TRUE(lanes.has_value());
    lanes->advance_to(stop);
    EXPECT_EQ(lanes->row(), stop);
    EXPECT_EQ(lanes->state(), expected);

    // From a state kept part way down, as a checkpoint gives it.
    const auto middle = stop / 3;
    auto resumed = OrderLanes::start(*order, labels, laid_out_records(*order, labels, middle, 250), middle);
    ASSERT_TRUE(resumed.has_value());
    resumed->advance_to(stop);
    EXPECT_EQ(resumed->state(), expected);
  }
  EXPECT_GT(widest, 10u) << "the order should keep many lanes open";

  // A kept state naming a commit outside the order cannot be continued.
  GraphLayoutState foreign;
  foreign.lanes = {std::string(40, 'f')};
  EXPECT_FALSE(OrderLanes::start(*order, labels, foreign, 0).has_value());
}

}  // namespace
}  // namespace quorvanta::history
