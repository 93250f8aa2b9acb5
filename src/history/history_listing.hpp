#pragma once
// What every history request starts with: the opened repository, the read
// choice, the references the filter matched and the history roots.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/commit_filter.hpp"
#include "history/filtered_collection.hpp"
#include "history/history_reads.hpp"
#include "history/walk_cache.hpp"
#include "history/walk_order.hpp"
#include "references/query_references.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

inline constexpr std::uint64_t kDefaultPageSize = 200;
inline constexpr std::uint64_t kMaxPageSize = 500;

// Absent gives 200, 0 gives 1, anything else at most 500.
std::uint64_t page_size(std::optional<std::uint64_t> limit);

struct OpenedHistory {
  repository::RepositorySummary summary;
  HistoryReads reads;
};

// Asks the read backend, opens the repository and makes the read choice.
std::expected<OpenedHistory, repository::RepositoryError> open_history(
    const std::filesystem::path& path);

struct HistoryListing {
  std::vector<references::RepositoryReference> references;  // those the query matched
  std::vector<HistoryRoot> roots;
};

// The matched references and the roots of the query.
std::expected<HistoryListing, repository::RepositoryError> history_listing(
    const repository::RepositorySummary& repository, const std::string& query,
    const std::vector<std::string>& pinned_branches);

// Where a page collects its commits: which listing, from where, how many.
struct PageCollection {
  const std::filesystem::path& repository;
  const std::string& query;
  const std::vector<HistoryRoot>& roots;
  std::uint64_t start = 0;
  std::uint64_t limit = 0;
  // Whether the page continues an earlier one, whose walk may be kept.
  bool continuing = false;
  // Kept orders of the walk: an unfiltered page that continues one (after a
  // jump) reads its records by id instead of walking to its start again.
  WalkOrders* orders = nullptr;
};

// The filtered collection of one page. With a walk cache and command-line
// reads the page runs on a kept walk (or starts one) and leaves it for the
// next page when there is one; otherwise it reads slices.
std::expected<FilteredCommits, repository::RepositoryError> collect_page(
    const PageCollection& page, const ReferenceLabelMap& labels, const CommitFilter& filter,
    const HistoryReads& reads, WalkCache* walks);

}  // namespace quorvanta::history
