#pragma once
// One page of the commit history as the graph shows it, with the cursor for
// the next page.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/commit_summary.hpp"
#include "history/following_line_counts.hpp"
#include "history/walk_cache.hpp"
#include "history/walk_order.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::history {

struct CommitHistoryPage {
  std::uint64_t generation = 0;
  repository::RepositorySummary repository;
  std::vector<CommitSummary> commits;
  std::optional<std::string> next_cursor;  // none on the last page
  // The tags the listing walks beyond its own roots (after a commit only
  // they reach was opened); written only when there are some.
  std::vector<std::string> tag_roots;
  // The commits the walk starts from; not part of the answer.
  std::vector<std::string> root_targets;
};
// contractVersion 1 first; the summary's path may not be representable.
std::expected<Json, std::string> write_json(const CommitHistoryPage& page);

struct HistoryPageRequest {
  std::filesystem::path path;
  std::string query;
  std::optional<std::string> cursor;
  std::optional<std::uint64_t> limit;
  std::uint64_t generation = 0;
  std::vector<std::string> pinned_branches;
  // Tags (full names) an earlier page of this view walked beyond the
  // listing's own roots; those still listed are walked again.
  std::vector<std::string> tag_roots;
  // Where the page's line counts go when it answers before they are read;
  // without one the page waits for them (following_line_counts.hpp).
  CountsArrived counts_arrived;
};

// The page after the cursor (the first page without one). With `walks` the
// page continues a kept walk where it can; without, every page reads its own
// slice. The answers are the same.
std::expected<CommitHistoryPage, repository::RepositoryError>
query_commit_history_with_pinned_branches(const HistoryPageRequest& request, WalkCache* walks,
                                          WalkOrders* orders = nullptr);

}  // namespace quorvanta::history
