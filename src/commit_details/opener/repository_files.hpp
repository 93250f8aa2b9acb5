#pragma once
// The worktree file operations for a repository path: the repository is
// opened first, and a bare one is refused.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commit_details/opener/worktree_files.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::commit_details::opener {

// The absolute path of an existing regular file of the repository's worktree.
std::expected<std::filesystem::path, RepositoryError> resolve_worktree_file_path(
    const std::filesystem::path& repository, std::string_view file_path);

std::expected<void, RepositoryError> open_worktree_file(
    const std::filesystem::path& repository, std::string_view file_path,
    std::optional<std::uint32_t> line_number, const std::optional<std::string>& editor_path);

std::expected<void, RepositoryError> reveal_worktree_file(const std::filesystem::path& repository,
                                                          std::string_view file_path);

std::expected<WorktreeImagePreview, RepositoryError> load_worktree_image_preview(
    const std::filesystem::path& repository, std::string_view file_path);

}  // namespace quorvanta::commit_details::opener
