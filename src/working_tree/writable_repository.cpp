#include "working_tree/writable_repository.hpp"

#include "repository/inspection.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree {

using repository::RepositoryError;

std::expected<repository::RepositorySummary, RepositoryError> writable_repository(
    const std::string& path) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (summary->is_bare) {
    return std::unexpected(
        RepositoryError::refused("bare repositories do not have a working tree"));
  }
  return summary;
}

std::expected<repository::RepositorySummary, RepositoryError> writable_repository(
    std::string&& path) {
  const std::string owned = std::move(path);
  return writable_repository(owned);
}

std::expected<OpenedWithStatus, RepositoryError> open_with_status(const std::string& path) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto entries = status::status_entries_without_stats(summary->path);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return OpenedWithStatus{std::move(*summary), std::move(*entries)};
}

}  // namespace quorvanta::working_tree
