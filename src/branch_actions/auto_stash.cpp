// The automatic stash taken before a checkout.

#include <string>

#include "branch_actions/checks.hpp"
#include "git_command/git_command.hpp"
#include "worktree_transfer/detail/recovery_stash.hpp"

namespace quorvanta::branch_actions {

// Returns the id refs/stash holds after the push, or none when no new entry was made, so a caller
// restores only a stash taken by this call.
Result<std::optional<std::string>> auto_stash_with_message(const std::filesystem::path& repository,
                                                           std::string_view message) {
  auto status =
      git_command::run_stdout(repository, {"status", "--porcelain", "--untracked-files=all"});
  if (!status) return std::unexpected(std::move(status.error()));
  if (status->empty()) return std::optional<std::string>{};

  auto before = optional_ref_target(repository, "refs/stash");
  if (!before) return before;
  auto pushed = git_command::run_operation(
      repository, {"stash", "push", "--include-untracked", "-m", std::string(message)});
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  auto after = optional_ref_target(repository, "refs/stash");
  if (!after) return after;
  // A successful push does not prove that an entry exists: Git also exits cleanly with nothing to
  // save, and refs/stash would then still name an older stash.
  if (!*after || !worktree_transfer::detail::is_new_stash_id(**after, *before)) {
    return std::optional<std::string>{};
  }
  return after;
}

}  // namespace quorvanta::branch_actions
