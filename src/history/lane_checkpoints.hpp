#pragma once
// Lane states kept at fixed depths of a walk, so that opening a page far
// down lays out the rows above it from the nearest kept depth instead of
// from the top.
//
// A checkpoint holds the lane state after the first `raw_offset` commits of
// the unfiltered walk, of which `rows` passed the filter. It belongs to one
// repository, query, set of roots (names and targets) and set of branch
// labels: the commits above a depth, and so the lanes there, follow from
// those alone. The kept checkpoints have a limit in bytes; the least recently
// used walk's checkpoints go first.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history/commit_summary.hpp"
#include "history/graph_layout.hpp"
#include "support/recent_bytes.hpp"
#include "history/reference_labels.hpp"

namespace quorvanta::history {

struct LaneCheckpointKey {
  std::string repository;
  std::string query;
  std::vector<HistoryRoot> roots;
  // Every branch and remote label with its commit, the only labels the
  // layout reads, in a fixed order.
  std::string branch_labels;

  friend bool operator==(const LaneCheckpointKey&, const LaneCheckpointKey&) = default;
};

LaneCheckpointKey lane_checkpoint_key(std::string repository, std::string query,
                                      std::vector<HistoryRoot> roots,
                                      const ReferenceLabelMap& labels);

struct LaneCheckpoint {
  std::uint64_t raw_offset = 0;
  std::uint64_t rows = 0;
  GraphLayoutState state;
};

class LaneCheckpoints {
 public:
  static constexpr std::uint64_t kDefaultInterval = 10'000;
  static constexpr std::size_t kDefaultByteLimit = 16u << 20;

  explicit LaneCheckpoints(std::size_t byte_limit = kDefaultByteLimit,
                           std::uint64_t interval = kDefaultInterval)
      : interval_(interval == 0 ? 1 : interval), walks_(byte_limit) {}

  // Checkpoints are kept at every multiple of the interval.
  [[nodiscard]] std::uint64_t interval() const { return interval_; }

  // The kept checkpoint of the key nearest above or at `offset`.
  [[nodiscard]] std::optional<LaneCheckpoint> nearest(const LaneCheckpointKey& key,
                                                      std::uint64_t offset);

  void keep(const LaneCheckpointKey& key, LaneCheckpoint checkpoint);

  [[nodiscard]] std::size_t bytes() const;
  [[nodiscard]] std::size_t byte_limit() const { return walks_.byte_limit(); }

 private:
  struct Walk {
    LaneCheckpointKey key;
    std::map<std::uint64_t, LaneCheckpoint> checkpoints;
    std::size_t bytes = 0;
  };

  // Drops checkpoints until the kept bytes are within the limit; the caller
  // holds the lock.
  void trim();

  std::uint64_t interval_;
  mutable std::mutex mutex_;
  support::RecentBytes<Walk> walks_;
};

// The checkpoints kept for the commands of this process.
LaneCheckpoints& shared_lane_checkpoints();

}  // namespace quorvanta::history
