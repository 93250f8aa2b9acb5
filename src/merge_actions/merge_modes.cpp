// The modes of a merge into the checked-out branch that do more than one Git
// run: the committed and the uncommitted squash, and the rebase of the source
// branch followed by a fast-forward.

#include <fmt/format.h>

#include <variant>

#include "git_command/git_command.hpp"
#include "merge_actions/detail/steps.hpp"
#include "merge_actions/execution.hpp"
#include "repository/inspection.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::merge_actions::detail {
namespace {

// Each execution turns an already computed plan into Git runs on the checked-out branch, then
// reopens the repository to report where HEAD ended and passes the change to the undo recorders.
// Refusals come first, before a Git run changes anything; after that a failing step returns at
// once and the work of earlier steps stays in place. The plan supplies the ids: plan.target is the
// side merged in, and plan.head is the old position for the undo entry. This check serves the two
// squash modes, letting FastForward and MergeCommit through, while the rebase makes its own
// checks.
Result<void> refuse_kinds(MergePlanKind kind, std::string_view conflict_text) {
  if (kind == MergePlanKind::AlreadyUpToDate) {
    return std::unexpected(refusal(std::string(kAlreadyMerged)));
  }
  if (kind == MergePlanKind::Conflict) return std::unexpected(refusal(std::string(conflict_text)));
  return {};
}

}  // namespace

// Squashes in two runs: `merge --squash` stages the combined change without moving HEAD, even
// where a fast-forward is possible, and the commit then adds one ordinary commit with a single
// parent. With A checked out and C two commits ahead, the branch goes from A to one new commit S
// holding C's content.
Result<MergeResult> execute_squash_merge(const MergeContext& context) {
  if (auto allowed = refuse_kinds(
          context.plan.kind, "squash merge is not available for branches that are expected to conflict");
      !allowed) {
    return std::unexpected(std::move(allowed.error()));
  }
  const auto& repository = context.summary.path;
  const auto message =
      merge_message("Squash merge", context.summary, context.source_name, context.plan.target);
  auto merged = git_command::run_operation(repository, {"merge", "--squash", context.plan.target});
  if (!merged) return std::unexpected(std::move(merged.error()));
  // A commit that fails, for instance in a hook, returns here with the squashed changes still
  // staged and no undo entry written.
  auto committed = git_command::run_operation(repository, {"commit", "-m", message});
  if (!committed) return std::unexpected(std::move(committed.error()));
  auto after = reopen(repository);
  if (!after) return std::unexpected(std::move(after.error()));
  auto recorded =
      undo_actions::record_ref_move(repository, context.checked_out_ref, context.plan.head,
                                    after->head, true, fmt::format("Squash merge {}", context.source_name));
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return MergeResult{std::move(after->summary), std::move(after->head),
                     joined_outputs({*merged, *committed})};
}

// Runs the same squash but stops before committing, so HEAD stays where it was and the changes sit
// in the index and working tree.
Result<MergeResult> execute_into_working_tree(const MergeContext& context) {
  if (auto allowed = refuse_kinds(
          context.plan.kind,
          "into working tree is not available for branches that are expected to conflict");
      !allowed) {
    return std::unexpected(std::move(allowed.error()));
  }
  const auto& repository = context.summary.path;
  auto merged = git_command::run_operation(repository, {"merge", "--squash", context.plan.target});
  if (!merged) return std::unexpected(std::move(merged.error()));
  auto after = reopen(repository);
  if (!after) return std::unexpected(std::move(after.error()));
  // No reference moved, so there is no move to record; a barrier carrying the explanation goes
  // into the undo record instead.
  auto recorded = undo_actions::record_barrier(
      repository, fmt::format("Cannot undo Into working tree for {} yet; commit, stash, or "
                              "discard the applied changes manually.",
                              context.source_name));
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return MergeResult{std::move(after->summary), std::move(after->head), std::move(*merged)};
}

// A plan of kind Conflict is let through here, unlike in the squash modes, because a rebase can
// stop and wait for the user to resolve it.
Result<MergeResult> execute_rebase_and_merge(const MergeContext& context) {
  const auto& plan = context.plan;
  if (plan.kind == MergePlanKind::AlreadyUpToDate) {
    return std::unexpected(refusal(std::string(kAlreadyMerged)));
  }
  const auto* branch = std::get_if<repository::BranchHead>(&context.summary.head);
  if (branch == nullptr) {
    return std::unexpected(refusal("rebase and merge requires the current branch to be checked out"));
  }
  const auto& repository = context.summary.path;
  // The plan's target may also be a tag, a remote branch or a bare id, but a rebase has to move a
  // local branch. A name without such a branch fails in the lookup; a branch of that name at
  // another commit than the planned one is refused below.
  const auto source_ref = "refs/heads/" + plan.target_name;
  auto source_tip = reference_target(repository, source_ref);
  if (!source_tip) return std::unexpected(std::move(source_tip.error()));
  if (*source_tip != plan.target) {
    return std::unexpected(refusal("rebase and merge requires a local branch source"));
  }
  const auto before = std::move(*source_tip);

  // Given a branch name, `git rebase` checks that branch out first and replays onto plan.head the
  // commits plan.head lacks. With head H and source commits C and D, the source branch becomes H,
  // C', D' and is left checked out.
  const std::vector<std::string> rebase = {"rebase", plan.head, plan.target_name};
  auto rebased = git_command::output_with_env(repository, rebase, {});
  if (!rebased) return std::unexpected(std::move(rebased.error()));
  git_command::record_operation(repository, rebase, *rebased);
  auto rebase_output =
      git_command::combined_output_bytes(rebased->stdout_bytes, rebased->stderr_bytes);
  // A failing exit has two meanings: a rebase now in progress is returned as a result whose
  // summary shows that state, anything else is an error with Git's output.
  if (!rebased->status.success()) {
    auto stopped = repository::open_repository(repository);
    if (!stopped) return std::unexpected(std::move(stopped.error()));
    if (stopped->repository_state != repository::RepositoryState::Rebase) {
      return std::unexpected(RepositoryError::git_failed(std::move(rebase_output)));
    }
    // Stopped on conflicts: the rebase stays in progress, with nothing to undo yet.
    auto head = head_commit(repository);
    return MergeResult{std::move(*stopped), head ? std::move(*head) : plan.head,
                       std::move(rebase_output)};
  }

  auto after_rebase = reference_target(repository, source_ref);
  if (!after_rebase) return std::unexpected(std::move(after_rebase.error()));
  // The rebase left the source branch checked out, so without this switch the fast-forward would
  // run on the source itself and the receiving branch would not move.
  if (auto back = git_command::run_operation(repository, {"switch", "--no-guess", "--", branch->name});
      !back) {
    return std::unexpected(std::move(back.error()));
  }
  // Uses the reference, not plan.target, which still names the commit from before the rebase. The
  // rebased tip descends from plan.head, so a fast-forward is enough.
  auto forwarded = git_command::run_operation(repository, {"merge", "--ff-only", source_ref});
  if (!forwarded) return std::unexpected(std::move(forwarded.error()));
  auto after = reopen(repository);
  if (!after) return std::unexpected(std::move(after.error()));
  if (after->summary.repository_state == repository::RepositoryState::Clean) {
    // Both branches moved, so both moves go into one undo record: in the example above the source
    // goes from D to D' and the checked-out branch from H to D'.
    const std::vector<undo_actions::RefMoveChange> moves = {
        {source_ref, before, *after_rebase},
        {context.checked_out_ref, plan.head, after->head},
    };
    auto recorded = undo_actions::record_ref_moves(
        repository, moves, context.checked_out_ref,
        fmt::format("Rebase and merge {}", context.source_name));
    if (!recorded) return std::unexpected(std::move(recorded.error()));
  }
  return MergeResult{std::move(after->summary), std::move(after->head),
                     joined_outputs({rebase_output, *forwarded})};
}

}  // namespace quorvanta::merge_actions::detail
