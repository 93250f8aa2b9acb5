#pragma once
// Pushing: the planned push of the checked-out branch to its upstream (or,
// without one, to the only remote under its own name, setting the upstream),
// and the single pushes of any local branch to a named remote, plain or with
// a lease on the last fetched target. Every successful push records the
// remote barrier.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "history_actions/records.hpp"
#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

struct PushPlan {
  std::string branch;
  std::string remote;
  std::string remote_branch;
  std::optional<std::string> upstream;  // "<remote>/<branch>", none without one
  std::string head;
  std::optional<std::string> upstream_target;
  // Commits of the head that the remote lacks: against the upstream target,
  // or, without one, against every remote-tracking branch of the remote.
  std::uint64_t local_ahead = 0;
  std::uint64_t remote_ahead = 0;
  bool will_set_upstream = false;
  bool force_with_lease_available = false;
  // The commits of the upstream target that the head lacks, oldest first:
  // what a push with lease would take off the remote branch.
  std::vector<history_actions::RebaseCommit> remote_commits;
};
Json write_json(const PushPlan& plan);

enum class PushMode { Normal, ForceWithLease };
inline constexpr std::array<std::string_view, 2> kPushModeNames = {"normal", "forceWithLease"};

Result<PushPlan> plan_push(const std::filesystem::path& path);

Result<RemoteActionResult> execute_push(const std::filesystem::path& path,
                                        std::string_view expected_head,
                                        const std::optional<std::string>& expected_upstream,
                                        const std::optional<std::string>& expected_upstream_target,
                                        PushMode mode);

Result<RemoteActionResult> push_branch(const std::filesystem::path& path, std::string_view branch,
                                       std::string_view remote);

Result<RemoteActionResult> force_push_branch_with_lease(const std::filesystem::path& path,
                                                        std::string_view branch,
                                                        std::string_view remote);

}  // namespace quorvanta::remote_actions
