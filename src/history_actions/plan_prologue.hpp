#pragma once
// The steps the history actions' plans and executions open with, each refusal
// in the action's own words: the repository of a plan that replays the
// checked-out branch's own commits, the replay and the parent it starts
// from, and the checks that an execution still meets the reviewed plan.
// Blocking: runs Git.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history_actions/commit_walk.hpp"
#include "history_actions/readers.hpp"
#include "support/json.hpp"

namespace quorvanta::history_actions {

// The refusals of a rewrite that replays the branch's commits.
struct ReplayRefusals {
  std::string_view needs_branch;      // HEAD is detached
  std::string_view no_merges;         // a replayed commit is a merge
  std::string_view history_changed;   // the head or the base moved since the plan
  std::string_view needs_clean_tree;  // the working tree has changes
};

// The opened repository (history_action_repository), refused with
// `needs_branch` when HEAD is detached.
Result<RepositorySummary> branch_plan_repository(const std::filesystem::path& path,
                                                 const ReplayRefusals& refusals);

// The newest `count` commits of HEAD's first-parent line, oldest first.
Result<std::vector<WalkedCommit>> replayed_commits(const std::filesystem::path& repository,
                                                   std::string_view head, std::size_t count);

// The only parent of the oldest replayed commit (only_parent's refusal when
// it has none or several), then `no_merges` when any replayed commit is a
// merge. The replay is not empty.
Result<std::string> replay_base(const std::vector<WalkedCommit>& replay,
                                const ReplayRefusals& refusals);

// Refuses the execution of a replay plan whose head or base is not the
// reviewed one (`history_changed`), then one whose working tree has changes
// (`needs_clean_tree`).
template <typename Plan>
Result<void> refuse_unless_reviewed(const Plan& plan, std::string_view expected_head,
                                    std::string_view expected_base,
                                    const ReplayRefusals& refusals) {
  if (plan.head != expected_head || plan.base != expected_base) {
    return std::unexpected(refusal(std::string(refusals.history_changed)));
  }
  if (!plan.dirty_paths.empty()) {
    return std::unexpected(refusal(std::string(refusals.needs_clean_tree)));
  }
  return {};
}

// Writes the fields every replay plan's answer ends with, after its own.
template <typename Plan>
void write_replay_fields(Json& json, const Plan& plan) {
  json["head"] = plan.head;
  json["base"] = plan.base;
  json["commits"] = plan.commits;
  json["dirtyPaths"] = plan.dirty_paths;
}

// HEAD's commit, refused with `head_changed` unless it is `expected_head`.
Result<std::string> head_as_reviewed(const std::filesystem::path& repository,
                                     std::string_view expected_head,
                                     std::string_view head_changed);

}  // namespace quorvanta::history_actions
