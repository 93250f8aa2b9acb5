#pragma once
// The automatic stash kept around a history action that rewrites the current
// branch: every local change (untracked files included) is stashed under a
// recognisable message, and a small state file in the Git directory names the
// stash and the checkout it belongs to until the changes are back. While the
// file exists no further history action that uses it starts.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "history_actions/readers.hpp"

namespace quorvanta::history_actions::squash_stash {

// One outstanding automatic stash.
struct SquashStash {
  std::string commit;    // the stash commit's full id
  std::string checkout;  // "refs/heads/<name>" or "HEAD"
  std::string action;    // "rebase" or "squash"
};

// The action a state file without one is taken for.
std::string_view squash_action();

// `<git-dir>/quorvanta/squash-stash.json` of the working tree.
Result<std::filesystem::path> state_path(const std::filesystem::path& repository);

// Stashes every local change for `action` and writes the state file; does
// nothing on a clean working tree. Refused while a state file exists.
Result<void> save_for_action(const RepositorySummary& repository, std::string_view action);

// Applies the recorded stash again with its staged state, drops it and removes
// the state file. Does nothing without a state file, and nothing (keeping the
// file) while a Git operation is in progress.
Result<void> restore_squash_stash(const std::filesystem::path& repository);

// An operating-system failure, read as its text alone: Git had no part in it.
RepositoryError io_error(std::string text);

// The state file's compact JSON, and its reading (`action` optional).
std::string write_state(const SquashStash& stash);
std::expected<SquashStash, std::string> read_state(std::string_view text);

}  // namespace quorvanta::history_actions::squash_stash

namespace quorvanta::history_actions {

// Runs `operation` with the local changes stashed for a rebase around it.
template <typename T>
Result<T> with_rebase_stash(const RepositorySummary& repository,
                            const std::function<Result<T>()>& operation) {
  if (auto saved = squash_stash::save_for_action(repository, "rebase"); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  auto result = operation();
  auto restored = squash_stash::restore_squash_stash(repository.path);
  if (restored) return result;
  if (result) {
    return std::unexpected(
        refusal("Rebase finished or paused, but local changes could not be restored: " +
                restored.error().message()));
  }
  return std::unexpected(refusal(result.error().message() + "; " + restored.error().message()));
}

}  // namespace quorvanta::history_actions
