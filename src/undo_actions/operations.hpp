#pragma once
// Carrying out one operation of a journal entry. Each operation first checks
// that the repository is still in the state the entry expects, and refuses
// with a text naming what changed; a refusal changes nothing.

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "undo_actions/checks.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

// A run that succeeded, and when what it did depends on the state it met
// (a branch deletion that first had to take HEAD off the branch), the
// operation that gives back exactly that; none when the recorded inverse does.
using Ran = std::expected<std::optional<UndoOperation>, repository::RepositoryError>;

Ran run_undo_operation(const std::filesystem::path& repository, const UndoOperation& operation);

// Checks every change, then applies them (working tree, then index, path by
// path). Fails with "repository has no working tree" in a bare repository.
Checked apply_file_changes(const std::filesystem::path& repository,
                           const std::vector<FileChange>& changes);

}  // namespace quorvanta::undo_actions
