#pragma once
// Merges are planned before they run: the plan tells the interface which
// commits would come in, what they change, whether the merge would
// fast-forward, need a merge commit or conflict, and which local paths are
// dirty. The executions plan again with these same functions and compare the
// result with what the user saw. Read-only, apart from the conflict probe,
// which the Git operation log records. Blocking: they run Git.

#include <filesystem>
#include <string_view>

#include "merge_actions/queries.hpp"
#include "merge_actions/records.hpp"

namespace quorvanta::merge_actions {

// Whether a plan of diverged histories asks merge-tree if they conflict. A
// plain merge's execution leaves it to `git merge` itself, so that one merge
// runs the probe once, when it is reviewed; its plan then reads "mergeCommit".
enum class ConflictCheck { Probe, LeaveToMerge };

// Merging a branch, tag or commit (`target`, blanks around it ignored) into
// the checked-out branch.
Result<MergePlan> plan_merge(const std::filesystem::path& path, std::string_view target,
                             ConflictCheck check = ConflictCheck::Probe);

// Merging the checked-out branch `source` into the local branch
// `destination`, which stays checked out nowhere. The probe's tree is kept
// on the plan for the merge commit.
Result<MergePlan> plan_merge_into_branch(const std::filesystem::path& path,
                                         std::string_view destination, std::string_view source);

}  // namespace quorvanta::merge_actions
