#pragma once
// Putting local changes away in a new stash: everything with the untracked
// files, only what is staged, or only what is not staged (keeping the index).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "stash_actions/stash_list.hpp"

namespace quorvanta::stash_actions {

// The given message trimmed, or "Stash on <branch>" / "Stash on detached HEAD"
// when it is blank.
std::string stash_message(std::string_view message, const repository::HeadState& head);

// Changed tracked files first, then untracked files that are not ignored;
// each once. Directories in the working tree are left out.
std::expected<std::vector<std::string>, RepositoryError> unstaged_stash_paths(
    const std::filesystem::path& repository, const std::filesystem::path& worktree);

std::expected<StashList, RepositoryError> create_stash(const std::filesystem::path& path,
                                                       std::string_view message);
std::expected<StashList, RepositoryError> create_staged_stash(const std::filesystem::path& path,
                                                              std::string_view message);
// Recorded in the undo journal as "Stash unstaged changes".
std::expected<StashList, RepositoryError> create_unstaged_stash(const std::filesystem::path& path,
                                                                std::string_view message);

}  // namespace quorvanta::stash_actions
