#include "working_tree/discard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "git_command/git_command.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_actions/snapshots.hpp"
#include "undo_actions/worktree_files.hpp"
#include "working_tree/path_command.hpp"
#include "working_tree/status.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using repository::RepositoryError;
using status::WorkingTreeEntry;
using undo_actions::FileSnapshot;

constexpr std::string_view kOutside = "selected file path is outside the repository worktree";
constexpr std::string_view kParentMissing = "selected file parent does not exist";
constexpr std::string_view kVanished = "selected untracked file no longer exists";
constexpr std::string_view kDirectory = "discarding untracked directories is not supported";
constexpr std::string_view kNotDiscardable =
    "selected file cannot be discarded from its current state";
constexpr std::string_view kNoWorktree = "repository has no working tree";

constexpr std::string_view kDiscardLabel = "Discard changes";
constexpr std::string_view kDiscardAllLabel = "Discard all changes";

// Why a file was not discarded: this program's own refusal, not Git's.
RepositoryError failure(std::string_view text) {
  return RepositoryError::refused(std::string(text));
}

bool names_git_directory(std::string_view component) {
  if (component.size() != 4 || component[0] != '.') return false;
  constexpr std::string_view kGit = "git";
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = component[i + 1];
    if (c != kGit[i] && c != kGit[i] - ('a' - 'A')) return false;
  }
  return true;
}

// The names of a relative path: repeated and trailing "/" add nothing and a
// "." is skipped unless it leads. None when the path is absolute, empty, or
// holds a leading ".", a "..", or a name of the Git directory.
std::optional<std::vector<std::string>> plain_components(std::string_view relative) {
  if (relative.starts_with('/')) return std::nullopt;
  std::vector<std::string> components;
  bool leading = true;
  for (std::string_view rest = relative;;) {
    const auto slash = rest.find('/');
    const auto component = rest.substr(0, slash);
    if (!component.empty()) {
      if (component == ".." || (component == "." && leading) || names_git_directory(component)) {
        return std::nullopt;
      }
      if (component != ".") components.emplace_back(component);
      leading = false;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (components.empty()) return std::nullopt;
  return components;
}

bool lies_inside(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// An untracked file found safe to delete: its name in an open parent directory
// that lies inside the working tree.
struct UntrackedFile {
  support::UniqueFd directory;
  std::string name;
};

std::expected<UntrackedFile, RepositoryError> locate_untracked_file(const fs::path& worktree,
                                                                    std::string_view relative) {
  auto components = plain_components(relative);
  if (!components) return std::unexpected(failure(kOutside));
  std::error_code error;
  const auto root = fs::canonical(worktree, error);
  if (error) return std::unexpected(failure(support::system_error_text(error.value())));

  fs::path parent = worktree;
  for (std::size_t i = 0; i + 1 < components->size(); ++i) parent /= (*components)[i];
  const auto resolved_parent = fs::canonical(parent, error);
  if (error) return std::unexpected(failure(kParentMissing));
  if (!lies_inside(resolved_parent, root)) return std::unexpected(failure(kOutside));

  support::UniqueFd directory(
      ::open(resolved_parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory) return std::unexpected(failure(kParentMissing));
  auto name = std::move(components->back());
  struct stat status {};
  if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(failure(kVanished));
  }
  if (S_ISDIR(status.st_mode)) return std::unexpected(failure(kDirectory));
  return UntrackedFile{std::move(directory), std::move(name)};
}

// Deletes the file or the link itself, never a link's target.
std::expected<void, RepositoryError> delete_untracked_file(const UntrackedFile& file) {
  if (::unlinkat(file.directory.get(), file.name.c_str(), 0) == 0) return {};
  if (errno == ENOENT) return std::unexpected(failure(kVanished));
  return std::unexpected(failure(support::system_error_text(errno)));
}

// Whether the journal can keep what is at `path`: a file, a link or nothing,
// not a directory (a wholly untracked one, such as a nested repository, is
// listed with a final "/").
bool can_snapshot(const fs::path& worktree, const std::string& path) {
  if (path.ends_with('/') || !undo_actions::check_worktree_path(path)) return false;
  struct stat status {};
  const auto file = worktree / path;
  return ::lstat(file.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
}

// Snapshots of both sides of every path the discard may change: each changed
// path and the old path of a rename, once. A conflicted path keeps only its
// working-tree file (its index has no staged copy); submodules and what
// can_snapshot refuses are left out.
std::expected<std::vector<FileSnapshot>, RepositoryError> snapshot_before_discard(
    const repository::RepositoryPlace& place, const std::vector<WorkingTreeEntry>& entries) {
  std::vector<std::string> both_sides;
  std::vector<std::string> worktree_only;
  std::unordered_set<std::string> taken;
  auto keep = [&](const std::string& path, bool conflicted) {
    if (!can_snapshot(*place.worktree_path, path) || !taken.insert(path).second) return;
    (conflicted ? worktree_only : both_sides).push_back(path);
  };
  for (const auto& entry : entries) {
    if (entry.ignored || entry.submodule) continue;
    keep(entry.path, entry.conflicted);
    if (entry.old_path) keep(*entry.old_path, entry.conflicted);
  }
  auto snapshots =
      undo_actions::snapshot_files(place.path, place.worktree_path, both_sides, true, true);
  if (!snapshots) return snapshots;
  auto conflicted =
      undo_actions::snapshot_files(place.path, place.worktree_path, worktree_only, true, false);
  if (!conflicted) return conflicted;
  std::ranges::move(*conflicted, std::back_inserter(*snapshots));
  return snapshots;
}

// Records the undo entry for what the action changed, whether it finished or
// not; the action's own failure wins over a failure to record.
std::expected<void, RepositoryError> record_discard(const repository::RepositoryPlace& place,
                                                    std::string_view label,
                                                    std::vector<FileSnapshot> before,
                                                    std::expected<void, RepositoryError> done) {
  auto recorded = undo_actions::record_file_changes(place.path, place.worktree_path, label,
                                                    std::move(before));
  if (!done) return done;
  return recorded;
}

bool has_head_commit(const fs::path& repository) {
  return git_command::checked_output_with_env(repository, {"rev-parse", "--verify", "HEAD"}, {})
      .has_value();
}

// A file that went away, or whose folder went away, while the discard ran:
// it is as good as deleted.
bool gone(const RepositoryError& error) {
  return error == failure(kVanished) || error == failure(kParentMissing);
}

// Deletes the listed untracked files in order; vanished ones count as deleted.
std::expected<void, RepositoryError> remove_untracked_files(const fs::path& worktree,
                                                            const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (auto removed = remove_untracked_file(worktree, path); !removed && !gone(removed.error())) {
      return removed;
    }
  }
  return {};
}

// Resets to HEAD, or unstages everything when there is no commit yet, then
// deletes the files that are (now) untracked.
std::expected<void, RepositoryError> reset_and_clean(const repository::RepositoryPlace& place,
                                                     const std::vector<WorkingTreeEntry>& entries) {
  const auto& repository = place.path;
  std::vector<std::string> removals;
  if (has_head_commit(repository)) {
    auto reset = git_command::run_operation(repository, {"reset", "--hard", "HEAD"});
    if (!reset) return std::unexpected(std::move(reset.error()));
    for (const auto& entry : entries) {
      if (entry.untracked) removals.push_back(entry.path);
    }
  } else {
    std::vector<std::string> staged;
    for (const auto& entry : entries) {
      if (entry.staged) staged.push_back(entry.path);
      if (!entry.ignored) removals.push_back(entry.path);
    }
    if (!staged.empty()) {
      auto unstaged =
          git::run_path_command(repository, {"rm", "--cached", "--ignore-unmatch"}, staged);
      if (!unstaged) return unstaged;
    }
  }
  return remove_untracked_files(*place.worktree_path, removals);
}

}  // namespace

std::expected<void, RepositoryError> remove_untracked_file(const fs::path& worktree,
                                                           std::string_view relative) {
  auto file = locate_untracked_file(worktree, relative);
  if (!file) return std::unexpected(std::move(file.error()));
  return delete_untracked_file(*file);
}

std::expected<void, RepositoryError> discard_path(const std::string& path,
                                                  const std::string& file_path) {
  auto opened = open_with_status(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& place = opened->place;
  const auto entry = std::ranges::find(opened->entries, file_path, &WorkingTreeEntry::path);
  if (entry == opened->entries.end()) {
    return std::unexpected(failure("selected file has no working-tree changes"));
  }
  if (entry->conflicted || entry->ignored) return std::unexpected(failure(kNotDiscardable));

  if (entry->untracked) {
    if (!place.worktree_path) return std::unexpected(failure(kNoWorktree));
    auto file = locate_untracked_file(*place.worktree_path, file_path);
    if (!file) return std::unexpected(std::move(file.error()));
    auto before =
        undo_actions::snapshot_files(place.path, place.worktree_path, {file_path}, true, false);
    if (!before) return std::unexpected(std::move(before.error()));
    std::expected<void, RepositoryError> deleted;
    if (auto done = delete_untracked_file(*file); !done) {
      deleted = std::unexpected(std::move(done.error()));
    }
    return record_discard(place, kDiscardLabel, std::move(*before), std::move(deleted));
  }
  if (!entry->unstaged) return std::unexpected(failure(kNotDiscardable));

  auto before =
      undo_actions::snapshot_files(place.path, place.worktree_path, {file_path}, true, false);
  if (!before) return std::unexpected(std::move(before.error()));
  return record_discard(
      place, kDiscardLabel, std::move(*before),
      git::run_path_command(place.path, {"restore", "--worktree"}, {file_path}));
}

std::expected<void, RepositoryError> discard_all(const std::string& path) {
  auto opened = open_with_status(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& place = opened->place;
  if (!place.worktree_path) return std::unexpected(failure(kNoWorktree));
  auto before = snapshot_before_discard(place, opened->entries);
  if (!before) return std::unexpected(std::move(before.error()));
  return record_discard(place, kDiscardAllLabel, std::move(*before),
                        reset_and_clean(place, opened->entries));
}

}  // namespace quorvanta::working_tree
