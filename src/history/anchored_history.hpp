#pragma once
// A history page opened around a chosen commit, as if the user had paged
// down to it: it starts a few rows above the commit, its lanes continue
// those of every row above, and its cursor continues from there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/commit_filter.hpp"
#include "history/graph_layout.hpp"
#include "history/history_page.hpp"
#include "history/history_reads.hpp"
#include "history/lane_checkpoints.hpp"
#include "history/reference_labels.hpp"
#include "history/walk_cache.hpp"
#include "history/walk_order.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

inline constexpr std::string_view kTargetOutsideFilter =
    "target commit is not reachable from the current history filter";
inline constexpr std::string_view kTargetOutsideWindow =
    "target commit is not reachable from the current history window";

struct AnchoredHistoryRequest {
  std::filesystem::path path;
  std::string query;
  std::string target;
  std::optional<std::uint64_t> limit;
  std::uint64_t generation = 0;
  std::vector<std::string> pinned_branches;
  // As in HistoryPageRequest.
  std::vector<std::string> tag_roots;
  CountsArrived counts_arrived;
};

// With `walks`, the walk of the page is kept for the page after it; with
// `checkpoints`, the lanes above the page are laid out from the nearest kept
// depth, and the depths passed on the way are kept; with `orders`, a page
// without a filter finds its target's row in the kept order of the roots
// (walk_order.hpp), read once when none is kept.
std::expected<CommitHistoryPage, repository::RepositoryError>
query_anchored_commit_history_with_pinned_branches(const AnchoredHistoryRequest& request,
                                                   WalkCache* walks,
                                                   LaneCheckpoints* checkpoints = nullptr,
                                                   WalkOrders* orders = nullptr);

// The full id of the commit a revision names.
std::expected<std::string, repository::RepositoryError> resolve_commit(
    const std::filesystem::path& repository, std::string_view revision);

std::expected<void, repository::RepositoryError> ensure_target_reachable(
    const std::filesystem::path& repository, const std::string& target,
    const std::vector<HistoryRoot>& roots);

// The target's raw offset in the date-ordered walk of the roots; it must
// also pass the filter.
std::expected<std::uint64_t, repository::RepositoryError> target_history_offset(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    const std::string& target, const CommitFilter& filter);

// Where the page starts: a third of the page size above the target (at
// least one row), not before the first row; the target itself for size 1.
std::uint64_t anchored_page_start(std::uint64_t target_offset, std::uint64_t size);

// Kept checkpoints and the key of the walk being laid out.
struct CheckpointUse {
  LaneCheckpoints& kept;
  const LaneCheckpointKey& key;
};

// The lane state just above raw offset `start`. The rows above are read and
// laid out one checkpoint interval at a time (the interval of `checkpoints`,
// else the default), so only one interval's commits are held at once.
std::expected<GraphLayoutState, repository::RepositoryError> layout_state_before_offset(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t start, const ReferenceLabelMap& labels, const CommitFilter& filter,
    const HistoryReads& reads, std::optional<CheckpointUse> checkpoints = std::nullopt);

}  // namespace quorvanta::history
