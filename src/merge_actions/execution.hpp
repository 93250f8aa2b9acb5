#pragma once
// Running a merge the user reviewed as a plan. Both executions plan again,
// refuse (changing nothing) when the plan differs from what the user saw,
// then run Git through the logged runners and record the undo entry: a
// reference move for a merge into HEAD or into a branch, a barrier for
// changes left in the working tree, nothing for a merge or rebase that
// stopped on conflicts (it stays in progress and is answered as a result).
// Blocking: they run Git.

#include <filesystem>
#include <string>
#include <string_view>

#include "merge_actions/queries.hpp"
#include "merge_actions/records.hpp"
#include "repository/records.hpp"

namespace quorvanta::merge_actions {

// Merges `target` (the revision text given to plan_merge) into the checked-out
// branch. `source_name` is what the user saw merged, used in messages and undo
// labels; `expected_head` and `expected_target` are the reviewed plan's.
Result<MergeResult> execute_merge(const std::filesystem::path& path, std::string_view target,
                                  std::string_view source_name, std::string_view expected_head,
                                  std::string_view expected_target, MergeMode mode);

// Merges the checked-out branch `source` into the local branch `destination`
// without checking it out: the working tree, the index and HEAD stay as they
// are. Only `default`, `noFastForward` and `squashMerge` are possible there.
Result<MergeResult> execute_merge_into_branch(const std::filesystem::path& path,
                                              std::string_view destination,
                                              std::string_view source,
                                              std::string_view expected_head,
                                              std::string_view expected_target, MergeMode mode);

// A name as it appears in a merge message: runs of white space (line breaks
// included) become one blank; nothing left reads "selected branch".
std::string clean_merge_label(std::string_view name);

// "<prefix> <source> into <HEAD>", a blank line and "Commit sha: <target>";
// HEAD reads "detached HEAD" when detached, else its branch's label.
std::string merge_message(std::string_view prefix, const repository::RepositorySummary& summary,
                          std::string_view source_name, std::string_view target);

}  // namespace quorvanta::merge_actions
