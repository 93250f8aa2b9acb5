/*
 * Resolves a push request to an opened repository and a normalized remote name. Each check returns
 * its error at once, and the remote is normalized before it is looked up, so surrounding white
 * space does not hide a configured remote.
 */
#include "remote_actions/push_destination.hpp"

#include <utility>

#include "remote_actions/remote_configuration.hpp"

namespace quorvanta::remote_actions {

Result<PushDestination> checked_push_destination(const std::filesystem::path& path,
                                                 std::string_view branch, std::string_view remote) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto name = normalize_remote_name(repository, remote);
  if (!name) return std::unexpected(std::move(name.error()));
  if (auto configured = validate_remote(*summary, *name); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  // The reference `repository` points into the summary, so the summary may be moved out only here,
  // after its last use.
  return PushDestination{std::move(*summary), std::move(*name)};
}

}  // namespace quorvanta::remote_actions
