#pragma once
// A stash shown like a commit: its details against the commit it was made on,
// with the untracked files of a stash that kept them added, and the patch of
// one of its files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "commit_details/details.hpp"
#include "commit_details/file_patch.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::stash_actions {

using repository::RepositoryError;

std::expected<commit_details::CommitDetailsPayload, RepositoryError> query_stash_details(
    const std::filesystem::path& path, std::string_view reference, std::string_view expected_commit,
    std::uint64_t generation);

// `request.generation` is echoed; `request.old_path` plays no part in finding
// the file.
std::expected<commit_details::patch::CommitFilePatchPayload, RepositoryError>
query_stash_file_patch(const std::filesystem::path& path, std::string_view reference,
                       std::string_view expected_commit,
                       const commit_details::patch::FilePatchRequest& request);

}  // namespace quorvanta::stash_actions
