#pragma once
// The undo refusals the remote-action tests expect after a remote changed.

#include <string_view>

namespace quorvanta::testing {

inline constexpr std::string_view kRemoteChangeUndoBarrier =
    "Cannot undo the last action because it changed a remote.";
inline constexpr std::string_view kNothingToUndo = "there is nothing to undo";

}  // namespace quorvanta::testing
