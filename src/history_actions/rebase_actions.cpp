/*
 * Plans and runs a rebase that folds selected commits into their predecessor or stops at one of
 * them. Planning resolves the selection to full ids, finds the oldest selected commit on the
 * first-parent line of HEAD, and from that works out how many commits must be replayed and on
 * which base. Executing builds the plan again from the current repository and compares it with the
 * head and base the caller saw. It then turns the plan into editor instructions and hands them to
 * the rebase engine.
 */
#include "history_actions/rebase_actions.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "history_actions/commit_walk.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/plan_prologue.hpp"
#include "support/json_enum.hpp"

namespace quorvanta::history_actions {
namespace {

// The order must follow the enum, because action_name uses the enum value as the index: Fixup is 0
// and Edit is 1.
constexpr std::array<std::string_view, 2> kActionNames = {"fixup", "edit"};
constexpr std::string_view kOneEdit = "select exactly one commit to edit";
constexpr std::string_view kOneFixup = "select at least one commit to fix up";
constexpr std::string_view kRebaseActionNotOnBranch = "the selected commit is not on the current branch";
constexpr std::string_view kNoPredecessor =
    "the oldest commit cannot be fixed up because it has no predecessor";
constexpr std::string_view kRebaseActionHistoryChanged =
    "repository history changed; review the interactive rebase action again";
// These texts go to the planning steps shared with other history actions, so that their refusals
// speak of this one.
constexpr ReplayRefusals kRebaseActionRefusals = {
    .needs_branch = "interactive rebase requires a checked out branch",
    .no_merges = "interactive rebase actions do not support merge commits yet",
    .history_changed = kRebaseActionHistoryChanged,
    .needs_clean_tree = "interactive rebase requires a clean working tree",
};

std::string_view action_name(InteractiveRebaseAction action) {
  return kActionNames[static_cast<std::size_t>(action)];
}

}  // namespace

std::expected<InteractiveRebaseAction, std::string> interactive_rebase_action_from_json(
    const Json& value) {
  return support::json::unit_variant<InteractiveRebaseAction>(value, kActionNames);
}

// Writes the fields special to this action and leaves the rest of the plan to the shared writer.
Json to_json(const InteractiveRebaseActionPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = kContractVersion;
  json["action"] = action_name(plan.action);
  json["selected"] = plan.selected;
  write_replay_fields(json, plan);
  return json;
}

Result<InteractiveRebaseActionPlan> plan_interactive_rebase_action(
    const std::filesystem::path& path, const std::vector<std::string>& commits,
    InteractiveRebaseAction action) {
  auto summary = branch_plan_repository(path, kRebaseActionRefusals);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const bool edit = action == InteractiveRebaseAction::Edit;
  // The count is taken before duplicates are removed, so naming the same commit twice for an edit
  // is refused.
  if (edit && commits.size() != 1) return std::unexpected(refusal(std::string(kOneEdit)));
  if (!edit && commits.empty()) return std::unexpected(refusal(std::string(kOneFixup)));

  const auto& repository = summary->path;
  InteractiveRebaseActionPlan plan;
  plan.action = action;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto line = first_parent_line(repository, plan.head);
  if (!line) return std::unexpected(std::move(line.error()));
  for (const auto& commit : commits) {
    auto resolved = resolve_commit(repository, commit);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    plan.selected.push_back(std::move(*resolved));
  }
  // Sorting must come first, since unique removes only equal neighbours. The ids b, a, b become a,
  // b, b and then a, b. Because this loses the caller's order, age is worked out from the
  // first-parent line below.
  std::ranges::sort(plan.selected);
  plan.selected.erase(std::ranges::unique(plan.selected).begin(), plan.selected.end());

  // The line starts at HEAD and goes back in time, so the largest index belongs to the oldest
  // selected commit. A commit that came in through the second parent of a merge is not on this
  // line and is refused.
  std::size_t oldest = 0;
  for (const auto& id : plan.selected) {
    const auto found = std::ranges::find(*line, id);
    if (found == line->end()) return std::unexpected(refusal(std::string(kRebaseActionNotOnBranch)));
    oldest = std::max(oldest, static_cast<std::size_t>(found - line->begin()));
  }
  // An edit starts the rebase at the selected commit itself, while a fixup also needs the commit
  // before it to fold into. With selected indexes 1 and 3, a fixup has target 4 and replays five
  // commits; an edit of index 3 has target 3 and replays four.
  const auto target = edit ? oldest : oldest + 1;
  // Only a fixup can fail here, since the index of an edit was found on the line. On a line of
  // four commits, fixing up index 3 asks for index 4, which does not exist.
  if (target >= line->size()) return std::unexpected(refusal(std::string(kNoPredecessor)));

  auto replay = replayed_commits(repository, plan.head, target + 1);
  if (!replay) return std::unexpected(std::move(replay.error()));
  // The range from the target to HEAD must hold exactly target + 1 commits. Another count means
  // that this reading does not agree with the first-parent line read above.
  if (replay->size() != target + 1) return std::unexpected(refusal(std::string(kRebaseActionHistoryChanged)));
  auto base = replay_base(*replay, kRebaseActionRefusals);
  if (!base) return std::unexpected(std::move(base.error()));
  plan.base = std::move(*base);
  plan.commits = rebase_commit_list(*replay);

  // Uncommitted changes do not stop the planning at this point; they are returned in the plan so
  // that the caller can show them.
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);
  return plan;
}

Result<HistoryActionResult> execute_interactive_rebase_action(
    const std::filesystem::path& path, const std::vector<std::string>& commits,
    InteractiveRebaseAction action, std::string_view expected_head,
    std::string_view expected_base) {
  auto summary = history_action_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // Nothing from an earlier plan is reused. The selection is resolved again, and the check that
  // follows compares the fresh head and base with the ones the caller expects before any rebase
  // starts.
  auto plan = plan_interactive_rebase_action(summary->path, commits, action);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (auto reviewed = refuse_unless_reviewed(*plan, expected_head, expected_base, kRebaseActionRefusals);
      !reviewed) {
    return std::unexpected(std::move(reviewed.error()));
  }

  RebaseEditorInstructions editor;
  editor.order = order_text(plan->commits);
  std::string label;
  if (action == InteractiveRebaseAction::Fixup) {
    editor.fixups = plan->selected;
    label = "Fixup commits";
  } else {
    // front() is valid because the planning step accepted exactly one commit for an edit.
    editor.edit = plan->selected.front();
    label = "Edit commit";
  }
  return run_interactive_rebase(*summary, plan->base, plan->head, editor, std::move(label));
}

}  // namespace quorvanta::history_actions
