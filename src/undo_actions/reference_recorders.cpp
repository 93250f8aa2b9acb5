// Recorders of barriers and reference changes: nothing to read, never fail.

#include <utility>

#include "undo_actions/journal.hpp"
#include "undo_actions/messages.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::undo_actions {

using Operation = UndoOperation;

// A barrier has no opposite, so the same operation and the same message fill both the undo and the
// redo side of the entry.
RecordResult record_barrier(const std::filesystem::path& repository, std::string message) {
  const Operation barrier{Operation::Barrier{message}};
  push_entry(repository, {barrier, barrier, message, message});
  return {};
}

RecordResult record_ref_move(const std::filesystem::path& repository, const std::string& reference,
                             const std::string& old_target, const std::string& new_target,
                             bool checked_out, std::string_view label) {
  // A move to the same target succeeds without an entry; otherwise the journal would gain a step
  // that changes nothing.
  if (old_target == new_target) return {};
  // The undo side comes first and has the targets swapped: a move from A to B is stored as undo B
  // to A and redo A to B.
  push_entry(repository,
             detail::labelled_entry(
                 {Operation::RefMove{reference, new_target, old_target, checked_out}},
                 {Operation::RefMove{reference, old_target, new_target, checked_out}}, label));
  return {};
}

RecordResult record_ref_moves(const std::filesystem::path& repository,
                              const std::vector<RefMoveChange>& moves,
                              const std::optional<std::string>& checked_out_reference,
                              std::string_view label) {
  // The batch is built in the forward direction, and one checked-out reference applies to the
  // whole of it.
  Operation::RefMoves redo{{}, checked_out_reference};
  for (const auto& move : moves) {
    if (move.from != move.to) redo.changes.push_back(move);
  }
  // When the filter above leaves nothing, no entry is written, as with a single unchanged move.
  if (redo.changes.empty()) return {};
  const Operation redo_operation{std::move(redo)};
  // The undo side is derived from the filtered redo, so both sides cover the same references.
  push_entry(repository, detail::labelled_entry(redo_operation.inverted(), redo_operation, label));
  return {};
}

RecordResult record_ref_create(const std::filesystem::path& repository,
                               const std::string& reference, const std::string& target,
                               std::string_view label,
                               std::optional<CheckoutTarget> switch_back_to) {
  // Both directions carry the switch-back target.
  push_entry(repository,
             detail::labelled_entry({Operation::RefDelete{reference, target, switch_back_to}},
                                    {Operation::RefCreate{reference, target, switch_back_to}},
                                    label));
  return {};
}

RecordResult record_ref_delete(const std::filesystem::path& repository,
                               const std::string& reference, const std::string& target,
                               std::string_view label) {
  // Mirrors record_ref_create with the sides exchanged; the target is kept so that undo can create
  // the reference again where it pointed.
  push_entry(repository, detail::labelled_entry({Operation::RefCreate{reference, target}},
                                                {Operation::RefDelete{reference, target}}, label));
  return {};
}

}  // namespace quorvanta::undo_actions
