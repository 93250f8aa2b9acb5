#pragma once
// Working-tree files as the journal sees them. Paths come from callers as
// repository-relative text; only plain relative paths inside the working tree
// are accepted. A file is read without following a symbolic link at its own
// place (the link itself is captured, mode "120000", its target as contents);
// the executable bit gives mode "100755". Every directory on the way is opened
// without following links, so neither a read nor a write ever leaves the
// working tree through one.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "repository/repository_error.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

// Refuses an empty or absolute path, an empty, "." or ".." component, a NUL
// byte, and any component that names a Git directory (".git" in any case, as
// Git refuses it).
std::expected<void, repository::RepositoryError> check_worktree_path(std::string_view path);

// The file at `path` in the working tree; absent without a working tree or when
// nothing can be found there. A directory or a file that cannot be read fails
// with "could not read working-tree file: " and the system's description.
std::expected<std::optional<BlobSnapshot>, repository::RepositoryError> read_worktree_blob(
    const std::optional<std::filesystem::path>& worktree, std::string_view path);

// Gives `path` the contents and mode of the snapshot, creating missing parent
// directories. A regular file replaces whatever non-directory was there, keeps
// the permission bits of a file it replaces except for the executable bits,
// which follow the mode; a "120000" snapshot becomes a symbolic link.
std::expected<void, repository::RepositoryError> write_worktree_file(
    const std::filesystem::path& worktree, std::string_view path, const BlobSnapshot& snapshot);

// Removes the file or link at `path`; nothing there is not an error.
std::expected<void, repository::RepositoryError> remove_worktree_file(
    const std::filesystem::path& worktree, std::string_view path);

}  // namespace quorvanta::undo_actions
