#pragma once
// Deleting one branch on a configured remote by pushing its deletion. When
// this repository has fetched the remote's branch, the deletion carries a
// lease on that fetched target, so a branch somebody else moved since the
// fetch is not destroyed. A successful deletion records the remote barrier.

#include <filesystem>
#include <string_view>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

Result<RemoteActionResult> delete_remote_branch(const std::filesystem::path& path,
                                                std::string_view branch,
                                                std::string_view remote);

}  // namespace quorvanta::remote_actions
