#pragma once
// Resetting a local branch to its upstream as a reviewed action. The plan
// records the branch, the remote-tracking upstream, both commits, whether the
// branch is checked out here and how far each side is ahead; the execution
// derives it again, refuses any difference, and moves the branch: the
// checked-out branch by `reset --hard` around an automatic stash, any other
// branch by a guarded `update-ref` that can be undone. A branch checked out
// in another worktree is refused at planning. Blocking: they run Git.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "branch_actions/checkout.hpp"
#include "branch_actions/checks.hpp"
#include "support/json.hpp"

namespace quorvanta::branch_actions::upstream_reset {

struct BranchUpstreamResetPlan {
  std::uint32_t contract_version = 1;
  std::string branch;
  std::string upstream;  // "remote/branch"
  std::string head;
  std::string target;
  bool current = false;
  std::uint64_t local_ahead = 0;
  std::uint64_t remote_ahead = 0;
  friend bool operator==(const BranchUpstreamResetPlan&, const BranchUpstreamResetPlan&) = default;
};

Json write_json(const BranchUpstreamResetPlan& plan);

// "refs/remotes/<x>" and "remotes/<x>" name the same upstream as "<x>".
std::string normalize_upstream(std::string_view upstream);

Result<BranchUpstreamResetPlan> plan_branch_upstream_reset(const std::filesystem::path& path,
                                                           std::string_view branch,
                                                           std::string_view upstream);

// Derives the plan again from the received branch and upstream and refuses
// with "branch, upstream, or checkout changed; review the reset again" when
// anything the user reviewed differs.
Result<void> validate_plan(const std::filesystem::path& path, const BranchUpstreamResetPlan& plan);

Result<BranchCheckoutResult> execute_branch_upstream_reset(const std::filesystem::path& path,
                                                           const BranchUpstreamResetPlan& plan);

}  // namespace quorvanta::branch_actions::upstream_reset
