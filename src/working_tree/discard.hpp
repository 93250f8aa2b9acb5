#pragma once
// Throwing away working-tree changes, of one file or of the whole working
// tree. Tracked files are put back by Git; untracked files are deleted here,
// only inside the working tree, never through a symbolic link that leads out
// of it and never a directory. Both actions record one undo entry that brings
// back the files and staged copies they changed.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree {

// Restores one changed file from the index, or deletes it when it is untracked.
std::expected<void, repository::RepositoryError> discard_path(const std::string& path,
                                                              const std::string& file_path);

// Resets tracked files to HEAD (in a repository without commits, unstages the
// new files) and deletes every untracked file; ignored files stay. A file that
// has vanished in the meantime counts as discarded.
std::expected<void, repository::RepositoryError> discard_all(const std::string& path);

// Deletes the untracked file or link at `relative` below `worktree`, after
// checking that it is a plain relative path whose parent lies inside the
// working tree and that it is not a directory.
std::expected<void, repository::RepositoryError> remove_untracked_file(
    const std::filesystem::path& worktree, std::string_view relative);

}  // namespace quorvanta::working_tree
