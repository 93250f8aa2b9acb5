#pragma once
// Pulling: the planned fast-forward of the checked-out branch from its
// upstream, and the single commands that bring any local branch up to date
// with one branch of a remote. Only fast-forwards are made.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

struct PullPlan {
  std::string branch;
  std::string remote;
  std::string remote_branch;
  std::string upstream;  // "<remote>/<branch>"
  std::string head;
  std::optional<std::string> upstream_target;
  std::uint64_t local_ahead = 0;
  std::uint64_t remote_ahead = 0;
  std::vector<std::string> dirty_paths;
  // The local changes the pull also changes: their restore may conflict.
  std::vector<std::string> touched_paths;
};
Json write_json(const PullPlan& plan);

Result<PullPlan> plan_pull(const std::filesystem::path& path);

// Refuses unless head, upstream and upstream target are still what the user
// reviewed and the branch is strictly behind; then pulls around an automatic
// stash and records the remote barrier.
Result<RemoteActionResult> execute_pull(const std::filesystem::path& path,
                                        std::string_view expected_head,
                                        std::string_view expected_upstream,
                                        const std::optional<std::string>& expected_upstream_target);

// The remote branch of the same name into the local branch, which is created
// with that upstream when it does not exist yet.
Result<RemoteActionResult> pull_branch(const std::filesystem::path& path, std::string_view branch,
                                       std::string_view remote);

// An existing local branch from its upstream, which must still be the one the
// user saw.
Result<RemoteActionResult> pull_local_branch(const std::filesystem::path& path,
                                             std::string_view branch,
                                             std::string_view expected_upstream);

// Fetches `remote_branch` of `remote` into its tracking reference and brings
// `branch` to it: created, moved with a guarded update-ref, or fast-forwarded
// in the worktree that has it checked out.
Result<RemoteActionResult> pull_branch_from_remote(const RepositorySummary& summary,
                                                   std::string_view branch,
                                                   std::string_view remote,
                                                   std::string_view remote_branch);

}  // namespace quorvanta::remote_actions
