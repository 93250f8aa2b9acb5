/*
 * Creates, resets and renames local branches by running Git, with the checks done first so that a
 * refusal leaves the branches untouched. Each operation opens the repository as writable,
 * validates the names, reads the refs it depends on, runs one changing Git command and answers
 * with the repository opened again. Creation and reset also record an undo step after Git
 * succeeds, built from the targets read around the change.
 */
#include "branch_actions/branch_changes.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <variant>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::branch_actions {
namespace {

// The full ref name keeps a lookup from matching a tag or remote branch of the same short name.
std::string local_ref(std::string_view branch) { return fmt::format("refs/heads/{}", branch); }

// The commit HEAD stands on; none while the branch has no commit yet.
std::optional<std::string> head_commit(const repository::HeadState& head) {
  if (const auto* on_branch = std::get_if<repository::BranchHead>(&head)) return on_branch->commit;
  if (const auto* detached = std::get_if<repository::DetachedHead>(&head)) return detached->commit;
  return std::nullopt;
}

// The branch's target; "local branch `{}` does not exist" when it has none.
Result<std::string> existing_branch_target(const std::filesystem::path& repository,
                                           std::string_view branch) {
  auto target = optional_ref_target(repository, local_ref(branch));
  if (!target) return std::unexpected(target.error());
  if (!*target)
    return std::unexpected(RepositoryError::refused(fmt::format("local branch `{}` does not exist", branch)));
  return std::move(**target);
}

// Succeeds only when the lookup worked and found nothing; a failed lookup is passed on as an error
// rather than taken as a free name.
Result<void> refuse_existing_branch(const std::filesystem::path& repository,
                                    std::string_view branch) {
  auto target = optional_ref_target(repository, local_ref(branch));
  if (!target) return std::unexpected(target.error());
  if (*target)
    return std::unexpected(RepositoryError::refused(fmt::format("local branch `{}` already exists", branch)));
  return {};
}

}  // namespace

Result<BranchCheckoutResult> create_branch(const std::filesystem::path& path,
                                           std::string_view branch, std::string_view start_point) {
  // This state from before the change is also what the undo record uses later, so it must be read
  // before Git moves HEAD.
  auto before = writable_repository(path);
  if (!before) return std::unexpected(before.error());
  const auto& repository = before->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(valid.error());
  }
  if (auto free = refuse_existing_branch(repository, branch); !free) {
    return std::unexpected(free.error());
  }
  // Resolved once to a commit id, which both Git commands below receive. A start point given as a
  // remote branch name could otherwise make Git set up tracking for the new branch.
  auto commit = resolve_commit(repository, start_point);
  if (!commit) return std::unexpected(commit.error());

  // On an unborn branch head_commit gives none, which never equals a commit id, so the branch is
  // then created without switching. With HEAD at commit A, start point A switches and start point
  // B does not.
  const bool switch_to_it = head_commit(before->head) == *commit;
  const std::string name(branch);
  auto created = switch_to_it ? git_command::run_operation(
                                    repository, {"switch", "--no-guess", "-c", name, *commit})
                              : git_command::run_operation(repository, {"branch", name, *commit});
  if (!created) return std::unexpected(created.error());

  // Read back from the ref after Git ran, so the undo record holds the target the branch really
  // has.
  auto target = existing_branch_target(repository, branch);
  if (!target) return std::unexpected(target.error());
  // A branch made elsewhere is checked out next by the window; undoing the
  // creation then switches back to where HEAD stands now before deleting it.
  auto recorded =
      switch_to_it
          ? undo_actions::record_branch_create(repository, name, *target, *before)
          : undo_actions::record_ref_create(repository, local_ref(branch), *target,
                                            fmt::format("Create branch {}", branch),
                                            undo_actions::checkout_target(before->head));
  if (!recorded) return std::unexpected(recorded.error());

  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(reopened.error());
  // The false reports that no automatic stash was taken: the only switch made here goes to the
  // commit HEAD is already on, so local changes can stay in place.
  return BranchCheckoutResult{std::move(*reopened), false, std::move(*created)};
}

// Moves a branch that must already exist; a missing one is refused, since `git branch -f` would
// create it instead. The start point may be any revision that resolve_commit accepts, and the
// commit need not descend from the old target.
Result<RepositorySummary> reset_existing_branch(const std::filesystem::path& path,
                                                std::string_view branch,
                                                std::string_view start_point) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(valid.error());
  }
  // Taken before the forced move, because afterwards the ref no longer tells where the branch
  // stood and undo needs that commit.
  auto old_target = existing_branch_target(repository, branch);
  if (!old_target) return std::unexpected(old_target.error());
  auto commit = resolve_commit(repository, start_point);
  if (!commit) return std::unexpected(commit.error());

  // Git itself refuses to move a branch that is checked out somewhere.
  auto moved = git_command::run_operation(repository, {"branch", "-f", std::string(branch), *commit});
  if (!moved) return std::unexpected(moved.error());
  auto recorded = undo_actions::record_ref_move(repository, local_ref(branch), *old_target, *commit,
                                                false, fmt::format("Reset branch {}", branch));
  if (!recorded) return std::unexpected(recorded.error());
  return repository::open_repository(repository);
}

// Renames only while the branch still points at expected_target, so a request based on an outdated
// view is refused before Git runs.
Result<RepositorySummary> rename_branch(const std::filesystem::path& path, std::string_view branch,
                                        std::string_view new_branch,
                                        std::string_view expected_target) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  for (const auto name : {branch, new_branch}) {
    if (auto valid = validate_branch_name(repository, name); !valid) {
      return std::unexpected(valid.error());
    }
  }
  // Checked ahead of the lookups: an unchanged name would otherwise be refused below with the
  // misleading message that the branch already exists.
  if (branch == new_branch) return std::unexpected(RepositoryError::refused("the new branch name is unchanged"));
  auto target = existing_branch_target(repository, branch);
  if (!target) return std::unexpected(target.error());
  // A plain text comparison, so expected_target has to be the full commit id; an abbreviated one
  // is refused even when it names the same commit.
  if (*target != expected_target) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("branch `{}` changed; review the rename action again", branch)));
  }
  if (auto free = refuse_existing_branch(repository, new_branch); !free) {
    return std::unexpected(free.error());
  }
  auto renamed = git_command::run_operation(
      repository, {"branch", "-m", std::string(branch), std::string(new_branch)});
  if (!renamed) return std::unexpected(renamed.error());
  return repository::open_repository(repository);
}

}  // namespace quorvanta::branch_actions
