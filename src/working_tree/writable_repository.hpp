#pragma once
// Opening a repository for an action that reads or changes its working tree.

#include <expected>
#include <string>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree {

// The summary of the repository at `path` (opened with the index-lock retry);
// a bare repository fails with "bare repositories do not have a working tree".
std::expected<repository::RepositorySummary, repository::RepositoryError> writable_repository(
    const std::string& path);
std::expected<repository::RepositorySummary, repository::RepositoryError> writable_repository(
    std::string&& path);

// Where the repository at `path` lives (repository::open_repository_place), for
// an action that reads what it needs of the state itself; a bare repository
// fails as above.
std::expected<repository::RepositoryPlace, repository::RepositoryError> writable_place(
    const std::string& path);

struct OpenedWithStatus {
  repository::RepositoryPlace place;
  std::vector<status::WorkingTreeEntry> entries;
  // What this opening's status read said of the index: as fresh as the
  // entries, never an answer kept from an earlier read.
  status::IndexSides index;
};

// The writable repository's place with its working-tree entries, without
// line counts, read afresh.
std::expected<OpenedWithStatus, repository::RepositoryError> open_with_status(
    const std::string& path);

}  // namespace quorvanta::working_tree
