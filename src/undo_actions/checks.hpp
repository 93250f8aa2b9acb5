#pragma once
// The checks an undo or redo makes before it changes anything, and the small
// Git steps it runs. Every refusal is a Git-failure error with a fixed text.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "repository/repository_error.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

using Checked = std::expected<void, repository::RepositoryError>;

// The reference exists and points at `expected`; otherwise "cannot undo
// because {reference} no longer exists" or "... moved".
Checked require_ref_target(const std::filesystem::path& repository, const std::string& reference,
                           const std::string& expected);

// No tracked file has changes (untracked files do not count).
Checked require_clean_tracked_worktree(const std::filesystem::path& repository);

// HEAD stands on `reference`, or is detached when `reference` is "HEAD", so
// that a `reset --hard` moves only the reference the entry recorded.
Checked require_head_on(const std::filesystem::path& repository, const std::string& reference);

// Before the branch `reference` is deleted: when HEAD of this worktree stands
// on it, switches to `switch_back_to`, or refuses "cannot undo because
// {reference} is checked out; check out another branch first" when there is
// none; refuses "cannot undo because {reference} is checked out in {path}"
// when another worktree stands on it. Other references pass unchecked.
// Answers whether HEAD was switched away from the branch.
std::expected<bool, repository::RepositoryError> leave_branch_before_deleting(
    const std::filesystem::path& repository, const std::string& reference,
    const std::optional<CheckoutTarget>& switch_back_to);

// HEAD stands where a branch deletion left it: on the branch `target` names,
// or detached at its commit. Otherwise refuses "cannot redo because HEAD is no
// longer on {reference}" or "cannot redo because HEAD is no longer detached
// at {commit}".
Checked require_head_at(const std::filesystem::path& repository, const CheckoutTarget& target);

// The selector (as `stash list` prints `%gd`) of the stash entry whose commit
// is `commit`, or absent.
std::expected<std::optional<std::string>, repository::RepositoryError>
find_stash_reference_by_commit(const std::filesystem::path& repository, const std::string& commit);

// A Git run recorded in the operation log; its output is dropped.
Checked run_git(const std::filesystem::path& repository, const std::vector<std::string>& arguments);

// Switches to the branch, or detaches at the commit.
Checked checkout(const std::filesystem::path& repository, const CheckoutTarget& target);

}  // namespace quorvanta::undo_actions
