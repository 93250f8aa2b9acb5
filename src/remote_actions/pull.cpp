// The planned pull of the checked-out branch.

#include "remote_actions/pull.hpp"

#include <fmt/format.h>

#include "branch_actions/carried_changes.hpp"
#include "git_command/cancellable.hpp"
#include "references/remote_tags.hpp"

namespace quorvanta::remote_actions {
namespace {

Result<PullPlan> derive_plan(const RepositorySummary& summary) {
  const auto& repository = summary.path;
  auto current = current_branch(summary);
  if (!current) return std::unexpected(std::move(current.error()));
  auto upstream = configured_upstream_reference(repository);
  if (!upstream) return std::unexpected(std::move(upstream.error()));
  if (!*upstream) {
    return std::unexpected(refusal("the current branch has no remote upstream configured"));
  }
  auto parts = split_upstream(**upstream);
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (auto configured = validate_remote(summary, parts->remote); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  if (auto usable = refuse_option_like_remote(parts->remote); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  // The full name: a local branch called "origin/main" must not stand in for
  // the remote-tracking one.
  auto target = optional_ref_target(repository, fmt::format("refs/remotes/{}", **upstream));
  if (!target) return std::unexpected(std::move(target.error()));
  auto counts = ahead_behind(repository, current->head, *target);
  if (!counts) return std::unexpected(std::move(counts.error()));
  auto dirty = working_tree_paths(repository);
  if (!dirty) return std::unexpected(std::move(dirty.error()));
  return PullPlan{current->name,        std::move(parts->remote), std::move(parts->branch),
                  std::move(**upstream), current->head,           std::move(*target),
                  counts->local_ahead,  counts->remote_ahead,     std::move(*dirty)};
}

// The pull failed: the stash goes back, and a stash that cannot is named.
RepositoryError restore_after_failed_pull(const std::filesystem::path& repository,
                                          const std::optional<std::string>& stash,
                                          RepositoryError pull_error) {
  if (!stash) return pull_error;
  auto popped = pop_auto_stash(repository, *stash);
  if (popped) return pull_error;
  return git_failure(
      fmt::format("{}; could not reapply local changes; the auto-stash was retained: {}",
                  pull_error.detail(), popped.error().message()));
}

// A cancel that came after Git had moved the branch stopped nothing: the
// branch stands where the pull put it, and the answer is the pull's. What is
// judged is the branch, not whether the kill still found a process.
Result<std::optional<std::string>> pulled_before_the_cancel(const std::filesystem::path& repository,
                                                            const PullPlan& plan,
                                                            const RepositoryError& cancelled) {
  auto now = optional_ref_target(repository, fmt::format("refs/heads/{}", plan.branch));
  if (!now) return std::unexpected(std::move(now.error()));
  if (!*now || **now == plan.head) return std::nullopt;
  // Git's own output, without the cancel's first line.
  std::string output = cancelled.detail();
  const auto first_line_end = output.find('\n');
  output = first_line_end == std::string::npos ? std::string() : output.substr(first_line_end + 1);
  return std::optional(std::move(output));
}

}  // namespace

Json write_json(const PullPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = repository::kContractVersion;
  json["branch"] = plan.branch;
  json["remote"] = plan.remote;
  json["remoteBranch"] = plan.remote_branch;
  json["upstream"] = plan.upstream;
  json["head"] = plan.head;
  json["upstreamTarget"] = plan.upstream_target ? Json(*plan.upstream_target) : Json(nullptr);
  json["localAhead"] = plan.local_ahead;
  json["remoteAhead"] = plan.remote_ahead;
  json["dirtyPaths"] = plan.dirty_paths;
  json["touchedPaths"] = plan.touched_paths;
  return json;
}

Result<PullPlan> plan_pull(const std::filesystem::path& path) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto plan = derive_plan(*summary);
  if (!plan || plan->dirty_paths.empty() || !plan->upstream_target) return plan;
  auto changes = branch_actions::carried_changes(summary->path, {*plan->upstream_target});
  if (!changes) return std::unexpected(std::move(changes.error()));
  plan->touched_paths = std::move(changes->touched);
  return plan;
}

Result<RemoteActionResult> execute_pull(const std::filesystem::path& path,
                                        std::string_view expected_head,
                                        std::string_view expected_upstream,
                                        const std::optional<std::string>& expected_upstream_target) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto repository = summary->path;
  // The check needs the plan's references only; the paths the review names
  // are not read again.
  auto plan = derive_plan(*summary);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->head != expected_head || plan->upstream != expected_upstream ||
      plan->upstream_target != expected_upstream_target) {
    return std::unexpected(refusal("branch state changed; review the pull action again"));
  }
  if (plan->remote_ahead == 0) {
    return std::unexpected(refusal("the current branch is already up to date"));
  }
  if (plan->local_ahead > 0) {
    return std::unexpected(
        refusal("pull requires a fast-forward; push or reconcile local commits first"));
  }

  auto stash = auto_stash_for_pull(repository, plan->branch);
  if (!stash) return std::unexpected(std::move(stash.error()));
  // The branch by its full name: a name from the configuration never reaches
  // `git pull` where it could be read as one of its options.
  auto pulled = git_command::run_cancellable_operation(
      repository,
      {"pull", "--progress", "--ff-only", "--no-rebase", plan->remote,
       fmt::format("refs/heads/{}", plan->remote_branch)},
      false);
  if (!pulled && pulled.error().kind() == RepositoryError::Kind::Cancelled) {
    auto done = pulled_before_the_cancel(repository, *plan, pulled.error());
    if (!done) {
      return std::unexpected(restore_after_failed_pull(repository, *stash, std::move(done.error())));
    }
    if (*done) pulled = std::move(**done);
  }
  if (!pulled) {
    return std::unexpected(restore_after_failed_pull(repository, *stash, std::move(pulled.error())));
  }
  std::string output = std::move(*pulled);
  std::optional<branch_actions::KeptStash> kept;
  if (*stash) {
    auto popped = pop_auto_stash(repository, **stash);
    if (popped) {
      append_operation_output(output, *popped);
    } else {
      // The pull stands; when Git kept the stash (a conflicting restore), the
      // answer names it instead of failing.
      auto still = branch_actions::kept_stash(repository, **stash);
      if (!still || !*still) return std::unexpected(std::move(popped.error()));
      append_operation_output(output, popped.error().detail());
      kept = std::move(*still);
    }
  }
  references::invalidate_remote_tag_cache(repository);
  if (auto recorded = record_remote_barrier(repository); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  auto result = remote_action_result(repository, std::move(output));
  if (result) result->kept_stash = std::move(kept);
  return result;
}

}  // namespace quorvanta::remote_actions
