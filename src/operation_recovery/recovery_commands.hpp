#pragma once
// What Continue, Skip and Abort run for each kind of interrupted operation.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "repository/records.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::operation_recovery {

using repository::RepositoryError;
using GitArguments = std::vector<std::string>;

struct RecoveryCommands {
  std::optional<GitArguments> continue_command;
  std::optional<GitArguments> skip_command;
  std::optional<GitArguments> abort_command;
};

// The commands of a state; a clean repository and a bisect have none to
// offer and are refused. Conflicted files without an operation get none.
std::expected<RecoveryCommands, RepositoryError> recovery_commands(
    repository::RepositoryState state);

// "git" and the words joined by spaces; the lists hold fixed words only.
std::string display_command(const GitArguments& arguments);

}  // namespace quorvanta::operation_recovery
