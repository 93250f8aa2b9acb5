/*
 * Plans and runs the move of one commit next to another on the checked-out branch. Planning
 * resolves both commits, locates them on the first-parent line, reads the commits from the head
 * down to the older of the two, and rearranges that list in memory. Execution builds the plan
 * afresh, checks it against the head and base the caller expects, and then hands the order to the
 * interactive rebase. A failed step returns its error at once, so the rebase starts only after the
 * checks before it have passed.
 */
#include "history_actions/commit_reorder.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "history_actions/commit_walk.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/plan_prologue.hpp"
#include "support/json_enum.hpp"

namespace quorvanta::history_actions {
namespace {

// Position is all that ties a name to its enumerator, so the names must stay in the order of
// CommitReorderPlacement.
constexpr std::array<std::string_view, 2> kPlacementNames = {"before", "after"};
constexpr std::string_view kSameCommit = "drag a commit onto an adjacent commit";
constexpr std::string_view kSourceNotOnBranch = "the dragged commit is not on the current branch";
constexpr std::string_view kTargetNotOnBranch = "the target commit is not on the current branch";
constexpr std::string_view kReorderHistoryChanged =
    "repository history changed; review the commit reorder again";
// The wording handed to the shared planning and checking steps for when they refuse a reorder.
constexpr ReplayRefusals kReorderRefusals = {
    .needs_branch = "commit reordering requires a checked out branch",
    .no_merges = "commit reordering does not support merge commits yet",
    .history_changed = kReorderHistoryChanged,
    .needs_clean_tree = "commit reordering requires a clean working tree",
};
constexpr std::string_view kReorderUndoLabel = "Reorder commits";

}  // namespace

std::expected<CommitReorderPlacement, std::string> commit_reorder_placement_from_json(
    const Json& value) {
  return support::json::unit_variant<CommitReorderPlacement>(value, kPlacementNames);
}

Json to_json(const CommitReorderPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["source"] = plan.source;
  json["target"] = plan.target;
  write_replay_fields(json, plan);
  return json;
}

Result<CommitReorderPlan> plan_commit_reorder(const std::filesystem::path& path,
                                              std::string_view source, std::string_view target,
                                              CommitReorderPlacement placement) {
  auto summary = branch_plan_repository(path, kReorderRefusals);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  CommitReorderPlan plan;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto resolved_source = resolve_commit(repository, source);
  if (!resolved_source) return std::unexpected(std::move(resolved_source.error()));
  plan.source = std::move(*resolved_source);
  auto resolved_target = resolve_commit(repository, target);
  if (!resolved_target) return std::unexpected(std::move(resolved_target.error()));
  plan.target = std::move(*resolved_target);
  // Compared after resolving, so two spellings of the same commit are caught as well.
  if (plan.source == plan.target) return std::unexpected(refusal(std::string(kSameCommit)));

  auto line = first_parent_line(repository, plan.head);
  if (!line) return std::unexpected(std::move(line.error()));
  const auto source_at = std::ranges::find(*line, plan.source);
  if (source_at == line->end()) return std::unexpected(refusal(std::string(kSourceNotOnBranch)));
  const auto target_at = std::ranges::find(*line, plan.target);
  if (target_at == line->end()) return std::unexpected(refusal(std::string(kTargetNotOnBranch)));
  // The line runs newest first, so the larger index is the older commit. With the source at 1 and
  // the target at 4, `oldest` is 4 and the replay must hold 5 commits, indexes 0 to 4.
  const auto oldest = static_cast<std::size_t>(std::max(source_at, target_at) - line->begin());

  auto replay = replayed_commits(repository, plan.head, oldest + 1);
  if (!replay) return std::unexpected(std::move(replay.error()));
  // A different count means the two reads do not describe the same stretch of history, so the
  // positions found above no longer hold.
  if (replay->size() != oldest + 1) return std::unexpected(refusal(std::string(kReorderHistoryChanged)));
  auto base = replay_base(*replay, kReorderRefusals);
  if (!base) return std::unexpected(std::move(base.error()));
  plan.base = std::move(*base);

  auto commits = rebase_commit_list(*replay);
  // This list is oldest first, the reverse of the line above. Dragging A before C in A, B, C
  // erases A, finds C, steps past it and gives B, C, A; dragging C after A inserts at A and gives
  // C, A, B. The commit is copied before the erase and the landing place is searched after it,
  // because erasing from a vector invalidates iterators from that point on. Neither search is
  // tested for a miss, so both commits must be in the list.
  const auto dragged = std::ranges::find(commits, plan.source, &RebaseCommit::id);
  const auto moved = *dragged;
  commits.erase(dragged);
  auto landing = std::ranges::find(commits, plan.target, &RebaseCommit::id);
  if (placement == CommitReorderPlacement::Before) ++landing;
  commits.insert(landing, moved);
  plan.commits = std::move(commits);

  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  return plan;
}

Result<HistoryActionResult> execute_commit_reorder(const std::filesystem::path& path,
                                                   std::string_view source,
                                                   std::string_view target,
                                                   CommitReorderPlacement placement,
                                                   std::string_view expected_head,
                                                   std::string_view expected_base) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto plan = plan_commit_reorder(summary->path, source, target, placement);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (auto reviewed = refuse_unless_reviewed(*plan, expected_head, expected_base, kReorderRefusals);
      !reviewed) {
    return std::unexpected(std::move(reviewed.error()));
  }

  // The engine without a todo: no plan state, only the new order.
  RebaseEditorInstructions editor;
  editor.order = order_text(plan->commits);
  return run_interactive_rebase(*summary, plan->base, plan->head, editor, std::string(kReorderUndoLabel));
}

}  // namespace quorvanta::history_actions
