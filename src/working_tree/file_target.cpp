/*
 * Turns a repository path and a file path into a checked target, then finds or snapshots that
 * file. Opening stops at the first failed check, so the target it returns has a working tree and
 * an accepted file path. The target carries two names for the file, which may differ, and the
 * snapshot code has to pick the right one for each side.
 */
#include "working_tree/file_target.hpp"

#include "undo_actions/snapshots.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree::patch {

std::expected<FileTarget, RepositoryError> open_file_target(const std::string& path,
                                                            std::string_view file_path) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  if (!summary->worktree_path) {
    return std::unexpected(RepositoryError::refused("repository has no working tree"));
  }
  auto file = worktree_file(*summary->worktree_path, file_path);
  if (!file) return std::unexpected(std::move(file.error()));
  // Copied out before the summary is moved into the result, since this path lives inside the
  // summary.
  auto worktree = *summary->worktree_path;
  return FileTarget{std::move(*summary), std::move(worktree), std::string(file_path),
                    std::move(*file)};
}

const status::WorkingTreeEntry* find_entry(const std::vector<status::WorkingTreeEntry>& entries,
                                           std::string_view file_path) {
  for (const auto& entry : entries) {
    // The pointer refers into the caller's vector and is valid only as long as that vector is
    // alive and unchanged.
    if (entry.path == file_path) return &entry;
  }
  return nullptr;
}

std::expected<std::vector<undo_actions::FileSnapshot>, RepositoryError> snapshot_target(
    const FileTarget& target, bool capture_worktree, bool capture_index) {
  const auto& repository = target.summary.path;
  // One call is enough when both names agree or no working-tree text is wanted, as the staged copy
  // goes by `file_path`.
  if (!capture_worktree || target.file.relative == target.file_path) {
    return undo_actions::snapshot_files(repository, target.worktree, {target.file_path},
                                        capture_worktree, capture_index);
  }
  // With `relative` "real/a.txt" and `file_path` "link/a.txt", the text is captured under the
  // first and the staged copy under the second, working-tree snapshots coming first in the result.
  auto snapshots = undo_actions::snapshot_files(repository, target.worktree,
                                                {target.file.relative}, true, false);
  if (!snapshots || !capture_index) return snapshots;
  auto staged =
      undo_actions::snapshot_files(repository, target.worktree, {target.file_path}, false, true);
  if (!staged) return std::unexpected(std::move(staged.error()));
  snapshots->insert(snapshots->end(), staged->begin(), staged->end());
  return snapshots;
}

}  // namespace quorvanta::working_tree::patch
