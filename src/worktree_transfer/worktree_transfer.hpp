#pragma once
// Moving every uncommitted change (staged, unstaged and untracked) of one
// worktree to another worktree of the same repository, through a recovery
// stash: the changes are stashed in the source, applied in the destination and
// left there unstaged, and the stash is dropped only when all of that worked.
// When the destination step fails, the source gets its changes back from the
// stash and the stash is kept. Blocking: it runs Git.

#include <expected>
#include <filesystem>
#include <string>

#include "repository/repository_error.hpp"

namespace quorvanta::worktree_transfer {

using repository::RepositoryError;

// The message of the recovery stash made in the source.
inline constexpr std::string_view kRecoveryStashMessage = "Quorvanta move to worktree recovery";

std::expected<void, RepositoryError> move_changes(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination);

// This program's own refusal, read as the text alone.
RepositoryError refusal(std::string text);

}  // namespace quorvanta::worktree_transfer
