/*
 * Gathers what is known of an interrupted operation into one plan and turns that plan into JSON.
 * plan_operation_recovery opens the repository, gets the command lists for its state, then reads
 * the conflicts, rerere settings, merge drivers and commits. The first of these steps to fail ends
 * the call with its error, so a caller gets a complete plan or none.
 */
#include "operation_recovery/plan.hpp"

#include "history_actions/interactive_rebase.hpp"
#include "operation_recovery/recovery_commands.hpp"
#include "operation_recovery/recovery_git.hpp"
#include "repository/inspection.hpp"

namespace quorvanta::operation_recovery {
namespace {

// An absent text becomes JSON null, so the key is still there for the reader.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// An empty optional stays empty and reaches the JSON as null, not as a bare "git".
std::optional<std::string> displayed(const std::optional<GitArguments>& arguments) {
  if (!arguments) return std::nullopt;
  return display_command(*arguments);
}

}  // namespace

void to_json(Json& json, const OperationRecoveryPlan& plan) {
  json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["state"] = std::string(plan.state.name());
  json["conflictedPaths"] = plan.conflicted_paths;
  json["rerereEnabled"] = plan.rerere_enabled;
  json["rerereAutoupdate"] = plan.rerere_autoupdate;
  json["mergeDrivers"] = plan.merge_drivers;
  json["commits"] = plan.commits;
  json["canContinue"] = plan.can_continue;
  json["canSkip"] = plan.can_skip;
  json["canAbort"] = plan.can_abort;
  json["continueCommand"] = optional_text(plan.continue_command);
  json["skipCommand"] = optional_text(plan.skip_command);
  json["abortCommand"] = optional_text(plan.abort_command);
  json["safetyRef"] = optional_text(plan.safety_ref);
  json["originalHead"] = optional_text(plan.original_head);
}

std::expected<OperationRecoveryPlan, RepositoryError> plan_operation_recovery(
    const std::filesystem::path& path) {
  const auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  // Asked before the reads below, so a state with nothing to recover is refused without them.
  const auto commands = recovery_commands(summary->repository_state);
  if (!commands) return std::unexpected(commands.error());

  OperationRecoveryPlan plan;
  plan.state = summary->repository_state;
  auto paths = conflicted_paths(repository);
  if (!paths) return std::unexpected(std::move(paths.error()));
  plan.conflicted_paths = std::move(*paths);
  const auto enabled = git_config_bool(repository, "rerere.enabled");
  if (!enabled) return std::unexpected(enabled.error());
  const auto autoupdate = git_config_bool(repository, "rerere.autoupdate");
  if (!autoupdate) return std::unexpected(autoupdate.error());
  plan.rerere_enabled = *enabled;
  plan.rerere_autoupdate = *autoupdate;
  // Needs the conflicted paths stored above, since drivers are looked up for those paths alone.
  auto drivers = merge_drivers(repository, plan.conflicted_paths);
  if (!drivers) return std::unexpected(std::move(drivers.error()));
  plan.merge_drivers = std::move(*drivers);
  auto commits = operation_commits(repository, plan.state);
  if (!commits) return std::unexpected(std::move(commits.error()));
  plan.commits = std::move(*commits);
  // An interactive rebase this program started keeps its way back.
  if (auto reference = history_actions::interactive_rebase_recovery_reference(repository)) {
    plan.safety_ref = std::move(reference->first);
    plan.original_head = std::move(reference->second);
  }

  // Continue also needs an empty list of unmerged paths, while Skip and Abort depend on the state
  // alone. The command texts do not follow the flag: a merge with one unmerged path has
  // can_continue false but still shows "git merge --continue".
  plan.can_continue = commands->continue_command && plan.conflicted_paths.empty();
  plan.can_skip = commands->skip_command.has_value();
  plan.can_abort = commands->abort_command.has_value();
  plan.continue_command = displayed(commands->continue_command);
  plan.skip_command = displayed(commands->skip_command);
  plan.abort_command = displayed(commands->abort_command);
  return plan;
}

}  // namespace quorvanta::operation_recovery
