#pragma once
// The worktree listing the window asks for on every status poll, kept by
// repository while the files it is read from are unchanged: the repository's
// state files (HEAD, references, configuration), the common directory's
// `worktrees` folder and each entry in it, and each listed worktree's folder
// and its `.git` (so one removed outside is seen on the next poll).

#include <expected>
#include <filesystem>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::repository {

// What list_worktrees(path) answers, from the kept listing while it holds.
std::expected<std::vector<WorktreeSummary>, RepositoryError> kept_worktree_list(
    const std::filesystem::path& path);

}  // namespace quorvanta::repository
