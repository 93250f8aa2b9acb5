#pragma once
// Collecting a repository's references: local branches with upstream counts,
// remote-tracking branches, and tags with the remotes that carry them.

#include <expected>
#include <filesystem>
#include <vector>

#include "references/repository_reference.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::references {

// The sorted list: branches, then remote branches, then tags, each by display
// name bytewise (a stable sort).
std::expected<std::vector<RepositoryReference>, repository::RepositoryError> collect_references(
    const std::filesystem::path& repository);

// The same through the Git command line.
std::expected<std::vector<RepositoryReference>, repository::RepositoryError> collect_cli_references(
    const std::filesystem::path& repository);

// The list order.
void sort_references(std::vector<RepositoryReference>& references);

}  // namespace quorvanta::references
