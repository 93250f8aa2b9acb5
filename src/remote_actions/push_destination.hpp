#pragma once
// Where a push of a named branch goes, after the checks every such push makes
// before it reads anything else: the repository opens for syncing, the branch
// name is valid, and the remote, by its normalized name, is configured.
// Blocking: runs Git.

#include <filesystem>
#include <string>
#include <string_view>

#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {

struct PushDestination {
  RepositorySummary summary;
  std::string remote;  // normalized
};

Result<PushDestination> checked_push_destination(const std::filesystem::path& path,
                                                 std::string_view branch, std::string_view remote);

}  // namespace quorvanta::remote_actions
