#pragma once
// Opening a repository for an action that reads or changes its working tree.

#include <expected>
#include <string>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::working_tree {

// The summary of the repository at `path` (opened with the index-lock retry);
// a bare repository fails with "bare repositories do not have a working tree".
std::expected<repository::RepositorySummary, repository::RepositoryError> writable_repository(
    const std::string& path);
std::expected<repository::RepositorySummary, repository::RepositoryError> writable_repository(
    std::string&& path);

}  // namespace quorvanta::working_tree
