// Recorders that compare file snapshots with the state after the action.

#include <utility>

#include "undo_actions/head_anchor.hpp"
#include "undo_actions/journal.hpp"
#include "undo_actions/messages.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_actions/snapshots.hpp"

namespace quorvanta::undo_actions {
namespace {

// Pushes the entry whose undo operation is `undo` and whose redo repeats the
// action, anchored to the commit HEAD stands on now.
RecordResult push_reversible(const std::filesystem::path& repository, UndoOperation undo,
                             std::string_view label) {
  // Read before anything is pushed, so a failure here leaves the stacks as they were.
  auto head = read_head_anchor(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  // Must be taken before `undo` is moved from. Folding both into the call below would leave their
  // order to the compiler.
  auto redo = undo.inverted();
  auto entry = detail::labelled_entry(std::move(undo), std::move(redo), label);
  entry.head = std::move(*head);
  push_entry(repository, std::move(entry));
  return {};
}

}  // namespace

RecordResult record_file_changes(const std::filesystem::path& repository,
                                 const std::optional<std::filesystem::path>& worktree,
                                 std::string_view label, std::vector<FileSnapshot> snapshots) {
  auto changes = file_changes_from_snapshots(repository, worktree, std::move(snapshots));
  if (!changes) return std::unexpected(std::move(changes.error()));
  // An action that left every snapshot as it was adds no entry, so the stack gains no step that
  // changes nothing.
  if (changes->empty()) return {};
  return push_reversible(repository, {UndoOperation::FileChanges{std::move(*changes)}}, label);
}

RecordResult record_stash_apply(const std::filesystem::path& repository,
                                const std::optional<std::filesystem::path>& worktree,
                                std::string_view label, std::vector<FileSnapshot> snapshots,
                                const std::optional<StashCommit>& removed) {
  auto changes = file_changes_from_snapshots(repository, worktree, std::move(snapshots));
  if (!changes) return std::unexpected(std::move(changes.error()));
  // A removed stash needs an entry even when no file changed, because undoing must still store it
  // back. Only when both are missing is there nothing to record.
  if (changes->empty() && !removed) return {};
  std::optional<StashListChange> store;
  // Set only when the action also took the stash off the list. If the stash stayed there, `store`
  // remains absent and the undo has only files to restore.
  if (removed)
    store = StashListChange{StashListChange::Kind::Store, removed->commit, removed->message};
  return push_reversible(repository, {UndoOperation::Stash{std::move(store), std::move(*changes)}},
                         label);
}

RecordResult record_stash_create(const std::filesystem::path& repository,
                                 const std::optional<std::filesystem::path>& worktree,
                                 std::vector<FileSnapshot> snapshots, const StashCommit& created) {
  auto changes = file_changes_from_snapshots(repository, worktree, std::move(snapshots));
  if (!changes) return std::unexpected(std::move(changes.error()));
  // No check for empty `changes` here, unlike the two recorders above: the created stash is itself
  // something to undo, so the entry holds its `Drop` even with no file changes. The commit
  // identifies which stash is meant, since positions in the stash list shift as others are added.
  return push_reversible(
      repository,
      {UndoOperation::Stash{
          StashListChange{StashListChange::Kind::Drop, created.commit, created.message},
          std::move(*changes)}},
      "Stash unstaged changes");
}

}  // namespace quorvanta::undo_actions
