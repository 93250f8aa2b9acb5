/*
 * Moves working-tree files and index entries from their recorded `from` states to their `to`
 * states in two passes: the first only compares, the second writes without comparing again, so it
 * relies on the first having succeeded. An absent snapshot stands for a missing file or entry,
 * which lets creation and deletion share the path of ordinary edits.
 */
#include "undo_actions/file_changes_apply.hpp"

#include <fmt/format.h>

#include "undo_actions/index/read_index_blobs.hpp"
#include "undo_actions/index/write_index_entries.hpp"
#include "undo_actions/worktree_files.hpp"

namespace quorvanta::undo_actions {
namespace {

using repository::RepositoryError;

std::vector<std::string> index_paths(const std::vector<FileChange>& changes) {
  std::vector<std::string> paths;
  for (const auto& change : changes) {
    if (change.index) paths.push_back(change.path);
  }
  return paths;
}

}  // namespace

Checked check_file_changes(const std::filesystem::path& repository,
                           const std::filesystem::path& worktree,
                           const std::vector<FileChange>& changes) {
  // One read of the index serves every path.
  auto index_blobs = index::read_index_blobs(repository, index_paths(changes));
  if (!index_blobs) return std::unexpected(std::move(index_blobs.error()));
  for (const auto& change : changes) {
    if (change.worktree) {
      const auto current = read_worktree_blob(worktree, change.path);
      if (!current) return std::unexpected(current.error());
      // Absent equals absent: a file recorded as deleted must still be missing, and one that has
      // since appeared in its place is refused.
      if (*current != change.worktree->from) {
        return std::unexpected(RepositoryError::refused(
            fmt::format("cannot undo because {} changed in the working tree", change.path)));
      }
    }
    if (change.index) {
      // A path the index lacks is not in the map and becomes an absent snapshot, which matches
      // only an absent `from`.
      const auto found = index_blobs->find(change.path);
      const auto current = found == index_blobs->end() ? std::nullopt
                                                        : std::optional<BlobSnapshot>(found->second);
      if (current != change.index->from) {
        return std::unexpected(RepositoryError::refused(
            fmt::format("cannot undo because {} changed in the index", change.path)));
      }
    }
  }
  return {};
}

Checked apply_checked_file_changes(const std::filesystem::path& repository,
                                   const std::filesystem::path& worktree,
                                   const std::vector<FileChange>& changes) {
  std::vector<index::IndexEntryWrite> index_writes;
  for (const auto& change : changes) {
    if (change.worktree) {
      const auto& to = change.worktree->to;
      const auto applied = to ? write_worktree_file(worktree, change.path, *to)
                              : remove_worktree_file(worktree, change.path);
      if (!applied) return applied;
    }
    if (change.index) {
      const auto& to = change.index->to;
      // The pointer refers into `changes`, so that list must stay unmodified until the index write
      // returns. Null marks a path whose target state has no entry.
      index_writes.push_back({change.path, to ? &*to : nullptr});
    }
  }
  if (index_writes.empty()) return {};
  return index::write_index_entries(repository, index_writes);
}

}  // namespace quorvanta::undo_actions
