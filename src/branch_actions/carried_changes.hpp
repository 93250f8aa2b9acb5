#pragma once
// The local changes a checkout or a pull carries over in its automatic stash,
// and which of them the incoming change also touches: those are the ones
// whose restore can conflict. Blocking: runs Git.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "branch_actions/checks.hpp"

namespace quorvanta::branch_actions {

struct CarriedChanges {
  std::vector<std::string> carried;  // changed, staged or untracked paths, Git's order
  std::vector<std::string> touched;  // those the move to a target also changes
};

// HEAD's commit before a move to `targets` (none on an unborn branch), after
// refusing any target that is not a full commit id.
Result<std::optional<std::string>> head_before_move(const std::filesystem::path& repository,
                                                    const std::vector<std::string>& targets);

// `targets` are the commits the move may end at (full ids); a path counts as
// touched when HEAD and any of them differ there.
Result<CarriedChanges> carried_changes(const std::filesystem::path& repository,
                                       const std::vector<std::string>& targets);

}  // namespace quorvanta::branch_actions
