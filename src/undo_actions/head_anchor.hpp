#pragma once
// What an entry that restores index entries depends on besides the index
// itself: the commit HEAD stood on when it was recorded. Staged changes mean
// something only against that commit; once HEAD moved to a commit that changed
// one of the paths (a commit made right after staging, for example), putting
// the old index entry back would stage the reverse of committed work.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "repository/repository_error.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

// HEAD's commit now; absent while HEAD is unborn.
std::expected<HeadAnchor, repository::RepositoryError> read_head_anchor(
    const std::filesystem::path& repository);

// The paths whose index entry the operation changes.
std::vector<std::string> index_paths(const UndoOperation& operation);

// Succeeds when HEAD is still on the anchored commit, or when the commits
// between the two leave every path of `paths` as it was. Otherwise refuses:
// "cannot undo because the commit that followed changed what this would undo"
// when HEAD moved on by one commit from the anchor, "cannot undo because HEAD
// moved to a commit that changed what this would undo" for any other move.
std::expected<void, repository::RepositoryError> require_head_keeps(
    const std::filesystem::path& repository, const HeadAnchor& anchor,
    const std::vector<std::string>& paths);

}  // namespace quorvanta::undo_actions
