/*
 * Maps the state of a repository to the Git arguments for Continue, Skip and Abort, and writes
 * such a list as text. The lists leave out the word "git", which display_command puts in front.
 */
#include "operation_recovery/recovery_commands.hpp"

namespace quorvanta::operation_recovery {
namespace {

RecoveryCommands commands_of(const std::string& program, bool can_skip) {
  RecoveryCommands commands{GitArguments{program, "--continue"}, std::nullopt,
                            GitArguments{program, "--abort"}};
  // Otherwise the optional stays empty, which is how a merge shows that it has no skip.
  if (can_skip) commands.skip_command = GitArguments{program, "--skip"};
  return commands;
}

}  // namespace

std::expected<RecoveryCommands, RepositoryError> recovery_commands(
    repository::RepositoryState state) {
  using State = repository::RepositoryState;
  switch (state.value()) {
    case State::Conflict:
      // An empty set is a success, so a caller can still go on to list the conflicted files.
      return RecoveryCommands{};
    case State::Merge:
      return commands_of("merge", false);
    case State::Rebase:
      return commands_of("rebase", true);
    case State::CherryPick:
      return commands_of("cherry-pick", true);
    case State::Revert:
      return commands_of("revert", true);
    case State::Clean:
    case State::Bisect:
      break;
  }
  return std::unexpected(
      RepositoryError::refused("there is no recoverable Git operation in progress"));
}

std::string display_command(const GitArguments& arguments) {
  std::string text = "git";
  for (const auto& argument : arguments) text += " " + argument;
  return text;
}

}  // namespace quorvanta::operation_recovery
