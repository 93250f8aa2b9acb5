#pragma once
// What the review pane shows of an interrupted merge, rebase, cherry-pick or
// revert (or of conflicted files left by a stash) before the user picks
// Continue, Skip or Abort. Reading it changes nothing.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "operation_recovery/operation_commits.hpp"
#include "repository/records.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::operation_recovery {

struct OperationRecoveryPlan {
  repository::RepositoryState state;
  std::vector<std::string> conflicted_paths;
  bool rerere_enabled = false;
  bool rerere_autoupdate = false;
  std::vector<OperationRecoveryMergeDriver> merge_drivers;
  std::vector<OperationRecoveryCommit> commits;
  bool can_continue = false;
  bool can_skip = false;
  bool can_abort = false;
  std::optional<std::string> continue_command;
  std::optional<std::string> skip_command;
  std::optional<std::string> abort_command;
  std::optional<std::string> safety_ref;
  std::optional<std::string> original_head;
};
void to_json(Json& json, const OperationRecoveryPlan& plan);

std::expected<OperationRecoveryPlan, RepositoryError> plan_operation_recovery(
    const std::filesystem::path& path);

}  // namespace quorvanta::operation_recovery
