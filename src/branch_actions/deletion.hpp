#pragma once
// Deleting a local branch as a reviewed action. The plan tells what a
// deletion touches: the branch's target, whether it is the current branch,
// how it relates to HEAD, the linked worktree that has it checked out and the
// checkout the deletion runs from. delete_branch removes a branch that is not
// checked out here; delete_branch_and_worktree removes the linked worktree
// holding the branch, then the branch, and verifies that both are gone. Both
// refuse, changing nothing, when what the user reviewed changed. A deleted
// branch can be restored by undo; a removed worktree cannot. Blocking.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "branch_actions/checks.hpp"
#include "repository/records.hpp"
#include "support/json.hpp"

namespace quorvanta::branch_actions {

struct BranchDeletePlan {
  std::string branch;
  std::string target;
  bool current = false;          // HEAD of this checkout is the branch
  bool merged_into_head = false;  // against HEAD of the deletion checkout
  std::uint64_t unique_commits = 0;
  std::optional<repository::WorktreeSummary> worktree;  // removed together with the branch
  std::filesystem::path deletion_path;
};

std::expected<Json, std::string> write_json(const BranchDeletePlan& plan);

Result<BranchDeletePlan> plan_branch_deletion(const std::filesystem::path& path,
                                              std::string_view branch);

Result<RepositorySummary> delete_branch(const std::filesystem::path& path, std::string_view branch,
                                        std::string_view expected_target, bool force);

Result<RepositorySummary> delete_branch_and_worktree(const std::filesystem::path& path,
                                                     std::string_view branch,
                                                     std::string_view expected_target,
                                                     const std::filesystem::path& expected_worktree,
                                                     bool force);

}  // namespace quorvanta::branch_actions
