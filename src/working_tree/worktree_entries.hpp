#pragma once
// Creating, renaming and deleting files and folders of the working tree from
// the file tree. File-system work only: no Git run, the index stays as it is,
// nothing goes to the undo journal or the operation log.
//
// Entry paths are relative to the working-tree root, "/"-separated, and are
// joined to the root exactly as received. Every check comes before the one
// file-system call that makes the change, so a refused call changes nothing.
// Paths whose first component is ".git" (in any capitalisation), and paths
// that resolve into the Git directory or the common Git directory, are
// refused, so that no action of the file tree can plant or move hooks or
// other repository internals.

#include <expected>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::working_tree::status {

// An empty new file; fails when anything already exists at the path.
std::expected<void, repository::RepositoryError> create_worktree_file(const std::string& path,
                                                                      std::string_view file_path);

// One new folder, not its parents; fails when anything already exists at the path.
std::expected<void, repository::RepositoryError> create_worktree_directory(
    const std::string& path, std::string_view directory_path);

// Moves a file, folder or symbolic link; never replaces an existing name
// (a dangling symbolic link counts as existing).
std::expected<void, repository::RepositoryError> rename_worktree_entry(const std::string& path,
                                                                       std::string_view old_path,
                                                                       std::string_view new_path);

// Removes a regular file (`is_directory` false) or an empty folder (true).
std::expected<void, repository::RepositoryError> delete_worktree_entry(const std::string& path,
                                                                       std::string_view entry_path,
                                                                       bool is_directory);

}  // namespace quorvanta::working_tree::status
