#include "undo_actions/file_changes_apply.hpp"

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "support/utf8.hpp"
#include "undo_actions/git_paths.hpp"
#include "undo_actions/snapshots.hpp"
#include "undo_actions/worktree_files.hpp"

namespace quorvanta::undo_actions {
namespace {

using repository::RepositoryError;

Checked stage_blob(const std::filesystem::path& repository, const std::string& path,
                   const BlobSnapshot& blob) {
  const std::vector<std::string> arguments{"hash-object", "-w", "--stdin"};
  const auto output = git_command::output_with_stdin(repository, arguments, blob.contents);
  git_command::record_output_result(repository, arguments, output);
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  const std::string object_id(
      support::utf8::trim(support::utf8::decode_lossy(output->stdout_bytes)));
  return run_git(repository, {"update-index", "--add", "--cacheinfo", blob.mode, object_id, path});
}

}  // namespace

Checked check_file_changes(const std::filesystem::path& repository,
                           const std::filesystem::path& worktree,
                           const std::vector<FileChange>& changes) {
  for (const auto& change : changes) {
    if (change.worktree) {
      const auto current = read_worktree_blob(worktree, change.path);
      if (!current) return std::unexpected(current.error());
      if (*current != change.worktree->from) {
        return std::unexpected(RepositoryError::git_failed(
            fmt::format("cannot undo because {} changed in the working tree", change.path)));
      }
    }
    if (change.index) {
      const auto current = read_index_blob(repository, change.path);
      if (!current) return std::unexpected(current.error());
      if (*current != change.index->from) {
        return std::unexpected(RepositoryError::git_failed(
            fmt::format("cannot undo because {} changed in the index", change.path)));
      }
    }
  }
  return {};
}

Checked apply_checked_file_changes(const std::filesystem::path& repository,
                                   const std::filesystem::path& worktree,
                                   const std::vector<FileChange>& changes) {
  for (const auto& change : changes) {
    if (change.worktree) {
      const auto& to = change.worktree->to;
      const auto applied = to ? write_worktree_file(worktree, change.path, *to)
                              : remove_worktree_file(worktree, change.path);
      if (!applied) return applied;
    }
    if (change.index) {
      const auto& to = change.index->to;
      const auto applied = to ? stage_blob(repository, change.path, *to)
                              // The entry was checked against the journal, so Git's
                              // own check of staged-only content must not refuse it.
                              : run_git(repository, {"rm", "--cached", "--force",
                                                     "--ignore-unmatch", "--",
                                                     detail::literal_pathspec(change.path)});
      if (!applied) return applied;
    }
  }
  return {};
}

}  // namespace quorvanta::undo_actions
