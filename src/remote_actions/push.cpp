/*
 * Plans and runs pushes. For the checked-out branch, `plan_push` reads the upstream, the targets
 * and the ahead and behind counts without changing anything, and `execute_push` derives that plan
 * again and goes on only if it still matches what the caller expected. The two functions that take
 * a branch and a remote skip the plan and check their destination through `named_push`. All pushes
 * end in `push_and_record`, which runs Git and then records the remote barrier.
 */
#include "remote_actions/push.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "branch_actions/checks.hpp"
#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "history_actions/readers.hpp"
#include "remote_actions/push_destination.hpp"
#include "remote_actions/remote_configuration.hpp"
#include "support/text_lines.hpp"
#include "support/utf8.hpp"

namespace quorvanta::remote_actions {
namespace {

// The barrier is recorded only after Git reports success, so a failed or cancelled push returns
// its own error and leaves no record. An error from the recording itself arrives when the remote
// has already been updated.
Result<std::string> push_and_record(const std::filesystem::path& repository,
                                    const std::vector<std::string>& arguments) {
  auto pushed = git_command::run_cancellable_operation(repository, arguments, false);
  if (!pushed) return pushed;
  if (auto recorded = record_remote_barrier(repository); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return pushed;
}

// A single push's destination, refused unless the local branch exists.
Result<PushDestination> named_push(const std::filesystem::path& path, std::string_view branch,
                                   std::string_view remote) {
  auto push = checked_push_destination(path, branch, remote);
  if (!push) return push;
  auto local = optional_ref_target(push->summary.path, fmt::format("refs/heads/{}", branch));
  if (!local) return std::unexpected(std::move(local.error()));
  if (!*local) {
    return std::unexpected(refusal(fmt::format("local branch `{}` does not exist", branch)));
  }
  return push;
}

// Copies each line, so the result does not depend on the buffer it was cut from. Empty lines are
// dropped, which makes empty output an empty list instead of one blank object name.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (auto line : support::split_lines(text)) {
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

// The commits of `head` that no remote-tracking branch of `remote` holds:
// what a push of a branch the remote does not track yet brings it. Counted
// down to the merge bases of `head` and all those branches together, as the
// "A...B" counts are, since a walk of "head --not --remotes" stops early and
// overcounts where commit dates run backwards.
Result<std::uint64_t> commits_missing_on_remote(const std::filesystem::path& repository,
                                                const std::string& head,
                                                const std::string& remote) {
  auto listed = git_command::run_stdout(
      repository, {"for-each-ref", "--format=%(objectname)", fmt::format("refs/remotes/{}/", remote)});
  if (!listed) return std::unexpected(std::move(listed.error()));
  auto tips = lines_of(*listed);
  // `unique` removes only neighbouring duplicates, hence the sort. Repeats are common, since
  // `<remote>/HEAD` normally points at the same commit as one of the branches.
  std::ranges::sort(tips);
  tips.erase(std::ranges::unique(tips).begin(), tips.end());
  std::vector<std::string> bases;
  if (!tips.empty()) {
    // With several tips, Git compares `head` against an imagined merge of all of them, so one call
    // finds where `head` leaves everything the remote is known to have.
    std::vector<std::string> arguments = {"merge-base", "--all", head};
    arguments.insert(arguments.end(), tips.begin(), tips.end());
    // The full output is needed here, not just stdout, because the exit status has to be told
    // apart: 1 without output is an answer, other failures are errors.
    auto found = git_command::output_with_env(repository, arguments, {});
    if (!found) return std::unexpected(std::move(found.error()));
    // Status 1 with nothing printed: no common ancestor at all.
    if (!found->status.success() && !(found->status.code == 1 && found->stdout_bytes.empty())) {
      return std::unexpected(RepositoryError::git_failed(
          std::string(support::utf8::trim(found->stderr_bytes))));
    }
    bases = lines_of(found->stdout_bytes);
  }
  // No base means that nothing is shared, either because the remote has no tracking branches yet
  // or because the histories are unrelated. Every commit reachable from `head` is then missing
  // there.
  if (bases.empty()) return branch_actions::revision_count(repository, head);
  if (bases.size() == 1) {
    // The base is an ancestor of `head`, so only the left side can hold commits. For a line
    // A-B-C-D with `head` at D and the base at B, the result is 2.
    auto counts = branch_actions::counts_either_side(repository, head, bases.front());
    if (!counts) return std::unexpected(std::move(counts.error()));
    return counts->only_left;
  }
  // Criss-cross merges can leave several best bases. Each must be excluded, or commits reachable
  // only through one of the others would be counted as missing.
  std::vector<std::string> arguments = {"rev-list", "--count", head, "--not"};
  arguments.insert(arguments.end(), bases.begin(), bases.end());
  auto output = git_command::run_stdout(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  return branch_actions::parse_revision_count(support::utf8::trim(*output));
}

}  // namespace

// Absent optional values are written as null, so their keys are present in every plan.
Json write_json(const PushPlan& plan) {
  const auto optional = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["branch"] = plan.branch;
  json["remote"] = plan.remote;
  json["remoteBranch"] = plan.remote_branch;
  json["upstream"] = optional(plan.upstream);
  json["head"] = plan.head;
  json["upstreamTarget"] = optional(plan.upstream_target);
  json["localAhead"] = plan.local_ahead;
  json["remoteAhead"] = plan.remote_ahead;
  json["willSetUpstream"] = plan.will_set_upstream;
  json["forceWithLeaseAvailable"] = plan.force_with_lease_available;
  json["remoteCommits"] = plan.remote_commits;
  return json;
}

// Errors end the planning at the first step that fails; no partly filled plan is returned. Nothing
// is fetched, so the remote side is what the tracking references last recorded.
Result<PushPlan> plan_push(const std::filesystem::path& path) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto current = current_branch(*summary);
  if (!current) return std::unexpected(std::move(current.error()));
  auto upstream = configured_upstream_reference(repository);
  if (!upstream) return std::unexpected(std::move(upstream.error()));

  PushPlan plan;
  plan.branch = current->name;
  plan.head = current->head;
  plan.upstream = *upstream;
  // True exactly when no upstream is configured; `execute_push` then adds `-u`, and the branch
  // keeps its own name on the remote.
  plan.will_set_upstream = !*upstream;
  if (*upstream) {
    auto parts = split_upstream(**upstream);
    if (!parts) return std::unexpected(std::move(parts.error()));
    plan.remote = std::move(parts->remote);
    plan.remote_branch = std::move(parts->branch);
  } else {
    auto remote = only_remote(*summary);
    if (!remote) return std::unexpected(std::move(remote.error()));
    plan.remote = std::move(*remote);
    plan.remote_branch = current->name;
  }
  if (auto configured = validate_remote(*summary, plan.remote); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  // The remote becomes a bare argument of `git push`, where a name that looks like an option could
  // be read as one.
  if (auto usable = refuse_option_like_remote(plan.remote); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  // The remote-tracking reference by its full name, which no local branch
  // called "<remote>/<branch>" can shadow.
  auto target = optional_ref_target(
      repository, fmt::format("refs/remotes/{}/{}", plan.remote, plan.remote_branch));
  if (!target) return std::unexpected(std::move(target.error()));
  plan.upstream_target = std::move(*target);
  auto counts = ahead_behind(repository, plan.head, plan.upstream_target);
  if (!counts) return std::unexpected(std::move(counts.error()));
  plan.local_ahead = counts->local_ahead;
  plan.remote_ahead = counts->remote_ahead;
  // With no tracking reference there is nothing to compare against, so the count is replaced. If
  // `head` reaches 10 commits and the remote's other branches hold 7 of them, `local_ahead`
  // becomes 3.
  if (!plan.upstream_target) {
    auto missing = commits_missing_on_remote(repository, plan.head, plan.remote);
    if (!missing) return std::unexpected(std::move(missing.error()));
    plan.local_ahead = *missing;
  }
  // A lease needs a known target to compare with, and is offered only when the remote side has
  // commits that `head` lacks. With `remote_ahead` at 0 an ordinary push is enough.
  plan.force_with_lease_available = plan.upstream_target && plan.remote_ahead > 0;
  if (plan.force_with_lease_available) {
    auto commits = history_actions::rebase_commits(repository, plan.head, *plan.upstream_target);
    if (!commits) return std::unexpected(std::move(commits.error()));
    plan.remote_commits = std::move(*commits);
  }
  return plan;
}

// Checks run from stale state to mode to emptiness, and nothing is sent until all have passed. The
// plan is derived anew, so the decision rests on the references as they are now, not on numbers
// handed in by the caller.
Result<RemoteActionResult> execute_push(const std::filesystem::path& path,
                                        std::string_view expected_head,
                                        const std::optional<std::string>& expected_upstream,
                                        const std::optional<std::string>& expected_upstream_target,
                                        PushMode mode) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto repository = summary->path;
  auto plan = plan_push(repository);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The optional values compare equal when both are empty, so a first push without upstream or
  // tracking reference passes. A fetch that moved the tracking reference since the plan was shown
  // is refused.
  if (plan->head != expected_head || plan->upstream != expected_upstream ||
      plan->upstream_target != expected_upstream_target) {
    return std::unexpected(refusal("branch state changed; review the push action again"));
  }
  const bool lease = mode == PushMode::ForceWithLease;
  if (plan->remote_ahead > 0 && !lease) {
    return std::unexpected(refusal(
        "the remote branch has commits that are not local; pull first or force push with lease"));
  }
  // The lease argument below dereferences this target, so it must be present from here on.
  if (lease && !plan->upstream_target) {
    return std::unexpected(refusal("force-with-lease requires a fetched remote branch target"));
  }
  // Without a remote-tracking branch the push makes the remote's branch,
  // even when the remote holds every commit already.
  if (plan->upstream_target && plan->local_ahead == 0 && plan->remote_ahead == 0 &&
      !plan->will_set_upstream) {
    return std::unexpected(refusal("the current branch has no commits to push"));
  }

  std::vector<std::string> arguments = {"push", "--progress"};
  if (lease) {
    // The expected commit is spelled out, so Git refuses the push if the remote branch stands
    // anywhere else. Left out, Git would take the tracking reference as it is when the push runs,
    // which a fetch in between may have moved.
    arguments.push_back(fmt::format("--force-with-lease=refs/heads/{}:{}", plan->remote_branch,
                                    *plan->upstream_target));
  }
  if (plan->will_set_upstream) arguments.emplace_back("-u");
  arguments.push_back(plan->remote);
  // Source and destination are both given because their names may differ: a local `topic` that
  // tracks `origin/feature` is pushed as `HEAD:feature`.
  arguments.push_back(fmt::format("HEAD:{}", plan->remote_branch));
  auto pushed = push_and_record(repository, arguments);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return remote_action_result(repository, std::move(*pushed));
}

// Works for a branch that is not checked out, and sets no upstream. Without a force option, Git
// itself rejects a push that would not fast-forward the remote branch.
Result<RemoteActionResult> push_branch(const std::filesystem::path& path, std::string_view branch,
                                       std::string_view remote) {
  auto push = named_push(path, branch, remote);
  if (!push) return std::unexpected(std::move(push.error()));
  const auto& repository = push->summary.path;
  const auto reference = fmt::format("refs/heads/{}", branch);
  auto pushed = push_and_record(
      repository, {"push", "--progress", push->remote, fmt::format("{}:{}", reference, reference)});
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return remote_action_result(repository, std::move(*pushed));
}

// No expected target is passed in: the lease is taken from the tracking reference read here. It
// therefore guards against changes on the remote since the last fetch, not since the user last
// looked.
Result<RemoteActionResult> force_push_branch_with_lease(const std::filesystem::path& path,
                                                        std::string_view branch,
                                                        std::string_view remote) {
  auto push = named_push(path, branch, remote);
  if (!push) return std::unexpected(std::move(push.error()));
  const auto& repository = push->summary.path;
  auto target =
      optional_ref_target(repository, fmt::format("refs/remotes/{}/{}", push->remote, branch));
  if (!target) return std::unexpected(std::move(target.error()));
  if (!*target) {
    return std::unexpected(
        refusal(fmt::format("cannot force push `{}` with lease because {}/{} has not been fetched",
                            branch, push->remote, branch)));
  }
  const auto reference = fmt::format("refs/heads/{}", branch);
  // Full names in the lease and on both sides of the refspec keep a tag with the branch's name
  // from being picked instead.
  auto pushed = push_and_record(
      repository, {"push", "--progress", fmt::format("--force-with-lease={}:{}", reference, **target),
                   push->remote, fmt::format("{}:{}", reference, reference)});
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return remote_action_result(repository, std::move(*pushed));
}

}  // namespace quorvanta::remote_actions
