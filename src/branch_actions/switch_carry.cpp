#include "branch_actions/switch_carry.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>

#include "branch_actions/carried_changes.hpp"
#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"

namespace quorvanta::branch_actions {
namespace {

// Above this many differing paths the status read covers the whole tree
// instead of naming each path on the command line.
constexpr std::size_t kMostNamedPaths = 1000;

// The paths that differ between two commits, and those of them only the
// second one has.
struct ChangedPaths {
  std::set<std::string> all;
  std::vector<std::string> added;
};

Result<void> add_paths_changed_between(const std::filesystem::path& repository,
                                       const std::string& from, const std::string& to,
                                       ChangedPaths& changed) {
  auto output = git_command::run_stdout(
      repository, {"diff-tree", "-r", "-z", "--name-status", "--no-renames", from, to, "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  const auto fields = support::nul_separated(*output);  // status, path, status, path, ...
  for (std::size_t index = 0; index + 1 < fields.size(); index += 2) {
    if (fields[index] == "A") changed.added.push_back(fields[index + 1]);
    changed.all.insert(fields[index + 1]);
  }
  return {};
}

// Staged and unstaged changes at the named paths against HEAD, from the
// index and the files' stat data (a file whose stat alone changed counts as
// changed: that only costs a stash).
Result<std::vector<std::string>> tracked_change_paths(const std::filesystem::path& repository,
                                                      const std::vector<std::string>& paths) {
  std::vector<std::string> arguments = {"--literal-pathspecs", "diff-index", "--name-only", "-z",
                                        "--no-renames", "HEAD", "--"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  auto output = git_command::run_stdout(repository, arguments);
  if (!output) return std::unexpected(std::move(output.error()));
  return support::nul_separated(*output);
}

// The paths of `git status` entries (staged, unstaged, untracked), each
// entry's path only: renames are off, so an entry has one.
Result<std::vector<std::string>> local_change_paths(const std::filesystem::path& repository) {
  auto output = git_command::run_stdout(
      repository, {"status", "--porcelain", "-z", "--untracked-files=all", "--no-renames"});
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<std::string> paths;
  for (auto& entry : support::nul_separated(*output)) {
    if (entry.size() > 3) paths.push_back(entry.substr(3));  // "XY path"
  }
  return paths;
}

bool present(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool within(std::string_view path, std::string_view directory) {
  return path.size() > directory.size() && path.starts_with(directory) &&
         path[directory.size()] == '/';
}

bool overlaps(const std::set<std::string>& differing, const std::string& path) {
  if (differing.contains(path)) return true;
  // A differing path below this one (an untracked file where a directory
  // comes), or this one below a differing path (a file where one goes).
  auto next = differing.upper_bound(path);
  if (next != differing.end() && within(*next, path)) return true;
  for (auto slash = path.rfind('/'); slash != std::string::npos; slash = path.rfind('/', slash - 1)) {
    if (differing.contains(path.substr(0, slash))) return true;
    if (slash == 0) break;
  }
  return false;
}

// A file (not a directory) in the working tree where a differing path needs
// a directory: Git would refuse to replace it.
bool file_blocks_a_directory(const std::filesystem::path& worktree,
                             const std::set<std::string>& differing) {
  std::set<std::string> directories;
  for (const auto& path : differing) {
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      directories.insert(path.substr(0, slash));
    }
  }
  for (const auto& directory : directories) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(worktree / directory, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<bool> switch_carries_local_changes(const std::filesystem::path& repository,
                                          const std::vector<std::string>& targets) {
  auto head = head_before_move(repository, targets);
  if (!head) return std::unexpected(std::move(head.error()));
  if (!*head) return false;
  ChangedPaths changed;
  for (const auto& target : targets) {
    if (target == **head) continue;
    if (auto added = add_paths_changed_between(repository, **head, target, changed); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  if (changed.all.empty()) return true;
  if (file_blocks_a_directory(repository, changed.all)) return false;

  if (changed.all.size() > kMostNamedPaths) {
    auto changes = local_change_paths(repository);
    if (!changes) return std::unexpected(changes.error());
    return std::ranges::none_of(*changes, [&](const auto& path) { return overlaps(changed.all, path); });
  }
  // A file where the move adds one is untracked or staged: either is a
  // local change the move meets.
  for (const auto& path : changed.added) {
    if (present(repository / path)) return false;
  }
  const std::vector<std::string> named(changed.all.begin(), changed.all.end());
  auto tracked = tracked_change_paths(repository, named);
  if (!tracked) return std::unexpected(tracked.error());
  return tracked->empty();
}

}  // namespace quorvanta::branch_actions
