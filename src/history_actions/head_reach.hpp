#pragma once
// Whether a rewrite of HEAD's history can take some commits at all: HEAD is
// born and is each of them or reaches it. The history's menu asks this once
// when it opens, to offer the rewriting actions only where they can succeed.

#include <filesystem>
#include <string>
#include <vector>

#include "history_actions/readers.hpp"

namespace quorvanta::history_actions {

// True when HEAD has a commit and every one of `commits` (any revisions) is
// HEAD or an ancestor of it; false in a bare repository, for an unborn HEAD
// or no commits.
Result<bool> head_reaches_commits(const std::filesystem::path& path, const std::vector<std::string>& commits);

}  // namespace quorvanta::history_actions
