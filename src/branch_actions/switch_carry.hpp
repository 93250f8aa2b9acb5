#pragma once
// Whether `git switch` (and a fast-forward after it) can carry the local
// changes across by itself: no path that differs between HEAD and the
// commits the move ends at has a local change, and no untracked file stands
// where such a path needs a directory. Then no stash is needed; Git itself
// still refuses to overwrite a local change that appears in between. Which
// moved paths are unchanged is read from the index file's entries and the
// files' stat data first; Git compares only the others. Blocking: runs Git.

#include <filesystem>
#include <string>
#include <vector>

#include "branch_actions/checks.hpp"

namespace quorvanta::branch_actions {

// `targets` are full commit ids; `summary` is the opened repository. False on
// an unborn HEAD.
Result<bool> switch_carries_local_changes(const RepositorySummary& summary,
                                          const std::vector<std::string>& targets);

}  // namespace quorvanta::branch_actions
