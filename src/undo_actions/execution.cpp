/*
 * Takes the top entry off one of a repository's two stacks, runs one side of it, then pushes it
 * onto the opposite stack, or back onto the same one when the run failed. The stacks sit in a
 * shared journal keyed by repository; its lock is given up before the entry's operation runs and
 * taken again to put the entry away. One `redo` flag picks the source stack, the side to run and
 * the message, so the three agree. A separate read-only path reports what the tops of the stacks
 * would answer.
 */
#include "undo_actions/execution.hpp"

#include <fmt/format.h>

#include <utility>

#include "repository/inspection.hpp"
#include "undo_actions/head_anchor.hpp"
#include "undo_actions/journal.hpp"
#include "undo_actions/operations.hpp"

namespace quorvanta::undo_actions {
namespace {

using repository::RepositoryError;

// With `redo` false an entry travels from `undo` to `redo`, with true the other way. This and
// `target_stack` must stay mirror images, or a finished entry would return to the stack it came
// from.
std::vector<UndoEntry>& source_stack(UndoStacks& stacks, bool redo) {
  return redo ? stacks.redo : stacks.undo;
}
std::vector<UndoEntry>& target_stack(UndoStacks& stacks, bool redo) {
  return redo ? stacks.undo : stacks.redo;
}

// Runs one side of the entry, once everything it depends on still holds.
Ran run_side(const std::filesystem::path& repository, const UndoEntry& entry, bool redo) {
  const auto& operation = redo ? entry.redo : entry.undo;
  if (entry.head) {
    // The paths come from the side about to run. A side that changes no index entry yields none
    // and passes even if HEAD has moved.
    if (auto kept = require_head_keeps(repository, *entry.head, index_paths(operation)); !kept) {
      return std::unexpected(kept.error());
    }
  }
  return run_undo_operation(repository, operation);
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json to_json(const NextSteps& steps) {
  Json answer;
  answer["contractVersion"] = steps.contract_version;
  answer["undo"] = optional_text(steps.undo);
  answer["redo"] = optional_text(steps.redo);
  answer["undoBarrier"] = optional_text(steps.undo_barrier);
  return answer;
}

NextSteps next_steps(const std::filesystem::path& repository) {
  const auto key = repository_key(repository);
  auto journal = stacks().lock();
  // `find` rather than `[]`, so that asking about an unknown repository adds no empty stacks to
  // the journal.
  const auto found = journal->find(key);
  NextSteps steps;
  if (found == journal->end()) return steps;
  const auto& [undo, redo] = found->second;
  if (!undo.empty()) {
    if (const auto* barrier = std::get_if<UndoOperation::Barrier>(&undo.back().undo.value)) {
      steps.undo_barrier = barrier->message;
    } else {
      steps.undo = undo.back().undo_message;
    }
  }
  if (!redo.empty()) steps.redo = redo.back().redo_message;
  return steps;
}

std::expected<Json, std::string> to_json(const UndoActionResult& result) {
  auto repository = repository::write_json(result.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json answer;
  answer["contractVersion"] = result.contract_version;
  answer["repository"] = std::move(*repository);
  answer["message"] = result.message;
  return answer;
}

std::expected<UndoActionResult, RepositoryError> execute_stack_action(
    const std::filesystem::path& repository, bool redo) {
  const auto key = repository_key(repository);
  UndoEntry entry;
  {
    auto journal = stacks().lock();
    auto& source = source_stack((*journal)[key], redo);
    if (source.empty()) {
      return std::unexpected(
          RepositoryError::refused(redo ? "there is nothing to redo" : "there is nothing to undo"));
    }
    // The entry leaves the stack before it runs, so a second call made meanwhile cannot take the
    // same one.
    entry = std::move(source.back());
    source.pop_back();
  }

  // The journal is not locked while the operation runs.
  auto ran = run_side(repository, entry, redo);
  if (!ran) {
    auto journal = stacks().lock();
    // The stack is looked up again because the lock was released in between. `run_side` only reads
    // the entry, so it goes back unchanged.
    source_stack((*journal)[key], redo).push_back(std::move(entry));
    return std::unexpected(std::move(ran.error()));
  }
  // The other side gives back what this run took, as it found the repository.
  if (*ran) (redo ? entry.undo : entry.redo) = std::move(**ran);

  // Copied before the entry is moved into the other stack.
  auto message = redo ? entry.redo_message : entry.undo_message;
  auto journal = stacks().lock();
  target_stack((*journal)[key], redo).push_back(std::move(entry));
  auto summary = repository::open_repository(repository);
  if (!summary) {
    // The action is done and its entry has moved; say so, so it is not run twice.
    return std::unexpected(RepositoryError::refused(
        fmt::format("the {} was done, but the repository could not be read afterwards; refresh the "
                    "view: {}",
                    redo ? "redo" : "undo", summary.error().message())));
  }
  return UndoActionResult{1, std::move(*summary), std::move(message)};
}

}  // namespace quorvanta::undo_actions
