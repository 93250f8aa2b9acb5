/*
 * Builds the reverse of a recorded change from copies, with the state before and the state after
 * exchanged. For files the work goes down from the operation to each path and then to each side of
 * it. No repository is read, so what is learned only while an operation runs, such as whether HEAD
 * had to leave a branch, cannot be reflected here.
 */
#include "undo_actions/records.hpp"

#include <utility>

#include "support/overloaded.hpp"

namespace quorvanta::undo_actions {
namespace {

std::vector<FileChange> inverted_changes(const std::vector<FileChange>& changes) {
  std::vector<FileChange> result;
  result.reserve(changes.size());
  for (const auto& change : changes) result.push_back(change.inverted());
  return result;
}

using support::Overloaded;

}  // namespace

FileChange FileChange::inverted() const {
  // A side that is absent stays absent, so the inverse leaves alone what the change itself left
  // alone.
  FileChange result{path, std::nullopt, std::nullopt};
  if (worktree) result.worktree = worktree->inverted();
  if (index) result.index = index->inverted();
  return result;
}

UndoOperation UndoOperation::inverted() const {
  return std::visit(Overloaded{
                        [](const FileChanges& operation) -> UndoOperation {
                          return {FileChanges{inverted_changes(operation.changes)}};
                        },
                        [](const RefCreate& operation) -> UndoOperation {
                          // `check_out` has no place in a deletion and is dropped; the deletion
                          // finds out for itself whether HEAD stands on the branch.
                          return {RefDelete{operation.reference, operation.target,
                                            operation.switch_back_to}};
                        },
                        [](const RefDelete& operation) -> UndoOperation {
                          // `check_out` keeps its default of false, as nothing here tells whether
                          // the deletion will take HEAD off the branch.
                          return {RefCreate{operation.reference, operation.target,
                                            operation.switch_back_to}};
                        },
                        [](const RefMove& operation) -> UndoOperation {
                          // The order of the arguments does the exchange: a move that expects A
                          // and targets B becomes one that expects B and targets A.
                          return {RefMove{operation.reference, operation.target, operation.expected,
                                          operation.checked_out}};
                        },
                        [](const RefMoves& operation) -> UndoOperation {
                          RefMoves result{{}, operation.checked_out_reference};
                          result.changes.reserve(operation.changes.size());
                          for (const auto& change : operation.changes) {
                            // `to` is passed in the place of `from` and the other way round, while
                            // the order of the references stays the same.
                            result.changes.push_back({change.reference, change.to, change.from});
                          }
                          return {std::move(result)};
                        },
                        [](const BranchCreate& operation) -> UndoOperation {
                          // Only `remove` is flipped; `check_out` is not passed on and so falls
                          // back to its default of true, which matters only when the result
                          // creates the branch.
                          return {BranchCreate{operation.previous_head, operation.branch,
                                               operation.target, !operation.remove}};
                        },
                        [](const Barrier& operation) -> UndoOperation { return {operation}; },
                        [](const Stash& operation) -> UndoOperation {
                          Stash result{operation.stash, inverted_changes(operation.changes)};
                          if (result.stash) {
                            // Storing and dropping undo each other. The commit and message are
                            // kept in both directions, because a later `Store` needs them to list
                            // the stash again.
                            result.stash->kind = result.stash->kind == StashListChange::Kind::Store
                                                     ? StashListChange::Kind::Drop
                                                     : StashListChange::Kind::Store;
                          }
                          return {std::move(result)};
                        },
                    },
                    value);
}

}  // namespace quorvanta::undo_actions
