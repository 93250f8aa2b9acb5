/*
 * Works out whether a local branch must be pushed before a workflow runs on it, and pushes it. The
 * plan compares the local head with what the remote answers right now, not with a remote-tracking
 * reference. The push does not repeat that comparison: it takes the head the caller expects and
 * refuses if the branch no longer points there. Both apply the same checks to the branch name and
 * the remote first.
 */
#include "remote_actions/workflow_branch_push.hpp"

#include <fmt/format.h>

#include "branch_actions/checks.hpp"
#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "remote_actions/output_fields.hpp"
#include "repository/inspection.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::remote_actions {
namespace {

constexpr std::string_view kUnexpectedAnswer =
    "Unexpected remote branch response; workflow was not started.";

// The plan's checks shared with the push: the branch name and the remote.
Result<void> check_branch_and_remote(const RepositorySummary& summary, std::string_view branch,
                                     std::string_view remote) {
  if (auto valid = validate_branch_name(summary.path, branch); !valid) return valid;
  return validate_remote(summary, remote);
}

}  // namespace

Json write_json(const WorkflowBranchPushPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["branch"] = plan.branch;
  json["remote"] = plan.remote;
  json["head"] = plan.head;
  json["needsPush"] = plan.needs_push;
  // Null says the count is unknown, which is not the same as zero.
  json["unpushedCommits"] = plan.unpushed_commits ? Json(*plan.unpushed_commits) : Json(nullptr);
  return json;
}

std::expected<Json, std::string> write_json(const std::optional<WorkflowBranchPushPlan>& plan) {
  return plan ? write_json(*plan) : Json(nullptr);
}

// A blank answer means the remote has no such branch. The answer is split as a whole, so a second
// advertised line makes more than two fields and is refused, as is a single line naming another
// reference.
Result<std::optional<std::string>> parse_remote_branch_answer(std::string_view answer,
                                                              std::string_view branch) {
  if (support::utf8::trim(answer).empty()) return std::optional<std::string>{};
  const auto fields = whitespace_fields(answer);
  if (fields.size() != 2 || fields[1] != fmt::format("refs/heads/{}", branch) ||
      !support::revision_text::is_object_id(fields[0])) {
    return std::unexpected(git_failure(std::string(kUnexpectedAnswer)));
  }
  return std::optional<std::string>(fields[0]);
}

Result<std::optional<WorkflowBranchPushPlan>> plan_workflow_branch_push(
    const std::filesystem::path& path, std::string_view branch, std::string_view remote) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  if (auto checked = check_branch_and_remote(*summary, branch, remote); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  const auto reference = fmt::format("refs/heads/{}", branch);
  auto head = optional_ref_target(repository, reference);
  if (!head) return std::unexpected(std::move(head.error()));
  // A branch that does not exist locally gives an empty optional, not an error.
  if (!*head) return std::optional<WorkflowBranchPushPlan>{};

  // Standard output only: what the transport writes on standard error is no
  // part of the remote's answer.
  auto answer = git_command::run_stdout(
      repository, {"ls-remote", "--heads", "--", std::string(remote), reference});
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto remote_commit = parse_remote_branch_answer(*answer, branch);
  if (!remote_commit) return std::unexpected(std::move(remote_commit.error()));

  WorkflowBranchPushPlan plan{std::string(branch), std::string(remote), **head, false, {}};
  // Sets the count and derives the need to push from it, so zero means no push. It moves the plan
  // out, so it may run only once, as the last step of a path.
  const auto counted = [&](Result<std::uint64_t> count) -> Result<std::optional<WorkflowBranchPushPlan>> {
    if (!count) return std::unexpected(std::move(count.error()));
    plan.unpushed_commits = *count;
    plan.needs_push = *count != 0;
    return std::optional(std::move(plan));
  };
  // Without a remote branch there is nothing to compare with, so the count is taken from the local
  // head alone.
  if (!*remote_commit) return counted(revision_count(repository, plan.head));
  const auto& remote_head = **remote_commit;
  if (remote_head == plan.head) {
    plan.unpushed_commits = 0;
    return std::optional(std::move(plan));
  }
  // The remote's commit may never have been fetched. Then the two histories cannot be compared
  // here, so the plan asks for a push and leaves the count empty.
  auto present = optional_ref_target(repository, fmt::format("{}^{{commit}}", remote_head));
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) {
    plan.needs_push = true;
    return std::optional(std::move(plan));
  }
  auto counts = branch_actions::counts_either_side(repository, remote_head, plan.head);
  if (!counts) return std::unexpected(std::move(counts.error()));
  // Only commits on the local side count. If the remote has two commits of its own and the local
  // branch three, the count is 3 and a push is needed; if the remote is merely ahead, the count is
  // 0 and none is.
  return counted(counts->only_right);
}

Result<RemoteActionResult> push_workflow_branch(const std::filesystem::path& path,
                                                std::string_view branch, std::string_view remote,
                                                std::string_view expected_head) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  if (auto checked = check_branch_and_remote(*summary, branch, remote); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The push below passes the remote without a preceding `--`, so a name that looks like an option
  // has to be stopped here.
  if (auto usable = refuse_option_like_remote(remote); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  const auto reference = fmt::format("refs/heads/{}", branch);
  auto head = optional_ref_target(repository, reference);
  if (!head) return std::unexpected(std::move(head.error()));
  // Covers a branch deleted since the plan as well as one that moved; the dereference is reached
  // only if the branch exists.
  if (!*head || **head != expected_head) {
    return std::unexpected(refusal(
        "The selected branch changed. Check it again before pushing and running the workflow."));
  }
  // The source is the checked commit ID, not the branch name, so a branch that moves after the
  // check cannot change what is pushed. The refspec has no leading plus sign, so it does not ask
  // Git to force the update.
  auto pushed = git_command::run_cancellable_operation(
      repository,
      {"push", "--progress", std::string(remote), fmt::format("{}:{}", expected_head, reference)},
      false);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  // Reached only after the push has succeeded, so a failed push records no barrier.
  if (auto recorded = record_remote_barrier(repository); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return remote_action_result(repository, std::move(*pushed));
}

}  // namespace quorvanta::remote_actions
