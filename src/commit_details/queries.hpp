#pragma once
// The entry points of the commit-details commands and of the other views that
// show a commit, a comparison, a file patch or a blame: each checks its
// arguments, opens the repository, and reads it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commit_details/blame.hpp"
#include "commit_details/details.hpp"
#include "commit_details/file_patch.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::commit_details {

std::expected<CommitDetailsPayload, RepositoryError> query_commit_details(
    const std::filesystem::path& path, std::string_view commit,
    const std::optional<std::string>& parent, std::uint64_t generation);

std::expected<CommitDetailsPayload, RepositoryError> query_compare_diff_details(
    const std::filesystem::path& path, std::string_view base, std::string_view target,
    std::uint64_t generation);

}  // namespace quorvanta::commit_details

namespace quorvanta::commit_details::patch {

std::expected<CommitFilePatchPayload, RepositoryError> query_commit_file_patch(
    const std::filesystem::path& path, std::string_view commit,
    const std::optional<std::string>& parent, const FilePatchRequest& request);

std::expected<CommitFilePatchPayload, RepositoryError> query_compare_file_patch(
    const std::filesystem::path& path, std::string_view base, std::string_view target,
    const FilePatchRequest& request);

// The range is checked before the repository is opened.
std::expected<LineBlamePayload, RepositoryError> query_line_blame(
    const std::filesystem::path& path, std::string_view revision, std::string_view file_path,
    std::uint64_t start_line, std::uint64_t end_line, std::uint64_t generation);

}  // namespace quorvanta::commit_details::patch
