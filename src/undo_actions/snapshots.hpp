#pragma once
// Snapshots of paths taken before an action, and the changes that bring the
// paths back to them afterwards. Nothing here changes the repository.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/repository_error.hpp"
#include "undo_actions/index/read_index_blobs.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

// One snapshot per path, in order: the working-tree file and/or the stage-0
// index entry, as asked. Every path must be a plain relative path inside the
// working tree; the first error stops the snapshot. `known_index`: entries the
// caller read in this same action (index::read_index_blobs).
std::expected<std::vector<FileSnapshot>, repository::RepositoryError> snapshot_files(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    const std::vector<std::string>& paths, bool capture_worktree, bool capture_index,
    const index::KnownEntries& known_index = {});

// For every captured side that differs now from its snapshot, the change from
// the current state back to the snapshot; paths without one are left out.
std::expected<std::vector<FileChange>, repository::RepositoryError> file_changes_from_snapshots(
    const std::filesystem::path& repository, const std::optional<std::filesystem::path>& worktree,
    std::vector<FileSnapshot> snapshots);

// The stage-0 index entry of one path with its mode; absent when there is none
// (or only conflict stages).
std::expected<std::optional<BlobSnapshot>, repository::RepositoryError> read_index_blob(
    const std::filesystem::path& repository, std::string_view path);

}  // namespace quorvanta::undo_actions
