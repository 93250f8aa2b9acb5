#pragma once
// The recent list and the tab paths of the repository store.

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::repository {

inline constexpr std::size_t kRecentRepositoryLimit = 12;

// Puts the path first, without a second equal entry, and keeps the first 12.
void remember_repository(std::vector<std::filesystem::path>& recent,
                         const std::filesystem::path& path);

// One entry per path, in order; a path that does not open is reported as
// unavailable. Never fails.
std::vector<RecentRepository> inspect_recents(const std::vector<std::filesystem::path>& paths);

// The repository directory that holds the path: the nearest directory, the
// path's own resolved directory first, that has a `.git` entry or looks like
// a Git directory itself. None when the path does not exist; NotGitRepository
// for a file or a path outside any repository.
std::expected<std::optional<std::filesystem::path>, RepositoryError> session_repository_path(
    const std::filesystem::path& path);

// The path with links and ".." resolved, or the path as received.
std::filesystem::path resolved_or_given(const std::filesystem::path& path);

}  // namespace quorvanta::repository
