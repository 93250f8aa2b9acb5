#pragma once
// What mutating actions call after they changed a repository successfully:
// each recorder pushes one journal entry (an operation that reverses the
// action, one that repeats it, and the messages reported when either runs) or
// nothing. Actions that cannot be reversed locally push a barrier instead.
//
// Only the recorders that compare file snapshots can fail, while reading the
// current state; they push nothing then. The others always succeed.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "undo_actions/records.hpp"

namespace quorvanta::undo_actions {

using repository::RepositoryError;
using RecordResult = std::expected<void, RepositoryError>;

// The message actions that changed a remote pass to record_barrier.
inline constexpr std::string_view kRemoteBarrierMessage =
    "Cannot undo the last action because it changed a remote.";

// A barrier: undoing it always fails with the message.
RecordResult record_barrier(const std::filesystem::path& repository, std::string message);

// A reference moved from old_target to new_target; nothing is pushed when the
// two are equal. `checked_out`: the reference is the branch HEAD stands on, so
// running the move resets the working tree.
RecordResult record_ref_move(const std::filesystem::path& repository, const std::string& reference,
                             const std::string& old_target, const std::string& new_target,
                             bool checked_out, std::string_view label);

// Several references moved at once, each given as (reference, from = old
// target, to = new target). Moves with equal targets are dropped; nothing is
// pushed when none is left. `checked_out_reference` is the full name of the
// moved reference HEAD stands on, as checked_out_ref gives it.
RecordResult record_ref_moves(const std::filesystem::path& repository,
                              const std::vector<RefMoveChange>& moves,
                              const std::optional<std::string>& checked_out_reference,
                              std::string_view label);

// `switch_back_to`: for a branch created while HEAD stood elsewhere, what HEAD
// stood on, so that undoing the creation after the branch was checked out
// switches back there before it deletes the branch.
RecordResult record_ref_create(const std::filesystem::path& repository,
                               const std::string& reference, const std::string& target,
                               std::string_view label,
                               std::optional<CheckoutTarget> switch_back_to = std::nullopt);

// `target` is the object id the reference had before it was deleted.
RecordResult record_ref_delete(const std::filesystem::path& repository,
                               const std::string& reference, const std::string& target,
                               std::string_view label);

// A branch created at `target`; `before` is the repository as it was before,
// so that undoing it can switch back to what HEAD stood on.
RecordResult record_branch_create(const std::filesystem::path& repository,
                                  const std::string& branch, const std::string& target,
                                  const repository::RepositorySummary& before);

// What HEAD stands on, as a place to switch back to: the branch (also one
// without commits yet), or the commit of a detached HEAD.
CheckoutTarget checkout_target(const repository::HeadState& head);

// The full name of what HEAD stands on: "refs/heads/<name>" on a branch (also
// one without commits yet), "HEAD" when detached.
std::string checked_out_ref(const repository::RepositorySummary& summary);

// A stash commit and its message.
struct StashCommit {
  std::string commit;
  std::string message;
};

// Paths changed by the action; `snapshots` were taken before it. Nothing is
// pushed when no captured side differs now.
RecordResult record_file_changes(const std::filesystem::path& repository,
                                 const std::optional<std::filesystem::path>& worktree,
                                 std::string_view label, std::vector<FileSnapshot> snapshots);

// A stash applied, popped or dropped; a popped or dropped stash is passed as
// `removed` so that undoing stores it again. Nothing is pushed when no file
// changed and no stash was removed.
RecordResult record_stash_apply(const std::filesystem::path& repository,
                                const std::optional<std::filesystem::path>& worktree,
                                std::string_view label, std::vector<FileSnapshot> snapshots,
                                const std::optional<StashCommit>& removed);

// A stash made from unstaged changes; always pushes an entry.
RecordResult record_stash_create(const std::filesystem::path& repository,
                                 const std::optional<std::filesystem::path>& worktree,
                                 std::vector<FileSnapshot> snapshots, const StashCommit& created);

}  // namespace quorvanta::undo_actions
