#pragma once
// Moving whole files and directories between the working tree and the index:
// staging, staging everything, unstaging and untracking (removing from the
// index while keeping the files). Each records one undo entry for the staged
// copies it changed.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "working_tree/status_entry.hpp"

namespace quorvanta::working_tree {

using repository::RepositoryError;
using Selection = std::vector<std::string>;

std::expected<void, RepositoryError> stage_paths(const std::string& path, const Selection& paths);
std::expected<void, RepositoryError> stage_all(const std::string& path);
std::expected<void, RepositoryError> unstage_paths(const std::string& path, const Selection& paths);
std::expected<void, RepositoryError> untrack_paths(const std::string& path, const Selection& paths);

// The selected paths that name a status path or a directory above one, each
// once, in selection order. An empty selection and a path that is not a plain
// relative path inside the working tree are refused; other unknown paths are
// skipped or refused as asked.
std::expected<Selection, RepositoryError> validate_selected_paths(
    const std::vector<status::WorkingTreeEntry>& entries, const Selection& selection,
    bool skip_unknown);

// Refuses while a conflicted file in scope (all of them without a selection)
// still holds a complete conflict block.
std::expected<void, RepositoryError> reject_unresolved_conflict_markers(
    const repository::RepositoryPlace& place,
    const std::vector<status::WorkingTreeEntry>& entries, const std::optional<Selection>& selected);

// The status paths, in status order, that equal or lie below a selected path.
Selection undo_snapshot_paths(const std::vector<status::WorkingTreeEntry>& entries,
                              const Selection& selected);

}  // namespace quorvanta::working_tree
