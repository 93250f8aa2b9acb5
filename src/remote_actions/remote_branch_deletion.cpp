/*
 * Deletes a branch on a remote through `git push --delete`, after the repository, the branch name
 * and the remote have passed their checks. The last fetched target, if there is one, becomes a
 * lease; after a successful push the undo barrier is recorded and the repository is opened again
 * for the answer.
 */
#include "remote_actions/remote_branch_deletion.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "git_command/cancellable.hpp"

namespace quorvanta::remote_actions {

Result<RemoteActionResult> delete_remote_branch(const std::filesystem::path& path,
                                                std::string_view branch,
                                                std::string_view remote) {
  auto summary = sync_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  if (auto valid = validate_branch_name(repository, branch); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  if (auto configured = validate_remote(*summary, remote); !configured) {
    return std::unexpected(std::move(configured.error()));
  }
  if (auto usable = refuse_option_like_remote(remote); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  // A bare deletion would also remove commits pushed there since the last
  // fetch; with the lease Git refuses them as stale instead.
  auto fetched = optional_ref_target(repository, fmt::format("refs/remotes/{}/{}", remote, branch));
  // An error means the lookup failed; an empty optional means there is no tracking reference, and
  // the push then goes out without a lease.
  if (!fetched) return std::unexpected(std::move(fetched.error()));

  std::vector<std::string> arguments = {"push", "--progress"};
  if (*fetched) {
    // For branch `topic` fetched at `abc` this gives `--force-with-lease=refs/heads/topic:abc`.
    arguments.push_back(fmt::format("--force-with-lease=refs/heads/{}:{}", branch, **fetched));
  }
  arguments.insert(arguments.end(), {std::string(remote), "--delete", std::string(branch)});
  auto pushed = git_command::run_cancellable_operation(repository, arguments, false);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  // Recorded only after the push succeeded, so a refused deletion leaves undo as it was.
  if (auto recorded = record_remote_barrier(repository); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return remote_action_result(repository, std::move(*pushed));
}

}  // namespace quorvanta::remote_actions
