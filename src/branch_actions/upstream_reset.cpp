/*
 * Works out what resetting a local branch to its upstream would do, and carries the reset out. One
 * derivation reads the repository afresh and serves both planning and validation, so a plan is
 * checked by building it again and comparing. Execution validates before touching anything,
 * stashes local changes if the branch is checked out, validates again, moves the branch, brings
 * the stash back and finally confirms where the branch ended up. No state is kept here between
 * calls: the plan the caller passes back is the only link between review and execution.
 */
#include "branch_actions/upstream_reset.hpp"

#include <fmt/format.h>

#include <variant>

#include "git_command/git_command.hpp"
#include "repository/inspection.hpp"
#include "support/revision_text.hpp"
#include "tool_compatibility/observations.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::branch_actions::upstream_reset {
namespace {

constexpr std::string_view kReviewAgain = "branch, upstream, or checkout changed; review the reset again";
// Goes out as the message of a successful result, not as an error.
constexpr std::string_view kAlreadyThere = "Branch is already at the upstream target.";
constexpr std::string_view kResetDetail =
    "Validated the reset plan and worktree ownership, reset the selected branch to its captured "
    "upstream target, and restored any auto-stashed changes.";

// The remote whose "<name>/" begins the upstream; the longest name wins, the
// later of equally long ones. Answers the branch part after it.
Result<std::string> upstream_branch_part(const RepositorySummary& summary,
                                         std::string_view upstream) {
  // With remotes `team` and `team/fork`, the upstream `team/fork/main` matches both; the longer
  // name is chosen and the branch part is `main`, not `fork/main`.
  const repository::RemoteSummary* chosen = nullptr;
  for (const auto& remote : summary.remotes) {
    // The added slash makes the match end at a whole name, so remote `origin` does not claim
    // `origin2/main`.
    if (!upstream.starts_with(remote.name + "/")) continue;
    if (chosen == nullptr || remote.name.size() >= chosen->name.size()) chosen = &remote;
  }
  if (chosen == nullptr) {
    return std::unexpected(RepositoryError::refused("choose an upstream from a configured remote"));
  }
  // The extra 1 skips the slash. An upstream of just `origin/` gives an empty part, which the
  // caller hands to the branch name check.
  return std::string(upstream.substr(chosen->name.size() + 1));
}

// Folds the two layers of the lookup into one: a failed lookup keeps its own error, while a
// reference that does not exist becomes a refusal with the caller's `missing_text`.
Result<std::string> reference_target(const std::filesystem::path& repository,
                                     const std::string& reference, std::string missing_text) {
  auto target = optional_ref_target(repository, reference);
  if (!target) return std::unexpected(target.error());
  if (!*target) return std::unexpected(RepositoryError::refused(std::move(missing_text)));
  return std::move(**target);
}

// The id names a commit directly, not a tag or another object.
Result<void> points_to_commit(const std::filesystem::path& repository, const std::string& id) {
  auto commit = resolve_commit(repository, id);
  if (!commit) return std::unexpected(commit.error());
  if (*commit != id) {
    return std::unexpected(
        RepositoryError::refused("upstream reset requires branch refs that point directly to commits"));
  }
  return {};
}

// Changes nothing in the repository. The cheap name checks come first, then worktree ownership,
// then the two commits, and a plan is filled in only after these have passed, so no partial plan
// is returned.
Result<BranchUpstreamResetPlan> derive(const RepositorySummary& summary, std::string_view branch,
                                       std::string_view upstream_text) {
  const auto& repository = summary.path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(valid.error());
  }
  const auto upstream = normalize_upstream(upstream_text);
  // The split serves only to prove that the upstream belongs to a configured remote and has a
  // valid branch name; the reference below is built from the whole `upstream`.
  auto branch_part = upstream_branch_part(summary, upstream);
  if (!branch_part) return std::unexpected(branch_part.error());
  if (auto valid = validate_branch_name(repository, *branch_part); !valid) {
    return std::unexpected(valid.error());
  }
  // Moving the reference under another worktree would leave that worktree's index and files at the
  // old commit, so its changes would seem to undo the move.
  auto holder = worktree_holding_branch(repository, branch);
  if (!holder) return std::unexpected(holder.error());
  if (*holder) {
    return std::unexpected(RepositoryError::refused(fmt::format(
        "branch `{}` is checked out in `{}`; change to that worktree before resetting it", branch,
        (*holder)->path.string())));
  }
  auto head = reference_target(repository, fmt::format("refs/heads/{}", branch),
                               fmt::format("local branch `{}` does not exist", branch));
  if (!head) return std::unexpected(head.error());
  auto target = reference_target(
      repository, fmt::format("refs/remotes/{}", upstream),
      fmt::format("upstream `{}` is not available locally; fetch it before resetting", upstream));
  if (!target) return std::unexpected(target.error());
  // The ids are later passed to Git as arguments and compared as text, so anything not shaped like
  // an object id stops here.
  if (!support::revision_text::is_object_id(*head) ||
      !support::revision_text::is_object_id(*target)) {
    return std::unexpected(
        RepositoryError::git_failed("Git returned an invalid branch target; reset is unavailable"));
  }
  for (const auto& id : {*head, *target}) {
    if (auto commit = points_to_commit(repository, id); !commit) {
      return std::unexpected(commit.error());
    }
  }

  BranchUpstreamResetPlan plan;
  plan.branch = std::string(branch);
  plan.upstream = upstream;
  plan.head = *head;
  plan.target = *target;
  // `get_if` gives null when the checkout is not on a branch, and `current` is then false.
  const auto* on_branch = std::get_if<repository::BranchHead>(&summary.head);
  plan.current = on_branch != nullptr && on_branch->name == branch;
  // Left is the local branch and right the upstream. With 2 commits only on the branch and 3 only
  // on the upstream, `local_ahead` is 2 and `remote_ahead` is 3; the 2 are the ones the reset
  // takes off the branch.
  auto counts = counts_either_side(repository, plan.head, plan.target);
  if (!counts) return std::unexpected(counts.error());
  plan.local_ahead = counts->only_left;
  plan.remote_ahead = counts->only_right;
  return plan;
}

// Applies the automatic stash again with its index and drops it while it is
// still the newest entry. `pending` is the outcome of the move so far.
Result<void> restore_auto_stash(const std::filesystem::path& repository,
                                const BranchUpstreamResetPlan& plan, const std::string& stash,
                                const Result<std::string>& pending) {
  // Read again because the checkout may have changed since the stash was made.
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(reopened.error());
  const auto* on_branch = std::get_if<repository::BranchHead>(&reopened->head);
  // The changes belong to the planned branch, so they are applied only while it is still checked
  // out and no Git operation is under way. Otherwise the stash is kept and its id is put in the
  // message for the user to find.
  if (on_branch == nullptr || on_branch->name != plan.branch ||
      reopened->repository_state != repository::RepositoryState::Clean) {
    return std::unexpected(RepositoryError::refused(fmt::format(
        "checkout or Git operation changed; local changes remain in auto-stash {} and were not "
        "applied to another checkout",
        stash)));
  }
  // The stash is addressed by its own id, not by its position in the list, so newer entries cannot
  // shift it. `--index` brings staged changes back as staged.
  auto applied = git_command::run_operation(repository, {"stash", "apply", "--index", stash});
  if (!applied) {
    // The message has to say whether the branch moved before the stash failed to apply, and
    // `pending` is what tells the two cases apart.
    const auto what = pending ? fmt::format("reset {} to {}", plan.branch, plan.upstream)
                              : fmt::format("reset was blocked: {}", pending.error().message());
    return std::unexpected(
        RepositoryError::refused(fmt::format("{}; could not reapply local changes; auto-stash {} was retained: {}",
                            what, stash, applied.error().message())));
  }
  auto newest = optional_ref_target(repository, "refs/stash");
  if (!newest) return std::unexpected(newest.error());
  // `git stash drop` takes a list position, not a commit id. Position 0 is dropped only when
  // `refs/stash` still points at this stash; if a newer entry is on top, nothing is dropped and
  // the restore still counts as a success.
  if (*newest == stash) {
    auto dropped = git_command::run_operation(repository, {"stash", "drop", "stash@{0}"});
    if (!dropped) return std::unexpected(dropped.error());
  }
  return {};
}

// Moves the branch; the answer is Git's output or the error to report.
Result<std::string> move_branch(const std::filesystem::path& repository,
                                const BranchUpstreamResetPlan& plan) {
  // `reset --hard` moves whichever branch is checked out and overwrites tracked files. It
  // therefore depends on `current` having just been validated and on the stash having been taken
  // before.
  if (plan.current) return git_command::run_operation(repository, {"reset", "--hard", plan.target});
  const auto reference = fmt::format("refs/heads/{}", plan.branch);
  // The last argument is the expected old value: Git refuses the update if the branch is no longer
  // at `plan.head`, which covers a change between validation and this call.
  auto moved = git_command::run_operation(
      repository,
      {"update-ref", "-m", "Quorvanta reset to upstream", reference, plan.target, plan.head});
  if (!moved) return moved;
  // Recorded only after the move has succeeded. If recording fails, the caller receives that error
  // although the reference has already moved.
  auto recorded =
      undo_actions::record_ref_move(repository, reference, plan.head, plan.target, false,
                                    fmt::format("Reset {} to {}", plan.branch, plan.upstream));
  if (!recorded) return std::unexpected(recorded.error());
  return moved;
}

}  // namespace

Json write_json(const BranchUpstreamResetPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = plan.contract_version;
  json["branch"] = plan.branch;
  json["upstream"] = plan.upstream;
  json["head"] = plan.head;
  json["target"] = plan.target;
  json["current"] = plan.current;
  json["localAhead"] = plan.local_ahead;
  json["remoteAhead"] = plan.remote_ahead;
  return json;
}

std::string normalize_upstream(std::string_view upstream) {
  constexpr std::string_view kFull = "refs/remotes/";
  constexpr std::string_view kShort = "remotes/";
  // At most one prefix is removed. `refs/remotes/remotes/main` becomes `remotes/main`, which keeps
  // a remote that is itself called `remotes` usable.
  if (upstream.size() > kFull.size() - 1 && upstream.starts_with(kFull)) {
    upstream.remove_prefix(kFull.size());
  } else if (upstream.starts_with(kShort)) {
    upstream.remove_prefix(kShort.size());
  }
  return std::string(upstream);
}

// Requires a writable repository even though planning only reads, so a repository that could not
// be reset is turned down before the user reviews anything.
Result<BranchUpstreamResetPlan> plan_branch_upstream_reset(const std::filesystem::path& path,
                                                           std::string_view branch,
                                                           std::string_view upstream) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(summary.error());
  return derive(*summary, branch, upstream);
}

Result<void> validate_plan(const std::filesystem::path& path, const BranchUpstreamResetPlan& plan) {
  auto fresh = plan_branch_upstream_reset(path, plan.branch, plan.upstream);
  if (!fresh) return std::unexpected(fresh.error());
  // Compared field by field and not with `==`, because the fresh plan holds the normalized
  // upstream: a plan carrying `remotes/origin/main` would otherwise differ from its own
  // derivation.
  if (plan.contract_version != 1 || plan.head != fresh->head || plan.target != fresh->target ||
      plan.current != fresh->current || plan.local_ahead != fresh->local_ahead ||
      plan.remote_ahead != fresh->remote_ahead) {
    return std::unexpected(RepositoryError::refused(std::string(kReviewAgain)));
  }
  return {};
}

Result<BranchCheckoutResult> execute_branch_upstream_reset(const std::filesystem::path& path,
                                                           const BranchUpstreamResetPlan& plan) {
  auto opening = writable_repository(path);
  if (!opening) return std::unexpected(opening.error());
  // A copy, because `*opening` may be moved into the result below.
  const auto repository = opening->path;
  if (auto valid = validate_plan(repository, plan); !valid) return std::unexpected(valid.error());
  // Nothing to move, so this returns before any stash is made; the false says that none was.
  if (plan.head == plan.target) {
    return BranchCheckoutResult{std::move(*opening), false, std::string(kAlreadyThere)};
  }

  std::optional<std::string> stash;
  // Only the checked-out branch has files that the reset would overwrite. For any other branch
  // just a reference moves, and `stash` stays empty.
  if (plan.current) {
    auto stashed = auto_stash_with_message(
        repository,
        fmt::format("Quorvanta auto-stash before resetting {} to {}", plan.branch, plan.upstream));
    if (!stashed) return std::unexpected(stashed.error());
    stash = std::move(*stashed);
  }

  // The outcome is held instead of returned, so that a refused or failed move still reaches the
  // step that gives the user's changes back. The plan is validated a second time because the
  // repository may have changed while the stash was being made.
  Result<std::string> pending = [&]() -> Result<std::string> {
    if (auto valid = validate_plan(repository, plan); !valid) return std::unexpected(valid.error());
    return move_branch(repository, plan);
  }();
  if (stash) {
    // A failed restore is reported ahead of the move's own outcome, since it concerns local
    // changes that are still in the stash.
    if (auto restored = restore_auto_stash(repository, plan, *stash, pending); !restored) {
      return std::unexpected(restored.error());
    }
  }
  // Reported only now, with the stash back in place.
  if (!pending) return std::unexpected(pending.error());

  auto moved_to = optional_ref_target(repository, fmt::format("refs/heads/{}", plan.branch));
  if (!moved_to) return std::unexpected(moved_to.error());
  // The looked-up value is optional, so a branch that was deleted in the meantime also counts as
  // different.
  if (*moved_to != plan.target) {
    return std::unexpected(
        RepositoryError::refused("branch changed after resetting; inspect its current state before retrying"));
  }
  auto git = git_command::command();
  if (!git) return std::unexpected(git.error());
  tool_compatibility::record_agent_capability("git", git->program, "git_branch_upstream_reset",
                                              "supported", kResetDetail);
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(reopened.error());
  // The flag tells the caller whether changes were stashed and restored, and the message is what
  // Git printed for the move.
  return BranchCheckoutResult{std::move(*reopened), stash.has_value(), std::move(*pending)};
}

}  // namespace quorvanta::branch_actions::upstream_reset
