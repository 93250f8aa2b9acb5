#pragma once
// The lane state above a row of a kept walk order, laid out with row numbers
// in place of ids and label numbers in place of label texts, so that the tens
// of thousands of rows above a deep page cost no record and no text each.
//
// The rules are those of graph_layout.hpp, step for step, for the state
// alone: the drawing of each row (its lane, parent lanes, passing lanes) is
// not made. Two labels are the same number exactly when their texts are
// equal, so the answer is the state assign_graph_layout leaves.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/graph_layout.hpp"
#include "history/reference_labels.hpp"
#include "history/walk_order.hpp"

namespace quorvanta::history {

class OrderLanes {
 public:
  // Starts from `state` at row `row` of the order; none when the state names
  // a commit the order does not hold.
  static std::optional<OrderLanes> start(const WalkOrder& order, const ReferenceLabelMap& labels,
                                         const GraphLayoutState& state, std::uint64_t row);

  // Lays out the rows from the current one up to `stop` (not included).
  void advance_to(std::uint64_t stop);

  [[nodiscard]] std::uint64_t row() const { return row_; }
  [[nodiscard]] GraphLayoutState state() const;

 private:
  // A lane's next commit, or a label: a row of the order (the text of its
  // id), a name of the label table (kNames + index), or none.
  using Code = std::int64_t;
  static constexpr Code kNone = -1;
  static constexpr Code kNames = Code{1} << 40;

  OrderLanes(const WalkOrder& order, std::uint64_t row) : order_(&order), row_(row) {}

  Code label_code(const std::string& text);
  [[nodiscard]] std::optional<std::uint8_t> rank(Code label) const;
  [[nodiscard]] Code label_entry(std::uint64_t lane) const;
  std::uint64_t vacant_lane(std::uint64_t start, Code label, const std::vector<std::uint64_t>& excluded);
  void set_label(std::uint64_t lane, Code label);
  void place(std::uint64_t row);

  const WalkOrder* order_;
  std::uint64_t row_;
  std::uint64_t run_start_ = 0;  // rows placed since here count as placed in this run
  std::vector<Code> lanes_;
  std::vector<Code> labels_;
  std::vector<std::uint64_t> reusable_at_;
  std::vector<std::string> names_;
  std::vector<std::optional<std::uint8_t>> name_ranks_;
  std::unordered_map<std::string, Code> name_codes_;
  std::unordered_map<std::uint64_t, Code> own_labels_;  // row -> its branch or remote label
  std::vector<std::uint64_t> freed_;
};

}  // namespace quorvanta::history
