/*
 * Moves the checked-out branch to a commit that descends from its head, by way of git merge
 * --ff-only. Planning reads the branch, head and target, and fills in commits and file counts when
 * the target lies ahead; otherwise the plan still succeeds, with fast_forward_possible left false.
 * Execution plans again and turns what the plan merely reports, such as local changes or an
 * impossible move, into refusals. After the merge it reopens the repository, since the first
 * summary describes the state before the move, and records the move for undo.
 */
#include "history_actions/fast_forward.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "git_command/git_command.hpp"
#include "history_actions/file_preview.hpp"
#include "history_actions/plan_prologue.hpp"
#include "repository/inspection.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kDetached = "fast-forward requires a checked-out branch";
constexpr std::string_view kNoCommit = "fast-forward requires a checked-out branch with a commit";
constexpr std::string_view kFastForwardHeadChanged = "HEAD changed; review the fast-forward action again";
constexpr std::string_view kFastForwardHistoryChanged =
    "repository history changed; review the fast-forward action again";
constexpr std::string_view kFastForwardDirty = "fast-forward requires a clean working tree";

// The name of the branch HEAD is on, refused unless it has a commit.
Result<std::string> checked_out_branch(const RepositorySummary& summary) {
  if (std::holds_alternative<repository::DetachedHead>(summary.head)) {
    return std::unexpected(refusal(std::string(kDetached)));
  }
  // A branch without a commit is unborn: it has a name but no head to move forward from. A head
  // state that is neither detached nor a branch makes get_if return null and gets the same
  // refusal.
  const auto* branch = std::get_if<repository::BranchHead>(&summary.head);
  if (branch == nullptr || !branch->commit) return std::unexpected(refusal(std::string(kNoCommit)));
  return branch->name;
}

// The plan's own steps once the repository is open.
Result<FastForwardPlan> plan_in(const RepositorySummary& summary, std::string_view target) {
  const auto& repository = summary.path;
  FastForwardPlan plan;
  auto branch = checked_out_branch(summary);
  if (!branch) return std::unexpected(std::move(branch.error()));
  plan.branch = std::move(*branch);

  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto resolved = resolve_commit(repository, target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  plan.target = std::move(*resolved);
  auto subject = commit_subject(repository, plan.target);
  if (!subject) return std::unexpected(std::move(subject.error()));
  plan.subject = std::move(*subject);

  // Equal commits skip the ancestry test, because Git counts a commit as its own ancestor and the
  // plan would otherwise call an empty move possible.
  if (plan.target != plan.head) {
    auto ahead = is_ancestor(repository, plan.head, plan.target);
    if (!ahead) return std::unexpected(std::move(ahead.error()));
    // With head A and target C on a line A, B, C, A is an ancestor and the details are filled in.
    // If the two have diverged, the lists stay empty and the counts zero.
    if (*ahead) {
      auto preview = file_preview(repository, plan.head, plan.target);
      if (!preview) return std::unexpected(std::move(preview.error()));
      plan.files = std::move(preview->files);
      plan.additions = preview->additions;
      plan.deletions = preview->deletions;
      auto commits = rebase_commits(repository, plan.head, plan.target);
      if (!commits) return std::unexpected(std::move(commits.error()));
      plan.commits = std::move(*commits);
      plan.fast_forward_possible = true;
    }
  }

  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  return plan;
}

}  // namespace

Json to_json(const FastForwardPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["target"] = plan.target;
  json["head"] = plan.head;
  json["branch"] = plan.branch;
  json["subject"] = plan.subject;
  json["commits"] = plan.commits;
  json["files"] = plan.files;
  json["additions"] = plan.additions;
  json["deletions"] = plan.deletions;
  json["dirtyPaths"] = plan.dirty_paths;
  json["fastForwardPossible"] = plan.fast_forward_possible;
  return json;
}

Result<FastForwardPlan> plan_fast_forward(const std::filesystem::path& path,
                                          std::string_view target) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return plan_in(*summary, target);
}

Result<HistoryActionResult> execute_fast_forward(const std::filesystem::path& path,
                                                 std::string_view target,
                                                 std::string_view expected_head,
                                                 std::string_view expected_target) {
  auto first = history_action_repository(path);
  if (!first) return std::unexpected(std::move(first.error()));
  const auto& repository = first->path;

  // This check comes ahead of the plan so that a moved HEAD gets its own message and costs no diff
  // or commit listing.
  if (auto head = head_as_reviewed(repository, expected_head, kFastForwardHeadChanged); !head) {
    return std::unexpected(std::move(head.error()));
  }

  auto plan = plan_fast_forward(repository, target);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The plan reads HEAD again, so a move since the check above is caught here. The target is
  // compared as resolved: if the caller passed a branch name that has since gained a commit, its
  // id differs from expected_target and the call is refused.
  if (plan->head != expected_head || plan->target != expected_target) {
    return std::unexpected(refusal(std::string(kFastForwardHistoryChanged)));
  }
  if (!plan->dirty_paths.empty()) return std::unexpected(refusal(std::string(kFastForwardDirty)));
  if (!plan->fast_forward_possible) {
    return std::unexpected(
        refusal(fmt::format("{} cannot fast-forward to the selected commit", plan->branch)));
  }

  const auto reference = undo_actions::checked_out_ref(*first);
  // The merge gets the resolved id rather than the caller's text, so it goes to the very commit
  // compared above. With --ff-only Git fails instead of making a merge commit.
  auto output = git_command::run_operation(repository, {"merge", "--ff-only", plan->target});
  if (!output) return std::unexpected(std::move(output.error()));
  auto second = repository::open_repository(repository);
  if (!second) return std::unexpected(std::move(second.error()));
  // The undo entry needs the head as it stands after the merge. The result of recording it is
  // dropped, since the branch has already moved and the caller should still get the merge's
  // outcome.
  auto new_head = read_head(second->path);
  if (!new_head) return std::unexpected(std::move(new_head.error()));
  (void)undo_actions::record_ref_move(second->path, reference, plan->head, *new_head, true,
                                      fmt::format("Fast-forward {}", plan->branch));
  return HistoryActionResult{std::move(*second), std::move(*new_head), std::move(*output)};
}

}  // namespace quorvanta::history_actions
