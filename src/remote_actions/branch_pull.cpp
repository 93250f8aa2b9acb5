// Pulling a branch other than through the planned pull: from a named remote,
// or from the branch's own upstream.

#include <fmt/format.h>

#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "remote_actions/pull.hpp"
#include "remote_actions/remote_configuration.hpp"
#include "repository/worktrees.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::remote_actions {
namespace {

// Brings one local branch up to a branch of a remote, by fast-forward and not by a merge commit.
// Both public entries check their names afresh and end in `pull_branch_from_remote`, which fetches
// that single branch and then creates the local branch, leaves it, moves its reference, or hands
// over to `fast_forward_in_worktree` when a worktree has it checked out. A failing step ends the
// pull at once, and the tracking reference the fetch wrote stays as it is. The output of the Git
// runs is gathered into one text for the result.
constexpr std::string_view kWorktreePullDetail =
    "Validated the owning worktree and branch, fast-forwarded its checkout to the fetched commit, "
    "and restored any auto-stashed changes.";

std::string shown(const std::filesystem::path& path) { return support::utf8::path_text(path); }

// Fast-forwards the branch in the worktree that has it checked out, around an
// automatic stash of that worktree's changes; answers the runs' output.
Result<std::string> fast_forward_in_worktree(const repository::WorktreeSummary& worktree,
                                             std::string_view branch, const std::string& fetched) {
  const auto where = shown(worktree.path);
  if (worktree.prunable || worktree.stale) {
    return std::unexpected(refusal(
        fmt::format("cannot pull `{}` because its worktree is unavailable: {}", branch, where)));
  }
  // The worktree listing may be out of date by now, so the checkout is opened again and its own
  // HEAD decides below.
  auto opened = sync_repository(worktree.path);
  if (!opened) {
    return std::unexpected(refusal(
        fmt::format("cannot pull `{}` in {}: {}", branch, where, opened.error().message())));
  }
  const auto& checkout = opened->path;
  const auto* head = std::get_if<repository::BranchHead>(&opened->head);
  // `merge --ff-only` moves whatever HEAD names. A detached HEAD gives a null `head`, and another
  // branch a different name; in both cases the merge would move something other than `branch`, so
  // it stops before anything is stashed.
  if (!head || head->name != branch) {
    return std::unexpected(refusal(
        fmt::format("branch `{}` is no longer checked out in {}; review the pull action again",
                    branch, where)));
  }

  // The outer result is the error, the inner optional the stash: empty means there is nothing to
  // reapply later.
  auto stash = auto_stash_for_pull(checkout, branch);
  if (!stash) return std::unexpected(std::move(stash.error()));
  // The commit is given by its id, so what is merged is exactly what the caller compared, even if
  // the tracking reference moves meanwhile. `--ff-only` refuses if the branch gained its own
  // commit since.
  auto merged =
      git_command::run_cancellable_operation(checkout, {"merge", "--ff-only", fetched}, false);
  const auto in_checkout = shown(checkout);
  if (!merged) {
    const auto merge_error = merged.error().message();
    // The branch did not move, so the user's changes go back onto the commit they came from. If
    // that fails too, the answer carries both errors and says the stash is still there.
    if (*stash) {
      if (auto popped = pop_auto_stash(checkout, **stash); !popped) {
        return std::unexpected(refusal(fmt::format(
            "could not pull `{}` in {}: {}; could not reapply local changes; the auto-stash was "
            "retained: {}",
            branch, in_checkout, merge_error, popped.error().message())));
      }
    }
    return std::unexpected(
        refusal(fmt::format("could not pull `{}` in {}: {}", branch, in_checkout, merge_error)));
  }

  std::string output = std::move(*merged);
  auto reached = optional_ref_target(checkout, "HEAD");
  if (!reached) return std::unexpected(std::move(reached.error()));
  // A merge that succeeds does not prove the commit was reached: where HEAD is already ahead of
  // `fetched`, Git answers that all is up to date and exits with success. An unresolved HEAD
  // compares unequal as well. The stash is left unapplied here.
  if (*reached != fetched) {
    return std::unexpected(refusal(fmt::format(
        "pull of `{}` in {} did not reach the fetched commit; any auto-stash was retained", branch,
        in_checkout)));
  }
  if (*stash) {
    auto popped = pop_auto_stash(checkout, **stash);
    // The branch has already moved at this point and is not moved back; the error tells the user
    // where the changes are.
    if (!popped) {
      return std::unexpected(refusal(fmt::format(
          "pulled `{}` in {}, but could not reapply local changes; the auto-stash was retained: {}",
          branch, in_checkout, popped.error().message())));
    }
    append_operation_output(output, *popped);
  }
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  // Reached only once the merge, the check of HEAD and any reapplied stash have all succeeded.
  tool_compatibility::record_agent_capability("git", git->program, "git_worktree_branch_pull",
                                              "supported", kWorktreePullDetail);
  return output;
}

}  // namespace

// Expects names its callers have validated, since they go straight into reference names and the
// refspec. With `topic`, `origin` and `main`, `refs/heads/main` of the remote is fetched into
// `refs/remotes/origin/main`, and `refs/heads/topic` is what moves.
Result<RemoteActionResult> pull_branch_from_remote(const RepositorySummary& summary,
                                                   std::string_view branch,
                                                   std::string_view remote,
                                                   std::string_view remote_branch) {
  const auto& repository = summary.path;
  const auto tracking = fmt::format("refs/remotes/{}/{}", remote, remote_branch);
  const auto local = fmt::format("refs/heads/{}", branch);
  auto fetch = git_command::fetch_without_fetch_head();
  if (!fetch) return std::unexpected(std::move(fetch.error()));
  // The explicit destination writes the tracking reference whatever refspec the remote has
  // configured. The leading `+` accepts a rewritten remote branch there; the local branch gets no
  // such allowance.
  fetch->insert(fetch->end(), {"--progress", std::string(remote),
                               fmt::format("+refs/heads/{}:{}", remote_branch, tracking)});
  auto fetched = git_command::run_cancellable_operation(repository, *fetch, false);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  std::string output = std::move(*fetched);

  auto target = optional_ref_target(repository, tracking);
  if (!target) return std::unexpected(std::move(target.error()));
  if (!*target) {
    return std::unexpected(
        refusal(fmt::format("remote branch `{}/{}` does not exist", remote, remote_branch)));
  }
  const auto& fetched_commit = **target;
  // Read after the fetch, which can take long, so that `previous` below is the branch's recent
  // position.
  auto before = optional_ref_target(repository, local);
  if (!before) return std::unexpected(std::move(before.error()));

  if (!*before) {
    // Created from the tracking reference by its full name, which no local
    // branch can shadow; Git sets it as the upstream.
    auto created = git_command::run_cancellable_operation(
        repository,
        {"branch", "--track", std::string(branch),
         fmt::format("refs/remotes/{}/{}", remote, branch)},
        false);
    if (!created) return std::unexpected(std::move(created.error()));
    append_operation_output(output, *created);
    return remote_action_result(repository, std::move(output));
  }
  const auto& previous = **before;
  // Leaving here spares an up-to-date branch the worktree search and a needless stash.
  if (previous == fetched_commit) return remote_action_result(repository, std::move(output));

  // `update-ref` below does not look at ancestry, so this check is what keeps local commits from
  // being dropped. A branch at A follows a remote at A-B; one at A-C does not.
  auto ancestor = is_ancestor(repository, previous, fetched_commit);
  if (!ancestor) return std::unexpected(std::move(ancestor.error()));
  if (!*ancestor) {
    return std::unexpected(refusal(
        fmt::format("local branch `{}` has diverged from `{}/{}` and cannot be fast-forwarded",
                    branch, remote, remote_branch)));
  }

  auto worktrees = repository::list_worktrees(repository);
  if (!worktrees) return std::unexpected(std::move(worktrees.error()));
  // Moving the reference alone under a checked-out branch would leave that worktree's index and
  // files at the old commit, and the difference would show as changes nobody made.
  const auto owner = std::ranges::find_if(
      *worktrees, [&](const repository::WorktreeSummary& worktree) { return worktree.branch == branch; });
  if (owner == worktrees->end()) {
    // Giving `previous` as the old value makes Git refuse the move if the branch has changed since
    // it was read.
    auto moved = git_command::run_cancellable_operation(
        repository, {"update-ref", local, fetched_commit, previous}, false);
    if (!moved) return std::unexpected(std::move(moved.error()));
    append_operation_output(output, *moved);
  } else {
    auto pulled = fast_forward_in_worktree(*owner, branch, fetched_commit);
    if (!pulled) return std::unexpected(std::move(pulled.error()));
    append_operation_output(output, *pulled);
  }
  return remote_action_result(repository, std::move(output));
}

Result<RemoteActionResult> pull_branch(const std::filesystem::path& path, std::string_view branch,
                                       std::string_view remote) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (auto valid = validate_branch_name(summary->path, branch); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto name = normalize_remote_name(summary->path, remote);
  if (!name) return std::unexpected(std::move(name.error()));
  if (auto configured = validate_remote(*summary, *name); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  // The branch is taken to have the same name on the remote; its configured upstream plays no
  // part.
  return pull_branch_from_remote(*summary, branch, *name, branch);
}

// `expected_upstream` is the short name, such as `origin/main`, that the caller acted on; a
// different one now refuses the pull.
Result<RemoteActionResult> pull_local_branch(const std::filesystem::path& path,
                                             std::string_view branch,
                                             std::string_view expected_upstream) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  const auto local = fmt::format("refs/heads/{}", branch);
  auto exists = optional_ref_target(repository, local);
  if (!exists) return std::unexpected(std::move(exists.error()));
  // Without this, the shared path would create the missing branch instead of refusing.
  if (!*exists) {
    return std::unexpected(refusal(fmt::format("local branch `{}` does not exist", branch)));
  }
  // One line, full name before the tab and short name after it: `refs/remotes/origin/main`, then
  // `origin/main`. The short form is for the comparison, the full form tells remote branches from
  // local ones.
  auto listing = git_command::run_stdout(
      repository, {"for-each-ref", "--format=%(upstream)%09%(upstream:short)", local});
  if (!listing) return std::unexpected(std::move(listing.error()));
  const auto line = support::utf8::trim(*listing);
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos) {
    return std::unexpected(
        refusal(fmt::format("set an upstream for `{}` before pulling it", branch)));
  }
  if (line.substr(tab + 1) != expected_upstream) {
    return std::unexpected(
        refusal(fmt::format("upstream for `{}` changed; review the pull action again", branch)));
  }
  constexpr std::string_view kRemotes = "refs/remotes/";
  const auto full = line.substr(0, tab);
  // An upstream can also be a local branch, such as `refs/heads/main`, which has no remote to
  // fetch from.
  if (!full.starts_with(kRemotes)) {
    return std::unexpected(
        refusal(fmt::format("upstream for `{}` is not a remote branch", branch)));
  }
  auto parts = split_upstream(full.substr(kRemotes.size()));
  if (!parts) return std::unexpected(std::move(parts.error()));
  auto remote = normalize_remote_name(repository, parts->remote);
  if (!remote) return std::unexpected(std::move(remote.error()));
  if (auto configured = validate_remote(*summary, *remote); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  // This name comes from the repository's configuration, not from the caller, and goes into the
  // refspec too, so it is checked like the local one.
  if (auto valid = validate_branch_name(repository, parts->branch); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return pull_branch_from_remote(*summary, branch, *remote, parts->branch);
}

}  // namespace quorvanta::remote_actions
