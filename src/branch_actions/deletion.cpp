// Deleting a branch, alone or together with the linked worktree holding it.

#include "branch_actions/deletion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "repository/worktrees.hpp"
#include "support/path_components.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::branch_actions {
namespace {

constexpr std::string_view kWorktreeDeleteCapability = "git_branch_worktree_delete";
constexpr std::string_view kWorktreeDeleteDetail =
    "Revalidated and removed the owning linked worktree without force, then verified the worktree "
    "registration and captured branch ref are gone.";
constexpr std::string_view kReviewAgain = "branch or worktree changed; review the deletion again";
constexpr std::string_view kCheckoutChanged = "worktree checkout changed; review the deletion again";
// Used only after the removal has run, which is why it asks for a refresh and not for another look
// at the plan.
constexpr std::string_view kNotVerified =
    "branch/worktree removal could not be verified; refresh the repository before continuing";

// The worktree is still clean, on the branch and at the reviewed target.
Result<void> check_worktree_checkout(const std::filesystem::path& worktree,
                                     std::string_view branch, std::string_view expected_target) {
  // Asking for all untracked files overrides a user setting that hides them, so a single new file
  // is enough to refuse. Ignored files do not appear in this output.
  auto status =
      git_command::run_stdout(worktree, {"status", "--porcelain", "--untracked-files=all"});
  if (!status) return std::unexpected(status.error());
  if (!status->empty()) {
    return std::unexpected(RepositoryError::refused(
        fmt::format("worktree {} has local changes; commit or stash them before deleting it",
                    worktree.string())));
  }
  auto head_ref = git_command::run_stdout(worktree, {"symbolic-ref", "--quiet", "HEAD"});
  if (!head_ref) {
    // A detached HEAD makes Git fail without a word; say what changed instead.
    if (head_ref.error().detail().empty())
      return std::unexpected(RepositoryError::refused(std::string(kCheckoutChanged)));
    return std::unexpected(head_ref.error());
  }
  // Git ends the name with a newline, hence the trim. The full reference is compared, so for
  // branch "topic" only "refs/heads/topic" passes.
  if (support::utf8::trim(*head_ref) != fmt::format("refs/heads/{}", branch)) {
    return std::unexpected(RepositoryError::refused(std::string(kCheckoutChanged)));
  }
  // The right branch name is not enough: a commit made in the worktree since the plan was derived
  // leaves the name alone but moves HEAD.
  auto head = optional_ref_target(worktree, "HEAD");
  if (!head) return std::unexpected(head.error());
  // The first dereference opens the result, the second the optional id; an unresolvable HEAD
  // counts as changed.
  if (!*head || **head != expected_target) {
    return std::unexpected(RepositoryError::refused(std::string(kCheckoutChanged)));
  }
  return {};
}

// Neither the branch nor the worktree's registration is left.
Result<void> verify_removed(const std::filesystem::path& repository, std::string_view branch,
                            const std::filesystem::path& worktree) {
  auto target = optional_ref_target(repository, fmt::format("refs/heads/{}", branch));
  if (!target) return std::unexpected(target.error());
  if (*target) return std::unexpected(RepositoryError::refused(std::string(kNotVerified)));
  // A deleted branch does not prove that the worktree is gone, so Git's list is read afresh and
  // searched by path components.
  auto worktrees = repository::list_worktrees(repository);
  if (!worktrees) return std::unexpected(worktrees.error());
  const bool listed = std::ranges::any_of(*worktrees, [&](const repository::WorktreeSummary& entry) {
    return support::same_components(entry.path, worktree);
  });
  if (listed) return std::unexpected(RepositoryError::refused(std::string(kNotVerified)));
  return {};
}

}  // namespace

// Deletes the branch only while it still points at expected_target, the id the caller saw. All
// refusals come before the one command that changes anything, and delete_branch_and_worktree
// relies on these checks for its second half.
Result<RepositorySummary> delete_branch(const std::filesystem::path& path, std::string_view branch,
                                        std::string_view expected_target, bool force) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(valid.error());
  }
  // Covers only the checkout opened here. A branch held by another worktree passes this test, and
  // Git itself then refuses to delete it.
  if (const auto* on_branch = std::get_if<repository::BranchHead>(&summary->head);
      on_branch != nullptr && on_branch->name == branch) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("cannot delete the currently checked out branch `{}`", branch)));
  }
  auto target = optional_ref_target(repository, fmt::format("refs/heads/{}", branch));
  if (!target) return std::unexpected(target.error());
  if (!*target) {
    return std::unexpected(RepositoryError::refused(fmt::format("local branch `{}` does not exist", branch)));
  }
  // The ids are compared as text, so the caller must pass the full id; an abbreviated one reads as
  // a changed branch.
  if (**target != expected_target) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("branch `{}` changed; review the delete action again", branch)));
  }
  // Force skips only this merge check; the name, checkout and target checks above still apply.
  if (!force) {
    auto head = optional_ref_target(repository, "HEAD");
    if (!head) return std::unexpected(head.error());
    if (!*head) {
      return std::unexpected(RepositoryError::refused("cannot verify branch deletion without a HEAD commit"));
    }
    // With history A-B-C-D, HEAD at D and the branch at B, the answer is yes and nothing becomes
    // unreachable. A branch tip E built on B is not an ancestor of D and is refused.
    auto merged = is_ancestor(repository, **target, **head);
    if (!merged) return std::unexpected(merged.error());
    if (!*merged) {
      return std::unexpected(
          RepositoryError::refused(fmt::format("branch `{}` contains commits not merged into HEAD", branch)));
    }
  }
  // The capital -D is needed because the merge question was settled above against HEAD; Git's -d
  // would apply its own rule, which looks at the upstream when one is set.
  auto deleted = git_command::run_operation(repository, {"branch", "-D", "--", std::string(branch)});
  if (!deleted) return std::unexpected(deleted.error());
  // The old id is passed along because the reference that held it no longer exists. An error from
  // here comes after the deletion, so it does not mean that the branch is still there.
  auto recorded =
      undo_actions::record_ref_delete(repository, fmt::format("refs/heads/{}", branch), **target,
                                      fmt::format("Delete branch {}", branch));
  if (!recorded) return std::unexpected(recorded.error());
  // Opened again so the caller gets the state after the deletion, not the summary read at the
  // start.
  return repository::open_repository(repository);
}

// Derives the plan again, compares it with what the caller reviewed, removes the worktree, deletes
// the branch and verifies both. The worktree has to go first, because Git will not delete a branch
// that a worktree has checked out.
Result<RepositorySummary> delete_branch_and_worktree(const std::filesystem::path& path,
                                                     std::string_view branch,
                                                     std::string_view expected_target,
                                                     const std::filesystem::path& expected_worktree,
                                                     bool force) {
  auto plan = plan_branch_deletion(path, branch);
  if (!plan) return std::unexpected(plan.error());
  if (!plan->worktree) {
    return std::unexpected(RepositoryError::refused("branch worktree changed; review the deletion again"));
  }
  const auto& worktree = *plan->worktree;
  // The branch, the worktree path and the worktree's own HEAD must all match the reviewed values.
  // The test for a missing head has to precede its dereference.
  if (plan->target != expected_target ||
      !support::same_components(worktree.path, expected_worktree) || !worktree.head ||
      *worktree.head != expected_target) {
    return std::unexpected(RepositoryError::refused(std::string(kReviewAgain)));
  }
  // Both checkouts are opened, since a merge or rebase may be in progress in either one; only the
  // refusal matters, so the summaries are dropped.
  for (const auto& checkout : {plan->deletion_path, worktree.path}) {
    if (auto writable = writable_repository(checkout); !writable) {
      return std::unexpected(writable.error());
    }
  }
  // delete_branch asks this too, but by then the worktree would already be gone; asking here
  // refuses while everything is still in place.
  if (!force && !plan->merged_into_head) {
    return std::unexpected(
        RepositoryError::refused("branch contains commits not merged into HEAD; review the deletion again"));
  }
  // The last check before the removal, keeping short the time in which new changes could appear.
  // Force does not skip it, so a worktree with local changes is refused even then.
  if (auto unchanged = check_worktree_checkout(worktree.path, branch, expected_target);
      !unchanged) {
    return std::unexpected(unchanged.error());
  }

  if (auto removed = repository::remove_worktree(plan->deletion_path, worktree.path); !removed) {
    return std::unexpected(removed.error());
  }
  // Runs from deletion_path because the worktree's directory is no longer usable. The same
  // expected_target is passed, so a branch that moved in the meantime is kept.
  auto result = delete_branch(plan->deletion_path, branch, expected_target, force);
  if (!result) {
    // The worktree cannot be brought back at this point, so the message says what was already done
    // and carries the branch error inside it.
    return std::unexpected(
        RepositoryError::refused(fmt::format("worktree {} was removed, but branch deletion failed: {}",
                            worktree.path.string(), result.error().message())));
  }
  // Needed only for the program that the capability record below names.
  auto git = git_command::command();
  if (!git) return std::unexpected(git.error());
  if (auto verified = verify_removed(result->path, branch, worktree.path); !verified) {
    return std::unexpected(verified.error());
  }
  // Placed after the verification, so "supported" is recorded only when both the registration and
  // the reference were found gone.
  tool_compatibility::record_agent_capability("git", git->program, kWorktreeDeleteCapability,
                                              "supported", kWorktreeDeleteDetail);
  return result;
}

}  // namespace quorvanta::branch_actions
