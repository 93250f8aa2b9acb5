#pragma once
// Graph lanes for the history view.
//
// Commits are laid out one by one in display order against a lane state that
// the paging cursor carries from page to page, so the next page continues the
// same lanes. Each lane remembers the branch it was last drawn for: a vacated
// lane is not handed to a different branch for the next two rows, and the
// trunk branches (main, master, develop, also behind "origin/" or
// "upstream/") keep their lane when lines meet.
//
// In the lane state an empty text stands for "no entry": a lane that carries
// no line, a lane without a label. A reuse row of 0 means no reservation. The
// three lists may differ in length (a cursor may omit the last two); the
// layout reads a missing entry as empty and never looks for a vacant lane at
// or beyond the length of the label list.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/commit_summary.hpp"

namespace quorvanta::history {

// Rows a vacated lane stays reserved for its label: the row of its last
// commit plus this many.
inline constexpr std::uint64_t kReservationRows = 3;

struct GraphLayoutState {
  std::vector<std::string> lanes;                      // the commit each lane leads to next
  std::vector<std::string> lane_branch_labels;         // the label each lane was last given
  std::vector<std::uint64_t> lane_branch_reusable_at;  // first row another label may take it

  friend bool operator==(const GraphLayoutState&, const GraphLayoutState&) = default;
};

// Lays out the commits, whose first one sits at row `row_base`, writing
// lane, parent_lanes, passing_lanes and lane_count of each and updating the
// lane state. Reads id, parents and references.
void assign_graph_layout(std::span<CommitSummary> commits, std::vector<std::string>& lanes,
                         std::vector<std::string>& lane_branch_labels,
                         std::vector<std::uint64_t>& lane_branch_reusable_at,
                         std::uint64_t row_base);
inline void assign_graph_layout(std::span<CommitSummary> commits, GraphLayoutState& state,
                                std::uint64_t row_base) {
  assign_graph_layout(commits, state.lanes, state.lane_branch_labels,
                      state.lane_branch_reusable_at, row_base);
}

// The first lane from `start` on that carries no line, is not excluded, and
// is not reserved for a label other than `label` at `row`; a new lane when
// there is none. May extend the lists.
std::uint64_t vacant_lane_to_right(std::vector<std::string>& lanes,
                                   std::vector<std::string>& lane_branch_labels,
                                   std::vector<std::uint64_t>& lane_branch_reusable_at,
                                   std::uint64_t start, std::uint64_t row,
                                   std::optional<std::string_view> label,
                                   std::span<const std::uint64_t> excluded);

// Extends both lists up to the lane; with a label, gives the lane that label
// and reserves it until row + 3.
void set_lane_branch_label(std::vector<std::string>& lane_branch_labels,
                           std::vector<std::uint64_t>& lane_branch_reusable_at, std::uint64_t lane,
                           std::optional<std::string_view> label, std::uint64_t row);

// 0 for main, 1 for master, 2 for develop, each also behind one "origin/" or
// "upstream/"; none for any other label.
std::optional<std::uint8_t> trunk_branch_label_rank(std::optional<std::string_view> label);

}  // namespace quorvanta::history
