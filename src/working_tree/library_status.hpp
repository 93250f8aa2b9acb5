#pragma once
// The working-tree status read in this process through libgit2, with the
// staged and unstaged line counts. It answers the plain cases only and gives
// up, with a reason, at every setting, repository feature, status or path
// where its answer could differ from `git status` and `git diff --numstat`;
// the command line then answers. It never writes the index.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <git2.h>

#include "repository/repository_error.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::working_tree::status::library {

// The entries as the command-line reader gives them: tracked entries in path
// order, then untracked ones; untracked files are line-counted below
// `worktree` when it is given.
std::expected<Entries, RepositoryError> collect(const std::filesystem::path& repository,
                                                const std::optional<std::filesystem::path>& worktree);

// Writes one diff's line counts into the entries of the same paths: the
// staged pair when `staged`, else the unstaged pair.
std::expected<void, RepositoryError> apply_stats(git_diff* diff, Entries& entries, bool staged);

RepositoryError error(std::string reason);

}  // namespace quorvanta::working_tree::status::library
