/*
 * Opens a repository and turns away bare ones, so callers can count on a working tree. Errors from
 * opening or from the status read are passed on unchanged. open_with_status builds on
 * writable_place, so a bare repository is refused before any status is read.
 */
#include "working_tree/writable_repository.hpp"

#include "repository/inspection.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree {

using repository::RepositoryError;

namespace {

RepositoryError bare_refusal() {
  return RepositoryError::refused("bare repositories do not have a working tree");
}

}  // namespace

std::expected<repository::RepositorySummary, RepositoryError> writable_repository(
    const std::string& path) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (summary->is_bare) return std::unexpected(bare_refusal());
  return summary;
}

std::expected<repository::RepositorySummary, RepositoryError> writable_repository(
    std::string&& path) {
  // A named variable is an lvalue, so the call below picks the const reference overload and not
  // this one again.
  const std::string owned = std::move(path);
  return writable_repository(owned);
}

std::expected<repository::RepositoryPlace, RepositoryError> writable_place(const std::string& path) {
  auto place = repository::open_repository_place(path);
  if (!place) return std::unexpected(std::move(place.error()));
  if (place->is_bare) return std::unexpected(bare_refusal());
  return place;
}

std::expected<OpenedWithStatus, RepositoryError> open_with_status(const std::string& path) {
  auto place = writable_place(path);
  if (!place) return std::unexpected(std::move(place.error()));
  // Uses the path the opening answered, not the one passed in.
  auto read = status::status_entries_with_index(place->path);
  if (!read) return std::unexpected(std::move(read.error()));
  return OpenedWithStatus{std::move(*place), std::move(read->entries), std::move(read->index)};
}

}  // namespace quorvanta::working_tree
