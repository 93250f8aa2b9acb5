/*
 * Places commits row by row into numbered lanes. A lane's entry holds the id of the commit its
 * line runs down to, empty when no line runs there, and two parallel lists hold its branch label
 * and the row from which another label may take it. A commit settles in a lane waiting for it,
 * then makes lanes wait for its parents. The three lists belong to the caller and carry over
 * between calls, so one run continues the previous one.
 */
#include "history/graph_layout.hpp"

#include <algorithm>
#include <unordered_map>

namespace quorvanta::history {
namespace {

using Lane = std::uint64_t;

std::optional<std::string_view> entry(const std::vector<std::string>& list, Lane lane) {
  if (lane >= list.size() || list[lane].empty()) return std::nullopt;
  return list[lane];
}

// The first branch reference, else the first remote-tracking one; tags never
// label a lane.
std::optional<std::string_view> commit_branch_label(const CommitSummary& commit) {
  for (const auto kind : {ReferenceKind::Branch, ReferenceKind::Remote}) {
    for (const auto& reference : commit.references) {
      if (reference.kind == kind) return reference.name;
    }
  }
  return std::nullopt;
}

// Lays out commits one after the other, keeping its scratch lists between
// commits so that a long run allocates little.
class Layout {
 public:
  Layout(std::vector<std::string>& lanes, std::vector<std::string>& labels,
         std::vector<std::uint64_t>& reusable_at, std::size_t commit_count)
      : lanes_(lanes), labels_(labels), reusable_at_(reusable_at) {
    placed_.reserve(commit_count);
  }

  void place(CommitSummary& commit, std::uint64_t row) {
    const std::string_view id = commit.id;
    const auto own_label = commit_branch_label(commit);

    // Lane: the lowest one waiting for this commit; the others are freed.
    std::optional<Lane> found;
    freed_.clear();
    for (Lane lane = 0; lane < lanes_.size(); ++lane) {
      if (lanes_[lane] != id) continue;
      if (found) {
        lanes_[lane].clear();
        freed_.push_back(lane);
      } else {
        found = lane;
      }
    }
    // When no lane waits for the commit, it takes the lowest vacant one, searched under its branch
    // name or, without one, its id, so it passes over lanes still reserved for another label.
    const Lane lane = found ? *found
                            : vacant_lane_to_right(lanes_, labels_, reusable_at_, 0, row,
                                                   own_label ? *own_label : id, {});

    // The label this commit passes on to its lane: a trunk label stays
    // against a non-trunk branch.
    const auto lane_label = entry(labels_, lane);
    // On a lane labelled main, a commit labelled topic passes main on; on a lane labelled topic, a
    // commit labelled main passes main. An unlabelled commit keeps the lane's label, or gives its
    // own id when there is none.
    if (!own_label) {
      passed_label_.assign(lane_label ? *lane_label : id);
    } else if (lane_label && trunk_branch_label_rank(lane_label) &&
               !trunk_branch_label_rank(own_label)) {
      passed_label_.assign(*lane_label);
    } else {
      passed_label_.assign(*own_label);
    }
    const auto passed_rank = trunk_branch_label_rank(passed_label_);

    commit.passing_lanes.clear();
    for (Lane other = 0; other < lanes_.size(); ++other) {
      if (other != lane && !lanes_[other].empty()) commit.passing_lanes.push_back(other);
    }

    lanes_[lane].clear();
    set_lane_branch_label(labels_, reusable_at_, lane, passed_label_, row);
    // The key is a view of the commit's own id, so the records must stay in place with their ids
    // unchanged for the whole run.
    placed_.insert_or_assign(id, lane);

    commit.parent_lanes.clear();
    for (std::size_t index = 0; index < commit.parents.size(); ++index) {
      const std::string_view parent = commit.parents[index];
      const bool first = index == 0;
      const auto expected = std::ranges::find(lanes_, parent);
      if (expected != lanes_.end()) {
        const Lane joined = static_cast<Lane>(expected - lanes_.begin());
        if (!first) {
          commit.parent_lanes.push_back(joined);
          continue;
        }
        // The first parent's line stays in this lane even when another lane waits for the same
        // parent; both then hold its id until the parent is placed, which keeps the lowest and
        // frees the others.
        lanes_[lane].assign(parent);
        set_lane_branch_label(labels_, reusable_at_, lane, passed_label_, row);
        const auto joined_label = entry(labels_, joined);
        bool joins;
        // The line bends into the waiting lane only when that lane is at least as strong a trunk:
        // passing develop (2) beside main (0) joins, passing main beside develop stays. A label
        // that is no trunk joins only an equal label.
        if (passed_rank) {
          const auto joined_rank = trunk_branch_label_rank(joined_label);
          joins = joined_rank && *joined_rank <= *passed_rank;
        } else {
          joins = joined_label && *joined_label == passed_label_;
        }
        commit.parent_lanes.push_back(joins ? joined : lane);
      } else if (const auto placed = placed_.find(parent); placed != placed_.end()) {
        // The parent already has a row above this commit in this run, so the line goes to its lane
        // and no lane needs to wait for it.
        commit.parent_lanes.push_back(placed->second);
      } else if (first) {
        lanes_[lane].assign(parent);
        set_lane_branch_label(labels_, reusable_at_, lane, passed_label_, row);
        commit.parent_lanes.push_back(lane);
      } else {
        // A further parent opens a lane to the right. Lanes freed in this row are excluded because
        // their lines still end here, and without a label the search ignores reservations.
        const Lane opened =
            vacant_lane_to_right(lanes_, labels_, reusable_at_, lane + 1, row, std::nullopt, freed_);
        lanes_[opened].assign(parent);
        commit.parent_lanes.push_back(opened);
      }
    }

    // Trailing lanes without a line or a reservation go.
    while (!lanes_.empty() && lanes_.back().empty()) {
      const Lane last = lanes_.size() - 1;
      if (last < reusable_at_.size() && reusable_at_[last] > row) break;
      lanes_.pop_back();
      if (!labels_.empty()) labels_.pop_back();
      if (!reusable_at_.empty()) reusable_at_.pop_back();
    }

    commit.lane = lane;
    // The commit's own lane counts even where the trimming above dropped it.
    commit.lane_count = std::max<Lane>(lanes_.size(), lane + 1);
  }

 private:
  std::vector<std::string>& lanes_;
  std::vector<std::string>& labels_;
  std::vector<std::uint64_t>& reusable_at_;
  // Commits of this run by id (views into the run's records) to their lane.
  std::unordered_map<std::string_view, Lane> placed_;
  std::vector<Lane> freed_;
  std::string passed_label_;
};

}  // namespace

void assign_graph_layout(std::span<CommitSummary> commits, std::vector<std::string>& lanes,
                         std::vector<std::string>& lane_branch_labels,
                         std::vector<std::uint64_t>& lane_branch_reusable_at,
                         std::uint64_t row_base) {
  if (commits.empty()) return;
  Layout layout(lanes, lane_branch_labels, lane_branch_reusable_at, commits.size());
  for (std::size_t index = 0; index < commits.size(); ++index) {
    // Reservations are stored as absolute rows, so row_base must go on from the last run: with
    // 200, the fourth commit is row 203.
    layout.place(commits[index], row_base + index);
  }
}

std::uint64_t vacant_lane_to_right(std::vector<std::string>& lanes,
                                   std::vector<std::string>& lane_branch_labels,
                                   std::vector<std::uint64_t>& lane_branch_reusable_at,
                                   std::uint64_t start, std::uint64_t row,
                                   std::optional<std::string_view> label,
                                   std::span<const std::uint64_t> excluded) {
  for (Lane lane = start; lane < lane_branch_labels.size(); ++lane) {
    if (std::ranges::find(excluded, lane) != excluded.end()) continue;
    if (entry(lanes, lane)) continue;
    if (label) {
      const auto& lane_label = lane_branch_labels[lane];
      const bool reserved =
          lane < lane_branch_reusable_at.size() && lane_branch_reusable_at[lane] > row;
      // A vacant lane with another label is skipped only while its reservation lasts: with 50
      // stored, row 49 passes it over and row 50 may take it.
      if (!lane_label.empty() && lane_label != *label && reserved) continue;
    }
    if (lanes.size() <= lane) lanes.resize(lane + 1);
    if (lane_branch_reusable_at.size() <= lane) lane_branch_reusable_at.resize(lane + 1, 0);
    return lane;
  }
  lanes.emplace_back();
  lane_branch_labels.emplace_back();
  lane_branch_reusable_at.push_back(0);
  return lanes.size() - 1;
}

void set_lane_branch_label(std::vector<std::string>& lane_branch_labels,
                           std::vector<std::uint64_t>& lane_branch_reusable_at, std::uint64_t lane,
                           std::optional<std::string_view> label, std::uint64_t row) {
  if (lane_branch_labels.size() <= lane) lane_branch_labels.resize(lane + 1);
  if (lane_branch_reusable_at.size() <= lane) lane_branch_reusable_at.resize(lane + 1, 0);
  if (!label) return;
  // The caller's label may be a view of this very entry.
  if (lane_branch_labels[lane] != *label) lane_branch_labels[lane].assign(*label);
  lane_branch_reusable_at[lane] = row + kReservationRows;
}

std::optional<std::uint8_t> trunk_branch_label_rank(std::optional<std::string_view> label) {
  if (!label) return std::nullopt;
  std::string_view name = *label;
  // One remote prefix goes, so origin/main ranks 0 like main, while fork/main has no rank. A lower
  // rank is the stronger trunk.
  if (name.starts_with("origin/")) {
    name.remove_prefix(7);
  } else if (name.starts_with("upstream/")) {
    name.remove_prefix(9);
  }
  if (name == "main") return 0;
  if (name == "master") return 1;
  if (name == "develop") return 2;
  return std::nullopt;
}

}  // namespace quorvanta::history
