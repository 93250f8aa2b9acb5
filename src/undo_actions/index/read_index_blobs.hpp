#pragma once
// The index blobs of many paths at once: one `ls-files` listing of the whole
// index (none when the caller knows the entries) and one `cat-file --batch`
// run per 32 blobs, instead of two Git runs per path.

#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include <optional>

#include "repository/repository_error.hpp"
#include "undo_actions/index/batch_formats.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions::index {

// Stage-0 entries the caller read from Git within the same action, by path:
// the entry, or none when the index held no stage-0 entry for the path.
using KnownEntries = std::unordered_map<std::string, std::optional<StageEntry>>;

// The paths that have a readable stage-0 entry, each with its blob and mode.
// A path named in `known` is taken from there, so only its blob is read; the
// index is listed only for the others.
std::expected<std::unordered_map<std::string, BlobSnapshot>, repository::RepositoryError>
read_index_blobs(const std::filesystem::path& repository, const std::vector<std::string>& paths,
                 const KnownEntries& known = {});

}  // namespace quorvanta::undo_actions::index
