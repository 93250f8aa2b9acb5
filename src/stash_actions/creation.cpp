/*
 * Puts local changes away with git stash push, in three ways that share one path: open the
 * repository for changing stashes, refuse when there is nothing to save, push, then answer with
 * the list read again. The staged and unstaged ways also note the newest stash commit before the
 * push, because Git's exit code alone does not tell whether an entry was added. The staged way
 * compares the index and the patch as well, to recognise a failed push that moved nothing but the
 * list. The unstaged way takes file snapshots first and hands them to the undo journal afterwards.
 */
#include "stash_actions/creation.hpp"

#include <variant>

#include "git_command/git_command.hpp"
#include "stash_actions/git_reads.hpp"
#include "stash_actions/messages.hpp"
#include "support/utf8.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_actions/snapshots.hpp"

namespace quorvanta::stash_actions {
namespace {

// The commit refs/stash names now; empty when there is no stash.
std::expected<std::string, RepositoryError> newest_stash_commit(
    const std::filesystem::path& repository) {
  // An empty list is a success with no output, so a failed read and "no stash" stay apart. The
  // read also trims the line feed, which lets two results be compared as plain strings.
  return detail::read_output(repository, {"stash", "list", "-n", "1", "--format=%H"});
}

// The index and the working tree's tracked changes, byte for byte.
struct ChangesInPlace {
  // Raw output of write-tree, line feed included; both sides of a comparison are read the same
  // way, so it needs no trimming.
  std::string index_tree;
  std::string unstaged_patch;

  friend bool operator==(const ChangesInPlace&, const ChangesInPlace&) = default;
};

// Two reads cover the two halves: the tree id stands for what is staged, the patch for how the
// tracked files differ from that. Untracked files appear in neither.
std::expected<ChangesInPlace, RepositoryError> changes_in_place(
    const std::filesystem::path& repository) {
  // write-tree stores the index as tree objects and prints the top id; it moves no reference and
  // leaves the index entries alone.
  auto tree = git_command::checked_output_with_env(repository, {"write-tree"}, {});
  if (!tree) return std::unexpected(std::move(tree.error()));
  // --binary puts the contents of binary files into the patch, where plain diff would only say
  // that they differ. External diff and textconv programs are kept out because their text could be
  // equal for unequal bytes.
  auto patch = git_command::checked_output_with_env(
      repository, {"diff", "--binary", "--no-ext-diff", "--no-textconv", "--no-color"}, {});
  if (!patch) return std::unexpected(std::move(patch.error()));
  return ChangesInPlace{std::move(tree->stdout_bytes), std::move(patch->stdout_bytes)};
}

// Git 2.39 can save the stash of the staged changes and then fail to take them
// out of a file whose unstaged changes touch the same lines, leaving the index
// and the working tree as they were. The stash it saved is then a second copy
// of changes still in place: it is dropped, so the failure changes nothing.
// Anything else that moved keeps the stash and Git's own text.
RepositoryError after_failed_staged_push(
    const std::filesystem::path& repository, const std::string& stash_before,
    const std::expected<ChangesInPlace, RepositoryError>& changes_before, RepositoryError failure) {
  // Without a reading from before the push there is nothing to prove that the changes are still in
  // place, so the new stash may be their only copy and is left alone.
  if (!changes_before) return failure;
  const auto stash_after = newest_stash_commit(repository);
  // The same newest commit as before means that the push saved nothing. Going on would drop an
  // older stash of the user's at stash@{0}.
  if (!stash_after || stash_after->empty() || *stash_after == stash_before) return failure;
  const auto changes_after = changes_in_place(repository);
  if (!changes_after || !(*changes_after == *changes_before)) return failure;
  // The entry is named by position, which is why the check that the top of the list is new has to
  // come first. If the drop fails, the caller gets the push failure without the note that the
  // stash was undone.
  if (!git_command::run_operation(repository, {"stash", "drop", "-q", "stash@{0}"})) return failure;
  return RepositoryError::git_failed(failure.detail() + "\n" +
                                     std::string(messages::kStagedStashUndone));
}

}  // namespace

std::string stash_message(std::string_view message, const repository::HeadState& head) {
  const auto trimmed = support::utf8::trim(message);
  if (!trimmed.empty()) return std::string(trimmed);
  if (const auto* branch = std::get_if<repository::BranchHead>(&head)) {
    return "Stash on " + branch->name;
  }
  // A branch without its first commit still has a name; without this case it would be described as
  // a detached HEAD.
  if (const auto* unborn = std::get_if<repository::UnbornHead>(&head)) {
    return "Stash on " + unborn->name;
  }
  return "Stash on detached HEAD";
}

// Both listings compare against the index, so a file whose changes are all staged is not returned.
// The result can be empty although Git reports a change: when a submodule is the only thing
// modified, its directory is filtered out and create_unstaged_stash refuses.
std::expected<std::vector<std::string>, RepositoryError> unstaged_stash_paths(
    const std::filesystem::path& repository, const std::filesystem::path& worktree) {
  auto paths = detail::read_paths(
      repository,
      {{"diff", "--name-only", "-z", "--"}, {"ls-files", "--others", "--exclude-standard", "-z"}});
  if (!paths) return paths;
  return detail::without_directories(worktree, std::move(*paths));
}

std::expected<StashList, RepositoryError> create_stash(const std::filesystem::path& path,
                                                       std::string_view message) {
  const auto summary = open_for_stashes(path, StashAccess::Change);
  if (!summary) return std::unexpected(summary.error());
  // A blank message is refused here, whereas the staged and unstaged ways replace it through
  // stash_message.
  const auto trimmed = std::string(support::utf8::trim(message));
  if (trimmed.empty()) return std::unexpected(RepositoryError::refused(std::string(messages::kEmptyMessage)));
  // Naming the untracked mode overrides a configuration that hides untracked files. Otherwise a
  // tree with only new files could look clean and be refused, although the push below would save
  // them.
  const auto status =
      detail::read_output(summary->path, {"status", "--porcelain", "--untracked-files=all"});
  if (!status) return std::unexpected(status.error());
  if (status->empty()) return std::unexpected(RepositoryError::refused(std::string(messages::kNothingToStash)));
  if (auto pushed = git_command::run_operation(
          summary->path, {"stash", "push", "--include-untracked", "-m", trimmed});
      !pushed) {
    return std::unexpected(std::move(pushed.error()));
  }
  return read_stash_list(*summary);
}

std::expected<StashList, RepositoryError> create_staged_stash(const std::filesystem::path& path,
                                                              std::string_view message) {
  const auto summary = open_for_stashes(path, StashAccess::Change);
  if (!summary) return std::unexpected(summary.error());
  const auto stash_text = stash_message(message, summary->head);
  // --cached compares the index with HEAD, so changes that are only in the working tree do not
  // count as something to stash here.
  const auto staged =
      detail::read_paths(summary->path, {{"diff", "--cached", "--name-only", "-z"}});
  if (!staged) return std::unexpected(staged.error());
  if (staged->empty()) return std::unexpected(RepositoryError::refused(std::string(messages::kNothingStaged)));
  // This and the next reading must come before the push, since after_failed_staged_push decides by
  // comparing them with the state after it. A failure here stops the command while nothing has
  // been changed.
  const auto stash_before = newest_stash_commit(summary->path);
  if (!stash_before) return std::unexpected(stash_before.error());
  // Not readable (an unmerged index): Git's own failure is then the answer.
  const auto changes_before = changes_in_place(summary->path);
  if (auto pushed = git_command::run_operation(summary->path,
                                               {"stash", "push", "--staged", "-m", stash_text});
      !pushed) {
    return std::unexpected(after_failed_staged_push(summary->path, *stash_before, changes_before,
                                                    std::move(pushed.error())));
  }
  return read_stash_list(*summary);
}

std::expected<StashList, RepositoryError> create_unstaged_stash(const std::filesystem::path& path,
                                                                std::string_view message) {
  const auto summary = open_for_stashes(path, StashAccess::Change);
  if (!summary) return std::unexpected(summary.error());
  const auto stash_text = stash_message(message, summary->head);
  // The listed paths are looked up on disk below this directory to find those that are
  // directories, so it has to be the root of the working tree when one is known.
  const auto worktree = summary->worktree_path.value_or(summary->path);
  const auto paths = unstaged_stash_paths(summary->path, worktree);
  if (!paths) return std::unexpected(paths.error());
  if (paths->empty()) return std::unexpected(RepositoryError::refused(std::string(messages::kNothingUnstaged)));
  // Taken before the push, because the push takes the unstaged changes out of these files and a
  // later snapshot would hold the wrong contents.
  auto snapshots =
      undo_actions::snapshot_files(summary->path, summary->worktree_path, *paths, true, false);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  const auto before = newest_stash_commit(summary->path);
  if (!before) return std::unexpected(before.error());

  // --keep-index leaves the staged changes in the index and the working tree, but the stash commit
  // still records them too.
  if (auto pushed = git_command::run_operation(
          summary->path,
          {"stash", "push", "--keep-index", "--include-untracked", "-m", stash_text});
      !pushed) {
    return std::unexpected(std::move(pushed.error()));
  }
  auto stashes = read_stash_list(*summary);
  if (!stashes) return std::unexpected(std::move(stashes.error()));
  // Git answers success without making a stash when it finds nothing it can
  // save; the entry on top is then an older one and must not be recorded.
  if (stashes->empty() || stashes->front().commit == *before) {
    return std::unexpected(RepositoryError::git_failed(std::string(messages::kNoStashCreated)));
  }
  // The list is newest first, so the front is the stash just made. This refers into the list, so
  // it must be used before the list is returned.
  const auto& created = stashes->front();
  // The stash already exists at this point and stays when recording fails; the caller then gets
  // the error instead of the list.
  if (auto recorded = undo_actions::record_stash_create(summary->path, summary->worktree_path,
                                                        std::move(*snapshots),
                                                        {created.commit, created.message});
      !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return stashes;
}

}  // namespace quorvanta::stash_actions
