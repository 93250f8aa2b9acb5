#pragma once
// Bringing paths to the states a journal entry holds: every change is checked
// against the current state before anything is written, then applied: the
// working-tree files in order, then every index entry in one step.

#include <filesystem>
#include <vector>

#include "undo_actions/checks.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

// Each present side must be exactly in its `from` state; otherwise "cannot
// undo because {path} changed in the working tree" or "... in the index".
Checked check_file_changes(const std::filesystem::path& repository,
                           const std::filesystem::path& worktree,
                           const std::vector<FileChange>& changes);

// Applies checked changes; the first failure stops, earlier ones stay applied.
// The index entries are set after every working-tree file is written.
Checked apply_checked_file_changes(const std::filesystem::path& repository,
                                   const std::filesystem::path& worktree,
                                   const std::vector<FileChange>& changes);

}  // namespace quorvanta::undo_actions
