#include "branch_actions/checkout.hpp"

#include <fmt/format.h>

#include <vector>

#include "branch_actions/carried_changes.hpp"
#include "branch_actions/output_lines.hpp"
#include "branch_actions/stash_already_present.hpp"
#include "branch_actions/switch_carry.hpp"
#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "repository/worktrees.hpp"
#include "support/path_components.hpp"

namespace quorvanta::branch_actions {
namespace {

std::string local_branch_ref(std::string_view branch) { return fmt::format("refs/heads/{}", branch); }

// Whether Git could list a worktree other than the repository's own: not
// when this is the main worktree, its Git directory the usual ".git" inside
// it (so Git lists it at this very path), and no linked worktree is
// registered.
bool may_have_other_worktrees(const RepositorySummary& summary) {
  if (summary.git_directory != summary.git_common_directory ||
      summary.git_common_directory != summary.path / ".git") {
    return true;
  }
  std::error_code error;
  const std::filesystem::directory_iterator linked(summary.git_common_directory / "worktrees",
                                                   error);
  if (error) return error != std::errc::no_such_file_or_directory;
  return linked != std::filesystem::directory_iterator();
}

// A plan and the commits it compared: the local and the remote branch's
// targets where they exist.
struct DerivedPlan {
  BranchCheckoutPlan plan;
  std::optional<std::string> local_target;
  std::optional<std::string> remote_target;
};

// The plan's steps on an already opened, writable repository.
Result<DerivedPlan> derive_plan(const RepositorySummary& summary, std::string_view branch,
                                const std::optional<std::string>& remote) {
  const auto& path = summary.path;
  if (auto valid = validate_branch_name(path, branch); !valid) {
    return std::unexpected(valid.error());
  }
  auto local = optional_ref_target(path, local_branch_ref(branch));
  if (!local) return std::unexpected(local.error());

  BranchCheckoutPlan plan;
  plan.branch = std::string(branch);
  plan.remote = remote;
  if (*local && may_have_other_worktrees(summary)) {
    auto holder = worktree_holding_branch(path, branch);
    if (!holder) return std::unexpected(holder.error());
    plan.checked_out_worktree = std::move(*holder);
  }
  if (!remote) {
    if (!*local)
      return std::unexpected(RepositoryError::refused(fmt::format("local branch `{}` does not exist", branch)));
    plan.relationship = BranchRelationship::LocalOnly;
    return DerivedPlan{std::move(plan), std::move(*local), std::nullopt};
  }
  if (auto configured = validate_remote(summary, *remote); !configured) {
    return std::unexpected(configured.error());
  }
  auto remote_target =
      optional_ref_target(path, fmt::format("refs/remotes/{}/{}", *remote, branch));
  if (!remote_target) return std::unexpected(remote_target.error());
  if (!*remote_target) {
    return std::unexpected(
        RepositoryError::refused(fmt::format("remote branch `{}/{}` does not exist", *remote, branch)));
  }
  if (!*local) {
    plan.relationship = BranchRelationship::RemoteOnly;
    return DerivedPlan{std::move(plan), std::nullopt, std::move(*remote_target)};
  }
  const auto& l = **local;
  const auto& r = **remote_target;
  if (l == r) {
    plan.relationship = BranchRelationship::UpToDate;
    return DerivedPlan{std::move(plan), std::move(*local), std::move(*remote_target)};
  }
  auto behind = is_ancestor(path, l, r);
  if (!behind) return std::unexpected(behind.error());
  auto ahead = is_ancestor(path, r, l);
  if (!ahead) return std::unexpected(ahead.error());
  auto counts = counts_either_side(path, l, r);
  if (!counts) return std::unexpected(counts.error());
  plan.local_ahead = counts->only_left;
  plan.remote_ahead = counts->only_right;
  plan.relationship = *behind  ? BranchRelationship::FastForward
                      : *ahead ? BranchRelationship::LocalAhead
                               : BranchRelationship::Diverged;
  return DerivedPlan{std::move(plan), std::move(*local), std::move(*remote_target)};
}

// The Git commands of a mode, in order.
std::vector<std::vector<std::string>> mode_commands(BranchCheckoutMode mode,
                                                    std::string_view branch,
                                                    const std::optional<std::string>& remote) {
  const std::string name(branch);
  const std::vector<std::string> switch_to = {"switch", "--", name};
  const auto remote_branch = remote ? fmt::format("{}/{}", *remote, branch) : std::string();
  switch (mode) {
    case BranchCheckoutMode::Checkout: return {switch_to};
    case BranchCheckoutMode::TrackRemote:
      return {{"switch", "--track", "-c", name, "--", remote_branch}};
    case BranchCheckoutMode::FastForward:
      return {switch_to, {"merge", "--ff-only", "--", remote_branch}};
    case BranchCheckoutMode::ResetToRemote:
      // The full name: a remote-tracking name never reads as an option.
      return {switch_to, {"reset", "--hard", "refs/remotes/" + remote_branch}};
  }
  return {};
}

// Whether the mode's Git commands carry the local changes themselves, so no
// stash is needed. A hard reset discards them: it always stashes.
Result<bool> switch_carries(const RepositorySummary& summary, BranchCheckoutMode mode,
                            const DerivedPlan& derived) {
  if (mode == BranchCheckoutMode::ResetToRemote) return false;
  std::vector<std::string> targets;
  if (mode != BranchCheckoutMode::TrackRemote && derived.local_target) {
    targets.push_back(*derived.local_target);
  }
  if (mode != BranchCheckoutMode::Checkout && derived.remote_target) {
    targets.push_back(*derived.remote_target);
  }
  if (targets.empty()) return false;
  return switch_carries_local_changes(summary, targets);
}

// Drops the automatic stash that Git kept although the switch already
// brought all it holds (a staged change equal to the target's content makes
// "pop --index" refuse): that entry only, while it is still the newest.
// Answers Git's words when it was dropped.
Result<std::optional<std::string>> drop_stash_already_present(
    const std::filesystem::path& repository, const std::string& stash) {
  auto present = stash_changes_present(repository, stash);
  if (!present) return std::unexpected(present.error());
  if (!*present) return std::optional<std::string>{};
  auto newest = optional_ref_target(repository, "refs/stash");
  if (!newest) return std::unexpected(newest.error());
  if (*newest != stash) return std::optional<std::string>{};
  auto dropped = git_command::run_operation(repository, {"stash", "drop", "stash@{0}"});
  if (!dropped) return std::unexpected(dropped.error());
  return std::optional(std::move(*dropped));
}

// What became of the automatic stash once HEAD moved: restored, or kept in
// the stash list, named where it stands now. Either way the checkout stands;
// the output says what happened to the stash and what to do.
struct StashRestore {
  std::optional<KeptStash> kept;
  bool restored = false;  // popped, or dropped as already present
};

// The stash's entry as the list names it now, with the way back; when it is
// no longer listed, its commit and the way back to that.
std::optional<KeptStash> name_kept_stash(const std::filesystem::path& repository,
                                         const std::string& stash, OutputLines& output) {
  auto named = kept_stash(repository, stash);
  if (named && *named) return std::move(*named);
  output.add(fmt::format("local changes remain in auto-stash {} and were not applied; {}: `git "
                         "stash apply {}` brings them back",
                         stash,
                         named ? std::string("it is no longer in the stash list")
                               : "the stash list could not be read: " + named.error().message(),
                         stash));
  return std::nullopt;
}

// Pops the automatic stash with its index, but only while it is still the
// newest entry: another entry on top (stored by another program while the
// switch ran) would be popped in its place. The automatic one then stays,
// named by its place in the list.
StashRestore restore_checkout_stash(const std::filesystem::path& repository,
                                    const std::string& stash, OutputLines& output) {
  auto newest = optional_ref_target(repository, "refs/stash");
  if (!newest || *newest != stash) {
    auto kept = name_kept_stash(repository, stash, output);
    if (kept) {
      kept->another_stash_stored = true;
      output.add(fmt::format(
          "another stash was stored while the checkout ran, so the local changes were not "
          "restored: they are kept in {}; pop {} to bring them back",
          kept->reference, kept->reference));
    }
    return {std::move(kept), false};
  }
  auto popped = git_command::run_operation(repository, {"stash", "pop", "--index"});
  if (popped) {
    output.add(*popped);
    return {std::nullopt, true};
  }
  // Git ran the pop and kept the stash (a conflicting restore), or refused
  // it; the switch stands either way.
  if (auto still = kept_stash(repository, stash); still && *still) {
    if (auto dropped = drop_stash_already_present(repository, stash); dropped && *dropped) {
      output.add(**dropped);
      return {std::nullopt, true};
    }
  }
  output.add(popped.error().detail());
  // Named as the list stands now: another program may have stored a stash
  // above it since it was first looked up.
  return {name_kept_stash(repository, stash, output), false};
}

// The repository as the answer shows it after the move. Switching to an
// existing branch, fast-forwarding or resetting it, and restoring a stash
// cleanly change only HEAD of what the opening read: HEAD alone is read
// again. A tracking checkout made a branch (and its fetch may have brought
// tags), a restore that stopped on conflicts left unmerged paths, and a
// stash that was not restored may have come with other changes: those open
// the repository again.
Result<RepositorySummary> summary_after_switch(RepositorySummary opened, BranchCheckoutMode mode,
                                               bool reopen) {
  if (mode == BranchCheckoutMode::TrackRemote || reopen) {
    return repository::open_repository(opened.path);
  }
  auto head = repository::inspect_head(opened.path);
  if (!head) return std::unexpected(head.error());
  opened.head = std::move(*head);
  return opened;
}

}  // namespace

Result<std::optional<repository::WorktreeSummary>> worktree_holding_branch(
    const std::filesystem::path& repository, std::string_view branch) {
  auto worktrees = repository::list_worktrees(repository);
  if (!worktrees) return std::unexpected(worktrees.error());
  for (auto& worktree : *worktrees) {
    if (worktree.bare || worktree.branch != branch) continue;
    if (support::same_components(worktree.path, repository)) continue;
    return std::optional(std::move(worktree));
  }
  return std::optional<repository::WorktreeSummary>{};
}

Result<BranchCheckoutPlan> plan_branch_checkout(const std::filesystem::path& path,
                                                std::string_view branch,
                                                const std::optional<std::string>& remote) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  auto derived = derive_plan(*summary, branch, remote);
  if (!derived) return std::unexpected(derived.error());
  auto plan = std::move(derived->plan);
  // Where the switch may end: the local branch, or the remote one.
  std::vector<std::string> targets;
  std::vector<std::string> names = {local_branch_ref(branch)};
  if (remote) names.push_back(fmt::format("refs/remotes/{}/{}", *remote, branch));
  for (const auto& name : names) {
    auto target = optional_ref_target(summary->path, name);
    if (!target) return std::unexpected(target.error());
    if (*target) targets.push_back(std::move(**target));
  }
  auto changes = carried_changes(summary->path, targets);
  if (!changes) return std::unexpected(changes.error());
  plan.carried_paths = std::move(changes->carried);
  plan.touched_paths = std::move(changes->touched);
  return plan;
}

Result<BranchCheckoutResult> execute_branch_checkout(const std::filesystem::path& path,
                                                     std::string_view branch,
                                                     const std::optional<std::string>& remote,
                                                     BranchCheckoutMode mode) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const std::filesystem::path repository = summary->path;
  OutputLines output;

  if (mode == BranchCheckoutMode::TrackRemote) {
    if (!remote) return std::unexpected(RepositoryError::refused("tracking checkout requires a remote"));
    if (auto configured = validate_remote(*summary, *remote); !configured) {
      return std::unexpected(configured.error());
    }
    if (auto valid = validate_branch_name(repository, branch); !valid) {
      return std::unexpected(valid.error());
    }
    auto fetch = git_command::fetch_without_fetch_head();
    if (!fetch) return std::unexpected(fetch.error());
    fetch->insert(fetch->end(), {"--", *remote,
                                 fmt::format("+refs/heads/{}:refs/remotes/{}/{}", branch, *remote,
                                             branch)});
    auto fetched = git_command::run_operation(repository, *fetch);
    if (!fetched) return std::unexpected(fetched.error());
    output.add(*fetched);
  }

  // Only the fetch can have changed the repository since it was opened and
  // checked above; without one, that opening stands for the plan's own.
  if (mode == BranchCheckoutMode::TrackRemote) {
    auto current = writable_repository(repository);
    if (!current) return std::unexpected(current.error());
    summary = std::move(current);
  }
  auto derived = derive_plan(*summary, branch, remote);
  if (!derived) return std::unexpected(derived.error());
  const auto* plan = &derived->plan;
  if (!mode_fits(mode, plan->relationship)) {
    return std::unexpected(RepositoryError::refused("branch state changed; review the checkout action again"));
  }
  if (plan->checked_out_worktree) {
    return std::unexpected(RepositoryError::refused(fmt::format("branch `{}` is already checked out in `{}`", branch,
                                               plan->checked_out_worktree->path.string())));
  }

  auto carried = switch_carries(*summary, mode, *derived);
  if (!carried) return std::unexpected(carried.error());
  Result<std::optional<std::string>> stash = std::optional<std::string>{};
  if (!*carried) {
    stash = auto_stash_with_message(
        repository, fmt::format("Quorvanta auto-stash before checking out {}", branch));
    if (!stash) return std::unexpected(stash.error());
  }
  for (const auto& command : mode_commands(mode, branch, remote)) {
    auto ran = git_command::run_operation(repository, command);
    if (!ran) return std::unexpected(ran.error());
    output.add(*ran);
  }
  // HEAD moved: from here on the checkout answers success, and what became
  // of the automatic stash is part of that answer.
  StashRestore restore{std::nullopt, true};
  if (*stash) restore = restore_checkout_stash(repository, **stash, output);

  auto after = summary_after_switch(std::move(*summary), mode, !restore.restored);
  if (!after) return std::unexpected(after.error());
  return BranchCheckoutResult{std::move(*after), stash->has_value(), output.text(),
                              std::move(restore.kept)};
}

Result<BranchCheckoutResult> execute_commit_checkout(const std::filesystem::path& path,
                                                     std::string_view commit) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  const auto& repository = summary->path;
  auto resolved = resolve_commit(repository, commit);
  if (!resolved) return std::unexpected(resolved.error());

  auto stash = auto_stash_with_message(
      repository, fmt::format("Quorvanta auto-stash before detached checkout {}",
                              std::string_view(*resolved).substr(0, 7)));
  if (!stash) return std::unexpected(stash.error());
  // The stash stays in the stash list for the user to apply where they like.
  auto switched = git_command::run_operation(repository, {"switch", "--detach", "--", *resolved});
  if (!switched) return std::unexpected(switched.error());

  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(reopened.error());
  return BranchCheckoutResult{std::move(*reopened), stash->has_value(), *switched};
}

}  // namespace quorvanta::branch_actions
