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

RepositoryError refusal(std::string_view text) {
  return RepositoryError::git_failed(std::string(text));
}

// The commit refs/stash names now; empty when there is no stash.
std::expected<std::string, RepositoryError> newest_stash_commit(
    const std::filesystem::path& repository) {
  return detail::read_output(repository, {"stash", "list", "-n", "1", "--format=%H"});
}

}  // namespace

std::string stash_message(std::string_view message, const repository::HeadState& head) {
  const auto trimmed = support::utf8::trim(message);
  if (!trimmed.empty()) return std::string(trimmed);
  if (const auto* branch = std::get_if<repository::BranchHead>(&head)) {
    return "Stash on " + branch->name;
  }
  if (const auto* unborn = std::get_if<repository::UnbornHead>(&head)) {
    return "Stash on " + unborn->name;
  }
  return "Stash on detached HEAD";
}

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
  const auto trimmed = std::string(support::utf8::trim(message));
  if (trimmed.empty()) return std::unexpected(refusal(messages::kEmptyMessage));
  const auto status =
      detail::read_output(summary->path, {"status", "--porcelain", "--untracked-files=all"});
  if (!status) return std::unexpected(status.error());
  if (status->empty()) return std::unexpected(refusal(messages::kNothingToStash));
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
  const auto staged =
      detail::read_paths(summary->path, {{"diff", "--cached", "--name-only", "-z"}});
  if (!staged) return std::unexpected(staged.error());
  if (staged->empty()) return std::unexpected(refusal(messages::kNothingStaged));
  if (auto pushed = git_command::run_operation(summary->path,
                                               {"stash", "push", "--staged", "-m", stash_text});
      !pushed) {
    return std::unexpected(std::move(pushed.error()));
  }
  return read_stash_list(*summary);
}

std::expected<StashList, RepositoryError> create_unstaged_stash(const std::filesystem::path& path,
                                                                std::string_view message) {
  const auto summary = open_for_stashes(path, StashAccess::Change);
  if (!summary) return std::unexpected(summary.error());
  const auto stash_text = stash_message(message, summary->head);
  const auto worktree = summary->worktree_path.value_or(summary->path);
  const auto paths = unstaged_stash_paths(summary->path, worktree);
  if (!paths) return std::unexpected(paths.error());
  if (paths->empty()) return std::unexpected(refusal(messages::kNothingUnstaged));
  auto snapshots =
      undo_actions::snapshot_files(summary->path, summary->worktree_path, *paths, true, false);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  const auto before = newest_stash_commit(summary->path);
  if (!before) return std::unexpected(before.error());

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
    return std::unexpected(refusal(messages::kNoStashCreated));
  }
  const auto& created = stashes->front();
  if (auto recorded = undo_actions::record_stash_create(summary->path, summary->worktree_path,
                                                        std::move(*snapshots),
                                                        {created.commit, created.message});
      !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return stashes;
}

}  // namespace quorvanta::stash_actions
