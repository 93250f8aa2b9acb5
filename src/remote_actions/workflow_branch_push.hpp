#pragma once
// Before a hosted workflow runs on a branch: asks the remote itself (not the
// remote-tracking references) whether it has the branch's commit, and pushes
// the reviewed head when it lacks it. The push is plain, so Git refuses one
// that is not a fast-forward; a successful push records the remote barrier.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

struct WorkflowBranchPushPlan {
  std::string branch;  // as the caller sent it
  std::string remote;  // as the caller sent it
  std::string head;    // the local branch's commit
  bool needs_push = false;
  // Commits of `head` the remote's branch lacks; none when the remote's
  // commit is not present here, so nothing can be counted.
  std::optional<std::uint64_t> unpushed_commits;
};
Json write_json(const WorkflowBranchPushPlan& plan);
// None is JSON null.
std::expected<Json, std::string> write_json(const std::optional<WorkflowBranchPushPlan>& plan);

// What `ls-remote --heads` answered for one branch: nothing (the remote has
// no such branch) or the remote's commit. Any other answer is refused with
// "Unexpected remote branch response; workflow was not started.".
Result<std::optional<std::string>> parse_remote_branch_answer(std::string_view answer,
                                                              std::string_view branch);

// None when the local branch does not exist.
Result<std::optional<WorkflowBranchPushPlan>> plan_workflow_branch_push(
    const std::filesystem::path& path, std::string_view branch, std::string_view remote);

Result<RemoteActionResult> push_workflow_branch(const std::filesystem::path& path,
                                                std::string_view branch, std::string_view remote,
                                                std::string_view expected_head);

}  // namespace quorvanta::remote_actions
