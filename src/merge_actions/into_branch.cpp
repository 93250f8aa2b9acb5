// Merging the checked-out branch into another local branch without checking
// it out: the result commit is built from Git's merged tree and the branch is
// moved with an update guarded by its old value.

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "merge_actions/detail/steps.hpp"
#include "merge_actions/execution.hpp"
#include "merge_actions/planning.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::merge_actions {
namespace {

using detail::refusal;

// The new commit's id from `commit-tree`'s standard output; the run is logged.
Result<std::string> commit_tree(const std::filesystem::path& repository,
                                const std::vector<std::string>& arguments) {
  auto output = git_command::output_operation(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  return std::string(support::utf8::trim(support::utf8::decode_lossy(output->stdout_bytes)));
}

// Where the destination moves: the source tip itself for a fast-forward,
// otherwise a new merge or squash commit on the merged tree.
Result<std::string> destination_commit(const std::filesystem::path& repository,
                                       const MergePlan& plan, std::string_view destination,
                                       std::string_view source, MergeMode mode) {
  if (mode == MergeMode::Default && plan.kind == MergePlanKind::FastForward) return plan.target;
  auto tree = plan.merged_tree ? Result<std::string>(*plan.merged_tree)
                               : merge_tree(repository, plan.head, plan.target);
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::vector<std::string> arguments = {"commit-tree", *tree, "-p", plan.head};
  if (mode == MergeMode::SquashMerge) {
    arguments.insert(arguments.end(),
                     {"-m", fmt::format("Squash merge {} into {}", source, destination)});
  } else {
    arguments.insert(arguments.end(),
                     {"-p", plan.target, "-m", fmt::format("Merge {} into {}", source, destination)});
  }
  return commit_tree(repository, arguments);
}

}  // namespace

Result<MergeResult> execute_merge_into_branch(const std::filesystem::path& path,
                                              std::string_view destination,
                                              std::string_view source,
                                              std::string_view expected_head,
                                              std::string_view expected_target, MergeMode mode) {
  if (mode == MergeMode::IntoWorkingTree || mode == MergeMode::RebaseAndMerge) {
    return std::unexpected(refusal("this merge strategy requires the destination to be checked out"));
  }
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto plan = plan_merge_into_branch(repository, destination, source);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->head != expected_head || plan->target != expected_target) {
    return std::unexpected(refusal("branch history changed; review the merge action again"));
  }
  if (plan->kind != MergePlanKind::FastForward && plan->kind != MergePlanKind::MergeCommit) {
    return std::unexpected(refusal(
        "the merge is already up to date or would conflict; check out the destination to "
        "resolve conflicts"));
  }

  const auto reference = "refs/heads/" + std::string(destination);
  auto commit = destination_commit(repository, *plan, destination, source, mode);
  if (!commit) return std::unexpected(std::move(commit.error()));
  if (auto moved = git_command::run_operation(repository, {"update-ref", reference, *commit, plan->head});
      !moved) {
    return std::unexpected(std::move(moved.error()));
  }
  auto recorded = undo_actions::record_ref_move(repository, reference, plan->head, *commit, false,
                                                fmt::format("Merge {} into {}", source, destination));
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  auto after = repository::open_repository(repository);
  if (!after) return std::unexpected(std::move(after.error()));
  return MergeResult{std::move(*after), std::move(*commit),
                     fmt::format("Merged {} into {}", source, destination)};
}

}  // namespace quorvanta::merge_actions
