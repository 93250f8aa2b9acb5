#include "working_tree/writable_repository.hpp"

#include "repository/inspection.hpp"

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

}  // namespace quorvanta::working_tree
