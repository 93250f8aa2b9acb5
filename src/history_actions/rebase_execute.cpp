/*
 * Carries out rebases that the caller has already seen as a plan: of the current branch, of a
 * named branch, or of selected commits onto a target. Each entry point plans again and refuses if
 * the head or target differs from what was expected, then runs Git inside the stash wrapper. One
 * shared runner logs the command and decides whether a non-zero exit is a pause or a failure.
 * Afterwards the repository is opened again, and the move is recorded for undo only when no
 * operation is left in progress.
 */
#include "history_actions/rebase_execute.hpp"

#include <fmt/format.h>

#include <functional>
#include <utility>
#include <variant>

#include "history_actions/rebase_plans.hpp"
#include "history_actions/squash_stash.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::history_actions {
namespace {

constexpr std::string_view kRebaseHeadChanged = "HEAD changed; review the rebase action again";
constexpr std::string_view kRebaseHistoryChanged =
    "repository history changed; review the rebase action again";
constexpr std::string_view kRebaseNoBranch = "choose a branch to rebase";
constexpr std::string_view kRebaseBranchChanged = "branch changed; review the rebase action again";
constexpr std::string_view kOtherBranchDirty =
    "rebasing another branch requires a clean working tree; switch to that branch first";
constexpr std::string_view kAlreadyBased = "the current branch is already based on the selected target";
constexpr std::string_view kSelectionChanged =
    "repository history changed; review the selected rebase again";
constexpr std::string_view kSelectionBranchChanged =
    "checked-out branch changed; review the selected rebase again";

std::string output_text(const git_command::ProcessOutput& output) {
  return git_command::combined_output_bytes(output.stdout_bytes, output.stderr_bytes);
}

// Keeps errors as they are and reduces a finished or paused run to its text. The exit status is
// dropped here, so callers learn of a pause from the reopened repository.
Result<std::string> text_of(Result<git_command::ProcessOutput> output) {
  if (!output) return std::unexpected(std::move(output.error()));
  return output_text(*output);
}

bool is_clean(const RepositorySummary& summary) {
  return summary.repository_state == repository::RepositoryState::Clean;
}

}  // namespace

// Success from this function means that the rebase either finished or stopped part way, for
// example on a conflict. A paused run is returned with its non-zero status still inside.
Result<git_command::ProcessOutput> run_rebase_arguments(const std::filesystem::path& repository,
                                                        const std::vector<std::string>& arguments) {
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  const auto text = output_text(*output);
  // Logged before the state is examined, so a paused rebase is entered as not successful, and the
  // entry exists even if reopening fails.
  git_command::record_operation_outcome(repository, arguments, output->status.success(), text);
  if (output->status.success()) return output;
  // Stopped with the rebase in progress: a pause, not a failure.
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  // A rebase in progress is taken to come from the run above, so callers must start with none
  // under way. A refusal by Git before it begins leaves another state and is reported as a failure
  // with its output.
  if (reopened->repository_state == repository::RepositoryState::Rebase) return output;
  return std::unexpected(git_failure(text));
}

Result<std::string> run_rebase_operation(const std::filesystem::path& repository,
                                         std::string_view target) {
  return text_of(run_rebase_arguments(repository, {"rebase", std::string(target)}));
}

Result<std::string> run_rebase_branch_operation(const std::filesystem::path& repository,
                                                std::string_view target, std::string_view branch) {
  // Given a branch as the second name, Git checks that branch out and then rebases it, so the
  // working tree changes even when another branch was current.
  return text_of(
      run_rebase_arguments(repository, {"rebase", std::string(target), std::string(branch)}));
}

Result<HistoryActionResult> execute_rebase(const std::filesystem::path& path,
                                           std::string_view target, std::string_view expected_head,
                                           std::string_view expected_target) {
  auto first = history_action_repository(path);
  if (!first) return std::unexpected(std::move(first.error()));
  const auto repository = first->path;
  auto head = read_head(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  // Tested before planning so that a moved HEAD gets its own message. The plan reads HEAD again,
  // which is why the head is compared a second time below, together with the target.
  if (*head != expected_head) return std::unexpected(refusal(std::string(kRebaseHeadChanged)));
  auto plan = plan_rebase(repository, target);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->head != expected_head || plan->target != expected_target) {
    return std::unexpected(refusal(std::string(kRebaseHistoryChanged)));
  }
  if (plan->kind == RebasePlanKind::AlreadyUpToDate) {
    return std::unexpected(refusal(std::string(kAlreadyBased)));
  }
  // Taken from the summary made before the rebase, because Git detaches HEAD while one is running
  // and the branch could not be told from it then.
  const auto reference = undo_actions::checked_out_ref(*first);
  // The operation is passed as a callback so that the stash step can surround it. It uses the
  // target from the plan, the value just compared, and not the caller's text, which might name
  // something else by now.
  auto output = with_rebase_stash<std::string>(
      *first, [&] { return run_rebase_operation(repository, plan->target); });
  if (!output) return std::unexpected(std::move(output.error()));

  auto second = repository::open_repository(repository);
  if (!second) return std::unexpected(std::move(second.error()));
  auto new_head = read_head(repository);
  if (!new_head) return std::unexpected(std::move(new_head.error()));
  // A paused rebase has no final commit yet, so there is no finished move to record. By this point
  // Git has already done its work; an error from the recording is about the undo entry, not about
  // the rebase.
  if (is_clean(*second)) {
    if (auto recorded = undo_actions::record_ref_move(
            repository, reference, plan->head, *new_head, true,
            fmt::format("Rebase onto {}", plan->target_name));
        !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
  }
  // The state in the reopened summary tells the caller whether the rebase finished. While it is
  // paused, the id is that of the commit HEAD has reached so far.
  return HistoryActionResult{std::move(*second), std::move(*new_head), std::move(*output)};
}

Result<HistoryActionResult> execute_rebase_branch(const std::filesystem::path& path,
                                                  std::string_view branch, std::string_view target,
                                                  std::string_view expected_head,
                                                  std::string_view expected_target) {
  auto first = history_action_repository(path);
  if (!first) return std::unexpected(std::move(first.error()));
  const auto repository = first->path;
  // The trimmed name is used for the lookup, for the comparison with the current branch and for
  // the ref below, so spaces around the input do not make it a different branch.
  const std::string name(support::utf8::trim(branch));
  if (name.empty()) return std::unexpected(refusal(std::string(kRebaseNoBranch)));
  auto tip = resolve_local_branch(repository, name);
  if (!tip) return std::unexpected(std::move(tip.error()));
  if (*tip != expected_head) return std::unexpected(refusal(std::string(kRebaseBranchChanged)));
  auto plan = plan_rebase_branch(repository, branch, target);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->head != expected_head || plan->target != expected_target) {
    return std::unexpected(refusal(std::string(kRebaseHistoryChanged)));
  }
  const auto* current = std::get_if<repository::BranchHead>(&first->head);
  // The pointer is null when HEAD is not on a branch, and the named branch then counts as not
  // checked out.
  const bool checked_out = current != nullptr && current->name == name;
  // Local changes are refused only when Git would have to switch branches first. On the branch
  // itself they are left to the stash wrapper. This comes before the test for an up-to-date
  // branch, so a dirty tree is reported first.
  if (!checked_out && !plan->dirty_paths.empty()) {
    return std::unexpected(refusal(std::string(kOtherBranchDirty)));
  }
  if (plan->kind == RebasePlanKind::AlreadyUpToDate) {
    return std::unexpected(
        refusal(fmt::format("{} is already based on the selected target", name)));
  }
  auto output = with_rebase_stash<std::string>(
      *first, [&] { return run_rebase_branch_operation(repository, plan->target, name); });
  if (!output) return std::unexpected(std::move(output.error()));

  auto second = repository::open_repository(repository);
  if (!second) return std::unexpected(std::move(second.error()));
  // Read through the branch name and not through HEAD. Git moves the branch only when the rebase
  // ends, so after a pause this still gives the old tip.
  auto new_tip = resolve_local_branch(repository, name);
  if (!new_tip) return std::unexpected(std::move(new_tip.error()));
  if (is_clean(*second)) {
    // Git leaves the rebased branch checked out, so moving it back must move
    // the working tree with it.
    if (auto recorded = undo_actions::record_ref_move(
            repository, "refs/heads/" + name, plan->head, *new_tip, true,
            fmt::format("Rebase {} onto {}", name, plan->target_name));
        !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
  }
  return HistoryActionResult{std::move(*second), std::move(*new_tip), std::move(*output)};
}

Result<HistoryActionResult> execute_rebase_selection(const std::filesystem::path& path,
                                                     const std::vector<std::string>& commits,
                                                     std::string_view target,
                                                     std::string_view expected_head,
                                                     std::string_view expected_target,
                                                     std::string_view expected_branch) {
  // The selection is used for planning alone; the command below works from the merge base and
  // target that the plan found.
  auto plan = plan_rebase_selection(path, commits, target);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->head != expected_head || plan->target != expected_target) {
    return std::unexpected(refusal(std::string(kSelectionChanged)));
  }
  auto opened = repository::open_repository(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto* branch = std::get_if<repository::BranchHead>(&opened->head);
  // Rebasing acts on whatever is checked out, so the branch has to be the one the caller saw.
  // Another branch could have the same head id and pass the test above. A detached HEAD is refused
  // too.
  if (branch == nullptr || branch->name != expected_branch) {
    return std::unexpected(refusal(std::string(kSelectionBranchChanged)));
  }
  const auto repository = opened->path;
  const auto reference = undo_actions::checked_out_ref(*opened);
  auto output = with_rebase_stash<git_command::ProcessOutput>(*opened, [&] {
    // Replays the commits after the merge base up to HEAD on top of the target: with base B,
    // commits C and D and target T, the result is T, C', D'. The -c option belongs to git itself
    // and so stands before the subcommand. It overrides a user setting that would also move other
    // branches pointing into the replayed range.
    return run_rebase_arguments(repository, {"-c", "rebase.updateRefs=false", "rebase", "--onto",
                                             plan->target, plan->merge_base});
  });
  if (!output) return std::unexpected(std::move(output.error()));

  auto third = repository::open_repository(repository);
  if (!third) return std::unexpected(std::move(third.error()));
  auto new_head = read_head(repository);
  if (!new_head) return std::unexpected(std::move(new_head.error()));
  // As with the other two, only a finished rebase is recorded, under the ref that was checked out
  // before it began.
  if (is_clean(*third)) {
    if (auto recorded = undo_actions::record_ref_move(
            repository, reference, plan->head, *new_head, true,
            fmt::format("Rebase selected onto {}", plan->target_name));
        !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
  }
  return HistoryActionResult{std::move(*third), std::move(*new_head), output_text(*output)};
}

}  // namespace quorvanta::history_actions
