/*
 * Moves changes by passing one stash id from step to step. move_changes checks both ends, capture
 * puts the source's changes into a stash, transfer applies it in the destination and unstages the
 * result, and drop_recovery_stash removes it at the end. Until that last step the stash holds the
 * changes, so a failed transfer can hand the id to recover. Dropping it any earlier would leave
 * nothing to recover from.
 */
#include "worktree_transfer/worktree_transfer.hpp"

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"
#include "worktree_transfer/detail/move_checks.hpp"
#include "worktree_transfer/detail/recovery_stash.hpp"

namespace quorvanta::worktree_transfer {
namespace {

namespace fs = std::filesystem;
using support::utf8::path_text;

constexpr std::string_view kMoveCheck = "git_move_worktree_changes";
constexpr std::string_view kMoveCheckDetail =
    "Validated related worktrees, captured a recovery stash, applied it, and verified an unstaged "
    "destination.";

std::string trimmed(std::string_view text) { return std::string(support::utf8::trim(text)); }

// Stashes every change of the source, untracked files included; answers the
// new stash's id.
std::expected<std::string, RepositoryError> capture(const fs::path& source) {
  std::optional<std::string> previous;
  // With --verify and --quiet, a repository without stashes just makes the command fail, which
  // leaves previous empty.
  if (auto newest = git_command::run(source, {"rev-parse", "--verify", "--quiet", "refs/stash"}))
    previous = trimmed(*newest);

  if (auto pushed = git_command::run_operation(source, {"stash", "push", "--include-untracked",
                                                        "-m", std::string(kRecoveryStashMessage)});
      !pushed) {
    return std::unexpected(std::move(pushed.error()));
  }
  // refs/stash names the newest stash, and stash push can succeed without making one when there is
  // nothing to save. Comparing with the id read before the push keeps an older stash from being
  // applied and dropped as this move's own.
  auto stashed = git_command::run(source, {"rev-parse", "--verify", "refs/stash^{commit}"});
  if (!stashed) return std::unexpected(std::move(stashed.error()));
  auto id = trimmed(*stashed);
  if (!detail::is_new_stash_id(id, previous)) {
    return std::unexpected(RepositoryError::git_failed(
        "Git returned an unfamiliar recovery stash ID; no changes were applied to the "
        "destination. Inspect the stash list to recover source changes."));
  }
  return id;
}

// Applies the stash in the destination and leaves every change unstaged.
std::expected<void, RepositoryError> transfer(const fs::path& source, const fs::path& destination,
                                              const std::string& id) {
  // The push put the source's changes away and check_move found the destination without any, so a
  // change seen now came in between. Applying on top would mix it with the moved ones.
  for (const auto* worktree : {&source, &destination}) {
    auto changed = detail::has_changes(*worktree);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (*changed) return std::unexpected(refusal("A worktree changed while preparing the move."));
  }
  // Applied by commit id, since a selector such as stash@{0} points elsewhere once another stash
  // is pushed.
  if (auto applied = git_command::run_operation(destination, {"stash", "apply", id}); !applied)
    return std::unexpected(std::move(applied.error()));
  // stash apply stages files that are new; a mixed reset puts the index back to HEAD and leaves
  // the working files alone.
  if (auto reset = git_command::run_operation(destination, {"reset", "--mixed", "HEAD"}); !reset)
    return std::unexpected(std::move(reset.error()));
  auto staged = git_command::run(destination, {"diff", "--cached", "--name-only"});
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (!staged->empty())
    return std::unexpected(refusal("Could not verify that all moved changes are unstaged."));
  return {};
}

// Puts the changes back into the source, staged state included, and explains.
RepositoryError recover(const fs::path& source, const fs::path& destination, const std::string& id,
                        const RepositoryError& failure) {
  // --index brings back what was staged, which the plain apply in transfer does not. A failure
  // here changes only the wording of the answer; the stash is kept either way.
  const bool restored =
      git_command::run_operation(source, {"stash", "apply", "--index", id}).has_value();
  return refusal(fmt::format(
      "Move to {} did not complete: {}. {} Recovery stash {} was retained. The destination may "
      "contain partially applied changes or conflicts; inspect it before retrying.",
      path_text(destination), failure.message(),
      restored ? "Source changes were restored."
               : "Source restoration also failed; recover from the retained stash.",
      id));
}

// Drops the recovery stash once the move is complete.
std::expected<void, RepositoryError> drop_recovery_stash(const fs::path& source,
                                                         const fs::path& destination,
                                                         const std::string& id) {
  // git stash drop wants a selector and not a commit id, so the current position is looked up just
  // before. If another stash was pushed meanwhile, this one has moved from stash@{0} to stash@{1}.
  auto listing = git_command::run(source, {"stash", "list", "--format=%gd %H"});
  if (!listing) return std::unexpected(std::move(listing.error()));
  // Not listed (someone dropped it meanwhile): nothing left to remove.
  const auto selector = detail::stash_selector(*listing, id);
  if (!selector) return {};
  if (auto dropped = git_command::run_operation(source, {"stash", "drop", *selector}); !dropped) {
    return std::unexpected(
        refusal(fmt::format("Changes were moved successfully to {} and are unstaged, but recovery "
                            "stash {} could not be removed: {}",
                            path_text(destination), id, dropped.error().message())));
  }
  return {};
}

// Records that this Git moved changes. The move is complete by now, so a Git
// program that cannot be resolved again only means there is nothing to record.
void record_supported_move() {
  if (auto git = process_environment::git_command()) {
    tool_compatibility::record_agent_capability("git", git->program, kMoveCheck, "supported",
                                                kMoveCheckDetail);
  }
}

}  // namespace

RepositoryError refusal(std::string text) { return RepositoryError::refused(std::move(text)); }

std::expected<void, RepositoryError> move_changes(const fs::path& source,
                                                  const fs::path& destination) {
  auto ends = detail::check_move(source, destination);
  if (!ends) return std::unexpected(std::move(ends.error()));
  // References into ends, which therefore has to outlive them.
  const auto& from = ends->source.path;
  const auto& to = ends->destination.path;

  auto id = capture(from);
  if (!id) return std::unexpected(std::move(id.error()));
  // Only a failed transfer calls recover; after a failed capture there is no id to apply.
  if (auto moved = transfer(from, to, *id); !moved)
    return std::unexpected(recover(from, to, *id, moved.error()));
  // The changes have arrived by now, so a failed drop is returned without putting them back into
  // the source as well, and no capability is recorded.
  if (auto dropped = drop_recovery_stash(from, to, *id); !dropped) return dropped;

  record_supported_move();
  return {};
}

}  // namespace quorvanta::worktree_transfer
