#pragma once
// Checking the paths the interface asks to open: working-tree paths must stay
// inside the worktree, local paths must name an existing file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "repository/repository_error.hpp"

namespace quorvanta::commit_details::opener {

using repository::RepositoryError;

// An absolute path inside the worktree, which need not exist. Refuses a NUL,
// line feed or carriage return, an absolute file path, ".." anywhere, a
// leading ".", and a path that leaves the worktree through a symbolic link.
std::expected<std::filesystem::path, RepositoryError> resolve_worktree_path(
    const std::filesystem::path& root, std::string_view file_path);

// As resolve_worktree_path, for an existing regular file.
std::expected<std::filesystem::path, RepositoryError> resolve_worktree_file(
    const std::filesystem::path& root, std::string_view file_path);

// The canonical path of an existing regular file named by an absolute path or
// one that begins with "~/"; a NUL, line feed or carriage return is refused.
std::expected<std::filesystem::path, RepositoryError> resolve_local_file(std::string_view path);

// True when `path` is `root` or lies below it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

// The image MIME type of a file name's extension, if it is one we preview.
std::optional<std::string> image_mime_type(const std::filesystem::path& path);

}  // namespace quorvanta::commit_details::opener
