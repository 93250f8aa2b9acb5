#pragma once
// Whether an automatic stash that Git would not restore holds nothing the
// checkout does not already have: a staged change equal to what the target
// holds, say, makes `git stash pop --index` fail ("conflicts in index")
// although the index and the files are as the stash would leave them.

#include <filesystem>
#include <string>

#include "branch_actions/checks.hpp"

namespace quorvanta::branch_actions {

// True when every path the stash changed (staged, unstaged and untracked)
// is in the index and the working tree as the stash has it. False for a
// stash that changed more paths than are checked one by one.
Result<bool> stash_changes_present(const std::filesystem::path& repository,
                                   const std::string& stash);

}  // namespace quorvanta::branch_actions
