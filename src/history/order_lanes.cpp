/*
 * Replays the lane bookkeeping of the graph layout on integer codes. start turns a text state into
 * codes, advance_to places one row after another, and state turns the codes back into text.
 * Parallel vectors carry the result from row to row: the commit a lane waits for, its label, and
 * the row from which another label may take it. The helpers of place read row_, so rows are placed
 * strictly in order, and the walk order must outlive the object, which holds only a pointer to it.
 */
#include "history/order_lanes.hpp"

#include <algorithm>

namespace quorvanta::history {
namespace {

// The first branch label, else the first remote one; tags never label a lane.
const std::string* branch_label(const std::vector<CommitReferenceLabel>& list) {
  for (const auto kind : {ReferenceKind::Branch, ReferenceKind::Remote}) {
    for (const auto& label : list) {
      if (label.kind == kind) return &label.name;
    }
  }
  return nullptr;
}

}  // namespace

// Row 7's id gives 7, the third distinct name gives kNames + 2. Names are numbered by first use,
// so the numbers mean nothing outside this object.
OrderLanes::Code OrderLanes::label_code(const std::string& text) {
  // A text that is the id of a row is that row, whichever way it came.
  if (const auto row = order_->row_of(text)) return static_cast<Code>(*row);
  const auto [found, added] = name_codes_.try_emplace(text, kNames + static_cast<Code>(names_.size()));
  if (added) {
    names_.push_back(text);
    name_ranks_.push_back(trunk_branch_label_rank(text));
  }
  return found->second;
}

std::optional<std::uint8_t> OrderLanes::rank(Code label) const {
  if (label < kNames) return std::nullopt;  // an id is never a trunk name
  return name_ranks_[static_cast<std::size_t>(label - kNames)];
}

OrderLanes::Code OrderLanes::label_entry(std::uint64_t lane) const {
  return lane < labels_.size() ? labels_[lane] : kNone;
}

std::optional<OrderLanes> OrderLanes::start(const WalkOrder& order, const ReferenceLabelMap& labels,
                                            const GraphLayoutState& state, std::uint64_t row) {
  OrderLanes lanes(order, row);
  for (const auto& [commit, list] : labels) {
    const auto* name = branch_label(list);
    if (name == nullptr) continue;
    const auto commit_row = order.row_of(commit);
    if (!commit_row) continue;
    lanes.own_labels_.emplace(*commit_row, lanes.label_code(*name));
  }
  lanes.lanes_.reserve(state.lanes.size());
  for (const auto& next : state.lanes) {
    if (next.empty()) {
      lanes.lanes_.push_back(kNone);
      continue;
    }
    const auto next_row = order.row_of(next);
    // A commit without a row would never be placed, and its lane would stay taken for good.
    if (!next_row) return std::nullopt;
    lanes.lanes_.push_back(static_cast<Code>(*next_row));
  }
  for (const auto& label : state.lane_branch_labels) {
    lanes.labels_.push_back(label.empty() ? kNone : lanes.label_code(label));
  }
  lanes.reusable_at_ = state.lane_branch_reusable_at;
  return lanes;
}

GraphLayoutState OrderLanes::state() const {
  const auto text = [&](Code code) -> std::string {
    if (code == kNone) return {};
    if (code >= kNames) return names_[static_cast<std::size_t>(code - kNames)];
    return order_->id_text(static_cast<std::uint64_t>(code));
  };
  GraphLayoutState state;
  state.lanes.reserve(lanes_.size());
  for (const auto code : lanes_) state.lanes.push_back(text(code));
  state.lane_branch_labels.reserve(labels_.size());
  for (const auto code : labels_) state.lane_branch_labels.push_back(text(code));
  state.lane_branch_reusable_at = reusable_at_;
  return state;
}

// Takes the first lane from `start` that is not excluded, occupied or reserved for another label,
// else appends one. A lane with reusable_at_ 120 is closed to other labels at row 119 and open at
// row 120. With label kNone, reservations are not looked at.
std::uint64_t OrderLanes::vacant_lane(std::uint64_t start, Code label,
                                      const std::vector<std::uint64_t>& excluded) {
  for (auto lane = start; lane < labels_.size(); ++lane) {
    if (std::ranges::find(excluded, lane) != excluded.end()) continue;
    if (lane < lanes_.size() && lanes_[lane] != kNone) continue;
    if (label != kNone) {
      const auto lane_label = labels_[lane];
      const bool reserved = lane < reusable_at_.size() && reusable_at_[lane] > row_;
      if (lane_label != kNone && lane_label != label && reserved) continue;
    }
    if (lanes_.size() <= lane) lanes_.resize(lane + 1, kNone);
    if (reusable_at_.size() <= lane) reusable_at_.resize(lane + 1, 0);
    return lane;
  }
  lanes_.push_back(kNone);
  labels_.push_back(kNone);
  reusable_at_.push_back(0);
  return lanes_.size() - 1;
}

void OrderLanes::set_label(std::uint64_t lane, Code label) {
  if (labels_.size() <= lane) labels_.resize(lane + 1, kNone);
  if (reusable_at_.size() <= lane) reusable_at_.resize(lane + 1, 0);
  labels_[lane] = label;
  reusable_at_[lane] = row_ + kReservationRows;
}

void OrderLanes::place(std::uint64_t row) {
  const auto id = static_cast<Code>(row);
  const auto own = own_labels_.find(row);
  const Code own_label = own == own_labels_.end() ? kNone : own->second;

  std::optional<std::uint64_t> found;
  freed_.clear();
  // Several children may have left lanes waiting for this commit. The leftmost becomes its lane;
  // the others end here and go to freed_, which keeps this row's further parents from reusing them
  // at once.
  for (std::uint64_t lane = 0; lane < lanes_.size(); ++lane) {
    if (lanes_[lane] != id) continue;
    if (found) {
      lanes_[lane] = kNone;
      freed_.push_back(lane);
    } else {
      found = lane;
    }
  }
  static const std::vector<std::uint64_t> kNoneExcluded;
  const auto lane = found ? *found : vacant_lane(0, own_label != kNone ? own_label : id, kNoneExcluded);

  const auto lane_label = label_entry(lane);
  Code passed;
  // Without a label of its own the commit continues the lane's, or starts one named by its id. A
  // trunk name on the lane outlasts an own label that is no trunk name.
  if (own_label == kNone) {
    passed = lane_label != kNone ? lane_label : id;
  } else if (lane_label != kNone && rank(lane_label) && !rank(own_label)) {
    passed = lane_label;
  } else {
    passed = own_label;
  }

  // Emptied before the parents are looked at, so a commit without parents leaves its lane vacant,
  // though still reserved by set_label.
  lanes_[lane] = kNone;
  set_label(lane, passed);

  const auto parents = order_->parent_rows(row);
  for (std::size_t index = 0; index < parents.size(); ++index) {
    const auto parent = static_cast<Code>(parents[index]);
    const bool first = index == 0;
    const bool expected = std::ranges::find(lanes_, parent) != lanes_.end();
    if (expected) {
      // Another lane already waits for this parent. A first parent takes this lane too, and the
      // two merge when its row is placed.
      if (!first) continue;
      lanes_[lane] = parent;
      set_label(lane, passed);
    } else if (parents[index] >= run_start_ && parents[index] < row) {
      // Placed earlier in this run: only the drawing joins it.
    } else if (first) {
      lanes_[lane] = parent;
      set_label(lane, passed);
    } else {
      const auto opened = vacant_lane(lane + 1, kNone, freed_);
      lanes_[opened] = parent;
    }
  }

  // Only trailing lanes can go, since a lane's index is its position. An empty last lane stays
  // while its reservation runs.
  while (!lanes_.empty() && lanes_.back() == kNone) {
    const auto last = lanes_.size() - 1;
    if (last < reusable_at_.size() && reusable_at_[last] > row) break;
    lanes_.pop_back();
    if (!labels_.empty()) labels_.pop_back();
    if (!reusable_at_.empty()) reusable_at_.pop_back();
  }
}

void OrderLanes::advance_to(std::uint64_t stop) {
  stop = std::min<std::uint64_t>(stop, order_->size());
  // With run_start_ 100 and row 150, a parent at row 120 opens no lane, while one at row 90 still
  // does.
  run_start_ = row_;
  for (; row_ < stop; ++row_) place(row_);
}

}  // namespace quorvanta::history
