// Removing a worktree, and dropping the reference of one whose directory has
// vanished.

#include <sys/stat.h>

#include <algorithm>

#include "git_command/git_command.hpp"
#include "repository/detail/git_exit.hpp"
#include "repository/inspection.hpp"
#include "repository/path_parts.hpp"
#include "repository/worktrees.hpp"
#include "support/utf8.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using support::utf8::path_text;

const WorktreeSummary* listed(const std::vector<WorktreeSummary>& worktrees,
                              const fs::path& worktree) {
  const auto found = std::ranges::find_if(
      worktrees, [&](const WorktreeSummary& record) { return same_path(record.path, worktree); });
  return found == worktrees.end() ? nullptr : &*found;
}

}  // namespace

std::expected<void, RepositoryError> remove_worktree(const fs::path& repository,
                                                     const fs::path& worktree) {
  if (auto whole = refuse_nul_in_path(repository); !whole) return std::unexpected(whole.error());
  const std::vector<std::string> arguments = {"worktree", "remove", "--", path_text(worktree)};
  const auto output = git_command::output_with_env(repository, arguments, {});
  git_command::record_output_result(repository, arguments, output);
  return detail::exited_cleanly(output);
}

std::expected<void, RepositoryError> prune_stale_worktree(const fs::path& repository,
                                                          const fs::path& worktree) {
  auto opened = open_repository(repository);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto worktrees = list_worktrees(repository);
  if (!worktrees) return std::unexpected(std::move(worktrees.error()));

  const auto* record = listed(*worktrees, worktree);
  if (record == nullptr) {
    return std::unexpected(
        RepositoryError::refused("worktree reference no longer exists: " + path_text(worktree)));
  }
  if (opened->worktree_path && same_path(*opened->worktree_path, record->path)) {
    return std::unexpected(RepositoryError::refused("cannot prune the current worktree reference"));
  }
  if (!record->stale) {
    return std::unexpected(RepositoryError::refused("Git does not mark this worktree as stale: " +
                                                    path_text(record->path)));
  }
  struct stat info {};
  if (::stat(record->path.c_str(), &info) == 0) {
    return std::unexpected(
        RepositoryError::refused("worktree still exists on disk: " + path_text(record->path)));
  }

  // Git prunes every stale reference of the repository, not only this one.
  if (auto pruned = detail::exited_cleanly(
          git_command::output_operation(repository, {"worktree", "prune", "--expire", "now"}));
      !pruned) {
    return pruned;
  }

  auto remaining = list_worktrees(repository);
  if (!remaining) return std::unexpected(std::move(remaining.error()));
  if (listed(*remaining, worktree) != nullptr) {
    return std::unexpected(RepositoryError::git_failed(
        "Git did not remove the stale worktree reference: " + path_text(worktree)));
  }
  return {};
}

}  // namespace quorvanta::repository
