#pragma once
// Undo and redo: run the top entry of a repository's undo or redo stack, move
// it to the other stack after a success or put it back after a failure, and
// answer the repository as it is afterwards.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::undo_actions {

struct UndoActionResult {
  std::uint32_t contract_version = 1;
  repository::RepositorySummary repository;
  std::string message;  // the entry's undo or redo message
};

// {"contractVersion", "repository", "message"}; fails only on a path that is not valid UTF-8.
std::expected<Json, std::string> to_json(const UndoActionResult& result);

// What Undo and Redo would run next: the message each top entry answers when
// it runs, and the refusal of a barrier on top of the undo stack instead.
struct NextSteps {
  std::uint32_t contract_version = 1;
  std::optional<std::string> undo;
  std::optional<std::string> redo;
  std::optional<std::string> undo_barrier;
};

// {"contractVersion", "undo", "redo", "undoBarrier"}, absent values as null.
Json to_json(const NextSteps& steps);

// Reads the tops of the repository's stacks; changes nothing.
NextSteps next_steps(const std::filesystem::path& repository);

std::expected<UndoActionResult, repository::RepositoryError> execute_stack_action(
    const std::filesystem::path& repository, bool redo);

}  // namespace quorvanta::undo_actions
