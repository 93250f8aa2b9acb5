// The two merge planners and the decision between the four kinds of merge.

#include "merge_actions/planning.hpp"

#include <functional>
#include <variant>

#include "branch_actions/checks.hpp"
#include "commit_details/details.hpp"
#include "repository/inspection.hpp"
#include "repository/worktrees.hpp"
#include "support/utf8.hpp"

namespace quorvanta::merge_actions {
namespace {

// Answers whether merging the incoming side would conflict.
using ConflictProbe = std::function<Result<bool>()>;

// Receiving side R, incoming side I, and B, Git's merge base of the two. I
// is an ancestor of R exactly when B is I (a common ancestor that is I
// itself), and R one of I exactly when B is R, so no walk asks again. The
// probe runs only for diverged histories.
Result<MergePlanKind> decide_kind(const std::string& receiving, const std::string& incoming,
                                  const std::string& merge_base,
                                  const ConflictProbe& would_conflict) {
  // This test must come before the fast-forward one: with equal ids the merge base equals both
  // sides and either would match. With history A, B and B receiving A, the base is A, the incoming
  // side, so nothing is left to merge.
  if (receiving == incoming || merge_base == incoming) return MergePlanKind::AlreadyUpToDate;
  // The reverse case: A receiving B has base A, the receiving side, so the branch can simply move
  // forward to B.
  if (merge_base == receiving) return MergePlanKind::FastForward;
  // Checked only once the histories are known to have diverged, so an older Git can still plan
  // merges that are up to date or fast-forward.
  if (auto supported = require_tree_merges(); !supported) {
    return std::unexpected(std::move(supported.error()));
  }
  auto conflict = would_conflict();
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  return *conflict ? MergePlanKind::Conflict : MergePlanKind::MergeCommit;
}

// Files and line totals of the comparison from the merge base to the target.
Result<void> add_changes(const std::filesystem::path& repository, MergePlan& plan) {
  // Comparing from the merge base, not from the receiving tip, keeps the receiving side's own
  // newer work from showing up as removals. When the target is already merged, base and target are
  // the same commit and the comparison is empty.
  auto details = commit_details::query_compare_diff_details_in_repository(
      repository, plan.merge_base, plan.target, 0);
  if (!details) return std::unexpected(std::move(details.error()));
  plan.files = std::move(details->commit.files);
  plan.additions = details->commit.additions;
  plan.deletions = details->commit.deletions;
  return {};
}

}  // namespace

// Plans with HEAD as the receiving side. The typed name is resolved to an id once, and the later
// queries use that id, so base, subject, files and commits all describe the same commit even if
// the name moves meanwhile. The first query that fails ends the planning with its error.
Result<MergePlan> plan_merge(const std::filesystem::path& path, std::string_view target,
                             ConflictCheck check) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (summary->is_bare) return std::unexpected(RepositoryError::refused("bare repositories do not support merge actions"));
  if (summary->repository_state != repository::RepositoryState::Clean) {
    return std::unexpected(RepositoryError::refused("finish or abort the current Git operation before merging"));
  }
  const auto& repository = summary->path;

  MergePlan plan;
  // On a branch without commits HEAD names no commit yet, so planning ends here with Git's
  // message.
  auto head = head_commit(repository);
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  plan.target_name = std::string(support::utf8::trim(target));
  // Tested after trimming, so input of blanks alone gets this message instead of a failed lookup,
  // while " topic " is looked up as "topic".
  if (plan.target_name.empty()) return std::unexpected(RepositoryError::refused("choose a branch or commit to merge"));
  auto resolved = branch_actions::resolve_commit(repository, plan.target_name);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  plan.target = std::move(*resolved);
  // Commits without a common ancestor are refused here, so decide_kind can rely on having a real
  // base.
  auto base = merge_base(repository, plan.head, plan.target);
  if (!base) return std::unexpected(std::move(base.error()));
  plan.merge_base = std::move(*base);
  auto subject = commit_subject(repository, plan.target);
  if (!subject) return std::unexpected(std::move(subject.error()));
  plan.subject = std::move(*subject);
  // Local changes do not refuse the plan; their paths are only reported on it.
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  plan.dirty_paths = std::move(*dirty);

  // The probe runs inside this call or not at all, so capturing the local plan by reference is
  // sound; plan.target must be set before it.
  auto kind = decide_kind(plan.head, plan.target, plan.merge_base, [&]() -> Result<bool> {
    if (check == ConflictCheck::LeaveToMerge) return false;
    return merge_would_conflict(repository, plan.target);
  });
  if (!kind) return std::unexpected(std::move(kind.error()));
  plan.kind = *kind;
  if (auto changes = add_changes(repository, plan); !changes) {
    return std::unexpected(std::move(changes.error()));
  }
  auto commits = merge_commits(repository, plan.head, plan.target);
  if (!commits) return std::unexpected(std::move(commits.error()));
  plan.commits = std::move(*commits);
  return plan;
}

Result<MergePlan> plan_merge_into_branch(const std::filesystem::path& path,
                                         std::string_view destination, std::string_view source) {
  auto summary = repository::open_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (summary->is_bare || summary->repository_state != repository::RepositoryState::Clean) {
    return std::unexpected(RepositoryError::refused("finish the current Git operation before merging"));
  }
  const auto* branch = std::get_if<repository::BranchHead>(&summary->head);
  if (branch == nullptr) return std::unexpected(RepositoryError::refused("merge requires a checked out branch"));
  // Both names are compared exactly as given, without trimming. The source must be the checked-out
  // branch, because its tip is read from HEAD further down.
  if (source != branch->name || destination == source) {
    return std::unexpected(RepositoryError::refused("choose a different local branch as the merge destination"));
  }
  const auto& repository = summary->path;

  auto worktrees = repository::list_worktrees(repository);
  if (!worktrees) return std::unexpected(std::move(worktrees.error()));
  // Moving a branch that another worktree has checked out would leave that worktree's files and
  // index behind its branch, so such a destination is refused.
  for (const auto& worktree : *worktrees) {
    if (worktree.branch == destination) {
      return std::unexpected(RepositoryError::refused("the selected branch is checked out in another worktree"));
    }
  }

  MergePlan plan;
  plan.target_name = std::string(source);
  // The full reference name keeps the destination from ever reading as an option.
  auto destination_tip =
      branch_actions::resolve_commit(repository, "refs/heads/" + std::string(destination));
  if (!destination_tip) return std::unexpected(std::move(destination_tip.error()));
  plan.head = std::move(*destination_tip);
  auto source_tip = head_commit(repository);
  if (!source_tip) return std::unexpected(std::move(source_tip.error()));
  plan.target = std::move(*source_tip);
  auto base = merge_base(repository, plan.head, plan.target);
  if (!base) return std::unexpected(std::move(base.error()));
  plan.merge_base = std::move(*base);

  // Any failure of the probe, a conflict or another Git error, reads as a conflict.
  auto kind = decide_kind(plan.head, plan.target, plan.merge_base, [&]() -> Result<bool> {
    // Merges the two planned ids in Git's object store, leaving the checked-out files alone.
    auto tree = merge_tree(repository, plan.head, plan.target);
    if (!tree) return true;
    // Set only for diverged histories that merge without conflict, so a plan of kind MergeCommit
    // carries a tree and the other kinds leave it empty.
    plan.merged_tree = std::move(*tree);
    return false;
  });
  if (!kind) return std::unexpected(std::move(kind.error()));
  plan.kind = *kind;
  if (auto changes = add_changes(repository, plan); !changes) {
    return std::unexpected(std::move(changes.error()));
  }
  auto subject = commit_subject(repository, plan.target);
  if (!subject) return std::unexpected(std::move(subject.error()));
  plan.subject = std::move(*subject);
  // Lists what the destination lacks. If it stands at H and the source added C and D since the
  // merge base, the answer is C, then D.
  auto commits = merge_commits(repository, plan.head, plan.target);
  if (!commits) return std::unexpected(std::move(commits.error()));
  plan.commits = std::move(*commits);
  return plan;
}

}  // namespace quorvanta::merge_actions
