#include "operation_recovery/execute.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "git_command/git_command.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/squash_stash.hpp"
#include "operation_recovery/recovery_commands.hpp"
#include "operation_recovery/recovery_git.hpp"
#include "repository/inspection.hpp"
#include "support/temporary_directory.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::operation_recovery {
namespace {

constexpr std::array<std::string_view, 3> kActionNames{"continue", "skip", "abort"};

constexpr std::string_view kOperationChanged =
    "repository operation changed; review the recovery action again";
constexpr std::string_view kUnresolvedPaths =
    "resolve and stage all conflicted paths before continuing: ";
constexpr std::string_view kNotAvailable = " is not available for the current Git operation";
constexpr std::string_view kSkipHooksCapability = "git_recovery_skip_hooks";
constexpr std::string_view kSkipHooksDetail =
    "Continued a resolved operation using a temporary command-scoped hooks directory.";

RepositoryError refusal(std::string text) { return RepositoryError::refused(std::move(text)); }

std::expected<OperationRecoveryAction, std::string> action_named(std::string_view name) {
  for (std::size_t index = 0; index < kActionNames.size(); ++index) {
    if (kActionNames[index] == name) {
      return OperationRecoveryAction(static_cast<OperationRecoveryAction::Value>(index));
    }
  }
  return std::unexpected("unknown variant `" + std::string(name) +
                         "`, expected one of `continue`, `skip`, `abort`");
}

const std::optional<GitArguments>& command_of(const RecoveryCommands& commands,
                                              OperationRecoveryAction action) {
  switch (action.value()) {
    case OperationRecoveryAction::Continue:
      return commands.continue_command;
    case OperationRecoveryAction::Skip:
      return commands.skip_command;
    case OperationRecoveryAction::Abort:
      break;
  }
  return commands.abort_command;
}

std::string joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& path : paths) {
    if (!text.empty()) text += ", ";
    text += path;
  }
  return text;
}

// The checks before anything that changes the repository runs: the argument
// list of the chosen action, or the refusal.
std::expected<GitArguments, RepositoryError> chosen_command(
    const repository::RepositorySummary& summary, repository::RepositoryState expected_state,
    OperationRecoveryAction action) {
  if (summary.repository_state != expected_state) {
    return std::unexpected(refusal(std::string(kOperationChanged)));
  }
  auto commands = recovery_commands(summary.repository_state);
  if (!commands) return std::unexpected(std::move(commands.error()));
  if (action.value() == OperationRecoveryAction::Continue) {
    auto paths = conflicted_paths(summary.path);
    if (!paths) return std::unexpected(std::move(paths.error()));
    if (!paths->empty())
      return std::unexpected(refusal(std::string(kUnresolvedPaths) + joined(*paths)));
  }
  const auto& command = command_of(*commands, action);
  if (!command)
    return std::unexpected(refusal(std::string(action.name()) + std::string(kNotAvailable)));
  return *command;
}

// Records that a continue without hooks worked with the Git program in use.
std::expected<void, RepositoryError> record_skip_hooks_capability() {
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  const auto executable = support::utf8::decode_lossy(git->program.native());
  tool_compatibility::record_agent_capability("git", executable, kSkipHooksCapability, "supported",
                                              kSkipHooksDetail);
  return {};
}

// What follows a run that left the repository clean: the interactive-rebase
// safety reference and state file go, then the kept local changes come back.
std::expected<void, RepositoryError> finish_ended_operation(
    const std::filesystem::path& repository) {
  history_actions::clear_interactive_rebase_plan_state(repository);
  return history_actions::squash_stash::restore_squash_stash(repository);
}

}  // namespace

std::string_view OperationRecoveryAction::name() const { return kActionNames[value_]; }

std::expected<OperationRecoveryAction, std::string> OperationRecoveryAction::from_json(
    const Json& value) {
  if (value.is_string()) return action_named(value.get_ref<const std::string&>());
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return action_named(value.begin().key());
  }
  return std::unexpected(std::string("invalid type: expected enum OperationRecoveryAction"));
}

std::expected<Json, std::string> write_json(const OperationRecoveryResult& result) {
  auto repository = repository::write_json(result.repository);
  if (!repository) return std::unexpected(std::move(repository.error()));
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["repository"] = std::move(*repository);
  json["output"] = result.output;
  return json;
}

std::expected<OperationRecoveryResult, RepositoryError> execute_operation_recovery_with_options(
    const std::filesystem::path& path, repository::RepositoryState expected_state,
    OperationRecoveryAction action, bool skip_hooks) {
  const auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  auto command = chosen_command(*summary, expected_state, action);
  if (!command) return std::unexpected(std::move(command.error()));
  if (action.value() == OperationRecoveryAction::Skip) {
    // A pending reword of the commit being skipped must not land on the next one.
    history_actions::discard_skipped_interactive_rebase_message(repository);
  }

  // A private, empty hooks directory for this one command, removed on every path.
  std::optional<support::TemporaryDirectory> hooks;
  GitArguments arguments;
  if (action.value() == OperationRecoveryAction::Continue && skip_hooks) {
    auto created = support::TemporaryDirectory::create("quorvanta-hooks-");
    if (!created) {
      return std::unexpected(
          refusal("could not create temporary hooks directory: " + created.error()));
    }
    hooks.emplace(std::move(*created));
    arguments = {"-c", "core.hooksPath=" + hooks->path().string()};
  }
  arguments.insert(arguments.end(), command->begin(), command->end());

  auto output = run_git(repository, arguments);
  git_command::record_operation_result(repository, arguments, output);
  if (!output) return std::unexpected(std::move(output.error()));

  const auto after = repository::open_repository(repository);
  if (!after) return std::unexpected(after.error());
  if (hooks) {
    if (auto recorded = record_skip_hooks_capability(); !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
  }
  if (after->repository_state == repository::RepositoryState::Clean) {
    if (auto finished = finish_ended_operation(after->path); !finished) {
      return std::unexpected(std::move(finished.error()));
    }
  }
  auto refreshed = repository::open_repository(repository);
  if (!refreshed) return std::unexpected(refreshed.error());
  return OperationRecoveryResult{std::move(*refreshed), std::move(*output)};
}

}  // namespace quorvanta::operation_recovery
