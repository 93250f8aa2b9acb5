#pragma once
// The index blobs of many paths at once: one `ls-files` listing of the whole
// index and one `cat-file --batch` run per 32 blobs, instead of two Git runs
// per path.

#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "repository/repository_error.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions::index {

// The paths that have a readable stage-0 entry, each with its blob and mode.
std::expected<std::unordered_map<std::string, BlobSnapshot>, repository::RepositoryError>
read_index_blobs(const std::filesystem::path& repository, const std::vector<std::string>& paths);

}  // namespace quorvanta::undo_actions::index
