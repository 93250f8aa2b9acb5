// Restoring the automatic stash taken before a fast-forward.

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "remote_actions/shared.hpp"
#include "worktree_transfer/detail/recovery_stash.hpp"

namespace quorvanta::remote_actions {

Result<std::string> pop_auto_stash(const std::filesystem::path& repository,
                                   std::string_view stash) {
  // Popped by its selector, so that an entry another program pushed on top
  // meanwhile is never popped in its place.
  auto listing = git_command::run_stdout(repository, {"stash", "list", "--format=%gd %H"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  const auto selector = worktree_transfer::detail::stash_selector(*listing, stash);
  if (!selector) {
    return std::unexpected(
        refusal(fmt::format("the auto-stash {} is no longer in the stash list", stash)));
  }
  return git_command::run_operation(repository, {"stash", "pop", "--index", *selector});
}

}  // namespace quorvanta::remote_actions
