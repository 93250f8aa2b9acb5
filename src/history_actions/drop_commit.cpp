/*
 * Plans and carries out the removal of one commit from the checked-out branch. The plan finds the
 * commit on HEAD's first-parent line and collects it, with the commits after it, as the range to
 * replay. Execution builds that plan afresh, has it checked against the head and base the caller
 * passes in, then hands its order, base and head to the interactive rebase. A failed step ends the
 * call with that step's error, so the rebase starts only from a complete plan.
 */
#include "history_actions/drop_commit.hpp"

#include <algorithm>
#include <utility>

#include "history_actions/commit_walk.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/plan_prologue.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kDropNotOnBranch = "the commit is not on the current branch";
constexpr std::string_view kDropHistoryChanged =
    "repository history changed; review the drop action again";
constexpr ReplayRefusals kDropRefusals = {
    .needs_branch = "dropping a commit requires a checked out branch",
    .no_merges = "dropping commits does not support merge commits yet",
    .history_changed = kDropHistoryChanged,
    .needs_clean_tree = "dropping a commit requires a clean working tree",
};

}  // namespace

Json to_json(const DropCommitPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["commit"] = plan.commit;
  json["subject"] = plan.subject;
  write_replay_fields(json, plan);
  return json;
}

Result<DropCommitPlan> plan_drop_commit(const std::filesystem::path& path,
                                        std::string_view commit) {
  auto summary = branch_plan_repository(path, kDropRefusals);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  DropCommitPlan plan;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto resolved = resolve_commit(repository, commit);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  plan.commit = std::move(*resolved);

  auto line = first_parent_line(repository, plan.head);
  if (!line) return std::unexpected(std::move(line.error()));
  const auto found = std::ranges::find(*line, plan.commit);
  if (found == line->end()) return std::unexpected(refusal(std::string(kDropNotOnBranch)));
  // The line starts at HEAD, so adding one turns an index into a count: a commit at index 2 has
  // two commits above it, and three are replayed. HEAD itself, at index 0, gives a replay of one.
  auto replay = replayed_commits(repository, plan.head,
                                 static_cast<std::size_t>(found - line->begin()) + 1);
  if (!replay) return std::unexpected(std::move(replay.error()));
  // The line and the replay come from separate reads. The oldest replayed commit must be the one
  // to drop, or the base taken from this list would belong to another commit.
  if (replay->empty() || replay->front().id != plan.commit) {
    return std::unexpected(refusal(std::string(kDropHistoryChanged)));
  }
  auto base = replay_base(*replay, kDropRefusals);
  if (!base) return std::unexpected(std::move(base.error()));
  plan.base = std::move(*base);
  plan.commits = rebase_commit_list(*replay);
  plan.subject = replay->front().subject;

  // Local changes do not fail the plan; it lists them for the caller.
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  return plan;
}

Result<HistoryActionResult> execute_drop_commit(const std::filesystem::path& path,
                                                std::string_view commit,
                                                std::string_view expected_head,
                                                std::string_view expected_base) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto plan = plan_drop_commit(summary->path, commit);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (auto reviewed = refuse_unless_reviewed(*plan, expected_head, expected_base, kDropRefusals);
      !reviewed) {
    return std::unexpected(std::move(reviewed.error()));
  }

  RebaseEditorInstructions editor;
  editor.order = order_text(plan->commits);
  editor.drop = plan->commit;
  return run_interactive_rebase(*summary, plan->base, plan->head, editor,
                                "Drop commit " + plan->subject);
}

}  // namespace quorvanta::history_actions
