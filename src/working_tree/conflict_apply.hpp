#pragma once
// Resolving one conflict of a conflicted working-tree file: replacing one
// block with a side or custom text, or for a delete/modify conflict keeping
// one side's file or removing it. The change stays in the working tree; the
// file remains unmerged in the index until it is staged.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "repository/repository_error.hpp"
#include "undo_actions/records.hpp"
#include "working_tree/conflict_choice.hpp"
#include "working_tree/conflict_resolution.hpp"

namespace quorvanta::working_tree::conflict {

// Acts only on a path that the status lists as conflicted. With
// `expected_worktree` (the text the view showed) a file that reads differently
// now is refused. Files are handled as bytes: a side is written exactly as Git
// stores it, with its mode, and the rest of the file stays byte for byte.
// Answers a fresh reading of the file.
std::expected<ConflictResolutionPayload, repository::RepositoryError> apply_conflict_resolution(
    const std::string& repository_path, const std::string& file_path, std::size_t conflict_index,
    ConflictResolutionChoice choice, const std::optional<std::string>& custom_content,
    const std::optional<std::string>& expected_worktree);

// Stages 2 (current) and 3 (incoming) of an unmerged path, each with its
// exact bytes and mode; absent when that side deleted the file.
struct ConflictSides {
  std::optional<undo_actions::BlobSnapshot> current;
  std::optional<undo_actions::BlobSnapshot> incoming;
};
std::expected<ConflictSides, repository::RepositoryError> conflict_side_blobs(
    const std::filesystem::path& repository, const std::string& path);

}  // namespace quorvanta::working_tree::conflict
