#pragma once
// The checks before a move of changes; they change nothing.

#include <expected>
#include <filesystem>
#include <string>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::worktree_transfer::detail {

struct MoveEnds {
  repository::RepositorySummary source;
  repository::RepositorySummary destination;
};

// Both ends open as worktrees of one repository with no Git operation under
// way, the destination is an available worktree without changes, and the
// source has changes, none of them inside a submodule.
std::expected<MoveEnds, repository::RepositoryError> check_move(
    const std::filesystem::path& source, const std::filesystem::path& destination);

// `git status --porcelain --untracked-files=all` printed something.
std::expected<bool, repository::RepositoryError> has_changes(const std::filesystem::path& worktree);

}  // namespace quorvanta::worktree_transfer::detail
