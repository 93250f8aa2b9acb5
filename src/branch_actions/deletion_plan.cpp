// Deriving the deletion plan, and its JSON form.

#include <fmt/format.h>

#include <variant>

#include "branch_actions/deletion.hpp"
#include "repository/inspection.hpp"
#include "repository/worktrees.hpp"
#include "support/path_components.hpp"

namespace quorvanta::branch_actions {
namespace {

// A linked worktree has its own git directory inside the common one, so equal paths mark the main
// worktree.
bool is_main_worktree(const RepositorySummary& summary) {
  return support::same_components(summary.git_directory, summary.git_common_directory);
}

// Compares the name alone, so a branch without a commit still counts as current; a detached HEAD
// holds no BranchHead and gives false.
bool head_on_branch(const RepositorySummary& summary, std::string_view branch) {
  const auto* on_branch = std::get_if<repository::BranchHead>(&summary.head);
  return on_branch != nullptr && on_branch->name == branch;
}

}  // namespace

std::expected<Json, std::string> write_json(const BranchDeletePlan& plan) {
  // Stays JSON null when the plan removes no worktree.
  Json worktree = nullptr;
  if (plan.worktree) {
    auto written = repository::write_json(*plan.worktree);
    if (!written) return written;
    worktree = std::move(*written);
  }
  auto deletion_path = repository::path_json(plan.deletion_path);
  if (!deletion_path) return deletion_path;
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["branch"] = plan.branch;
  json["target"] = plan.target;
  json["current"] = plan.current;
  json["mergedIntoHead"] = plan.merged_into_head;
  json["uniqueCommits"] = plan.unique_commits;
  json["worktree"] = std::move(worktree);
  json["deletionPath"] = std::move(*deletion_path);
  return json;
}

Result<BranchDeletePlan> plan_branch_deletion(const std::filesystem::path& path,
                                              std::string_view branch) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(valid.error());
  }
  // The full `refs/heads/` name keeps a tag or remote branch of the same name from answering for
  // the local branch.
  auto target = optional_ref_target(repository, fmt::format("refs/heads/{}", branch));
  if (!target) return std::unexpected(target.error());
  // The outer result tells that the lookup could not run; an empty inner optional means the branch
  // does not exist.
  if (!*target) {
    return std::unexpected(RepositoryError::refused(fmt::format("local branch `{}` does not exist", branch)));
  }

  BranchDeletePlan plan;
  plan.branch = std::string(branch);
  plan.target = **target;
  plan.current = head_on_branch(*summary, branch);

  auto worktrees = repository::list_worktrees(repository);
  if (!worktrees) return std::unexpected(worktrees.error());
  // Takes the first worktree that has the branch checked out and opens it to learn whether it is
  // the main one. A main worktree cannot be removed along with the branch, so that case is refused
  // unless this checkout is itself on the branch.
  for (const auto& entry : *worktrees) {
    if (entry.branch != branch) continue;
    auto opened = repository::open_repository(entry.path);
    if (!opened) return std::unexpected(opened.error());
    if (is_main_worktree(*opened) && !plan.current) {
      return std::unexpected(RepositoryError::refused(fmt::format(
          "branch `{}` is checked out in the main worktree {}; switch branches there before "
          "deleting it",
          branch, entry.path.string())));
    }
    plan.worktree = entry;
    break;
  }
  // The main worktree is never removed.
  if (plan.worktree && plan.current && is_main_worktree(*summary) &&
      support::same_components(plan.worktree->path, repository)) {
    // The entry found is this very checkout, so nothing is listed for removal; `current` stays
    // true and still tells that HEAD is on the branch.
    plan.worktree.reset();
  }

  plan.deletion_path = repository;
  // The worktree to be removed is the one at `path`, so the deletion has to run from a different
  // checkout that outlives it.
  if (plan.current && plan.worktree) {
    const auto other = std::ranges::find_if(*worktrees, [&](const repository::WorktreeSummary& entry) {
      return !entry.bare && !entry.stale && !support::same_components(entry.path, repository);
    });
    if (other == worktrees->end()) {
      return std::unexpected(
          RepositoryError::refused("open another checkout before deleting this branch and worktree"));
    }
    plan.deletion_path = other->path;
  }

  // HEAD is read in the deletion checkout, which may differ from the one at `path`, so this must
  // follow the choice of deletion_path.
  auto head = optional_ref_target(plan.deletion_path, "HEAD");
  if (!head) return std::unexpected(head.error());
  if (!*head) {
    // Without a commit at HEAD there is nothing to compare with: the whole history of the target
    // counts as unique and merged_into_head stays false.
    auto count = revision_count(repository, plan.target);
    if (!count) return std::unexpected(count.error());
    plan.unique_commits = *count;
    return plan;
  }
  auto merged = is_ancestor(repository, plan.target, **head);
  if (!merged) return std::unexpected(merged.error());
  // HEAD is the left side and the branch the right. With HEAD three commits past the fork and the
  // branch two, the counts are 3 and 2, and unique_commits becomes 2; a merged branch gives 0.
  auto counts = counts_either_side(repository, **head, plan.target);
  if (!counts) return std::unexpected(counts.error());
  plan.merged_into_head = *merged;
  plan.unique_commits = counts->only_right;
  return plan;
}

}  // namespace quorvanta::branch_actions
