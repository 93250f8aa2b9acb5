#include "branch_actions/switch_carry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>

#include "branch_actions/carried_changes.hpp"
#include "branch_actions/index_entries.hpp"
#include "git_command/git_command.hpp"
#include "support/nul_separated.hpp"

namespace quorvanta::branch_actions {
namespace {

// Above this many differing paths the status read covers the whole tree
// instead of naming each path on the command line.
constexpr std::size_t kMostNamedPaths = 1000;

// The paths that differ between HEAD and the commits the move ends at, what
// HEAD holds at each (none where the move adds the path), and those only a
// target has.
struct ChangedPaths {
  struct InHead {
    std::uint32_t mode = 0;
    std::string object_id;
  };
  std::map<std::string, std::optional<InHead>> all;
  std::vector<std::string> added;
};

Result<void> add_paths_changed_between(const std::filesystem::path& repository,
                                       const std::string& from, const std::string& to,
                                       ChangedPaths& changed) {
  auto output = git_command::run_stdout(
      repository, {"diff-tree", "-r", "-z", "--raw", "--no-renames", from, to, "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  // ":<mode> <mode> <id> <id> <status>", path, ... (no renames: one path each)
  const auto fields = support::nul_separated(*output);
  for (std::size_t index = 0; index + 1 < fields.size(); index += 2) {
    const std::string_view meta = fields[index];
    const auto& path = fields[index + 1];
    const auto first_space = meta.find(' ');
    const auto second_space = meta.find(' ', first_space + 1);
    const auto third_space = meta.find(' ', second_space + 1);
    if (meta.size() < 2 || meta[0] != ':' || third_space == std::string_view::npos) {
      return std::unexpected(RepositoryError::git_failed("unexpected diff-tree output"));
    }
    if (meta.ends_with(" A")) changed.added.push_back(path);
    std::optional<ChangedPaths::InHead> in_head;
    if (!meta.ends_with(" A")) {
      std::uint32_t mode = 0;
      const auto mode_text = meta.substr(1, first_space - 1);
      const auto parsed = std::from_chars(mode_text.data(), mode_text.data() + mode_text.size(), mode, 8);
      if (parsed.ec != std::errc() || parsed.ptr != mode_text.data() + mode_text.size()) {
        return std::unexpected(RepositoryError::git_failed("unexpected diff-tree output"));
      }
      in_head = ChangedPaths::InHead{
          mode, std::string(meta.substr(second_space + 1, third_space - second_space - 1))};
    }
    changed.all.try_emplace(path, std::move(in_head));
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

// The mode Git records for a file of this stat, or none for a kind it would
// not record as is.
std::optional<std::uint32_t> recorded_mode(mode_t mode) {
  if (S_ISLNK(mode)) return 0120000;
  if (S_ISREG(mode)) return (mode & S_IXUSR) != 0 ? 0100755 : 0100644;
  return std::nullopt;
}

// Git's "racy" entry: its file was changed no earlier than the index was
// written, so equal stat data do not show that its content is unchanged
// (Git compares the content then).
bool as_new_as_the_index(const index_entries::StatData& recorded,
                         const index_entries::Contents& index) {
  const std::int64_t seconds = recorded.mtime_seconds;
  return index.file_mtime_seconds < seconds ||
         (index.file_mtime_seconds == seconds &&
          index.file_mtime_nanoseconds <= static_cast<std::int64_t>(recorded.mtime_nanoseconds));
}

// Whether the index entry still describes the file as Git last saw it:
// every stat field equal (a Git that records no nanoseconds never matches
// here, which only asks Git), and the entry not racy.
bool stat_unchanged(const std::filesystem::path& file, const index_entries::Entry& entry,
                    const index_entries::Contents& index) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return false;
  const auto mode = recorded_mode(info.st_mode);
  const auto& recorded = entry.stat;
  const auto low = [](auto value) { return static_cast<std::uint32_t>(value); };
  return mode && *mode == recorded.mode &&
         low(info.st_mtim.tv_sec) == recorded.mtime_seconds &&
         low(info.st_mtim.tv_nsec) == recorded.mtime_nanoseconds &&
         low(info.st_ctim.tv_sec) == recorded.ctime_seconds &&
         low(info.st_ctim.tv_nsec) == recorded.ctime_nanoseconds &&
         low(info.st_dev) == recorded.device && low(info.st_ino) == recorded.inode &&
         low(info.st_uid) == recorded.user && low(info.st_gid) == recorded.group &&
         low(info.st_size) == recorded.size && !as_new_as_the_index(recorded, index);
}

// The named paths that may hold a staged or unstaged change: every path
// whose index entry is not HEAD's or whose file's stat data is not what the
// index recorded, and every path when the index cannot be read here. Only
// these need Git's diff-index, which matches every index entry against
// every named path.
std::vector<std::string> paths_that_may_have_changed(const RepositorySummary& summary,
                                                     const ChangedPaths& changed) {
  std::vector<std::string> named;
  named.reserve(changed.all.size());
  for (const auto& [path, in_head] : changed.all) named.push_back(path);  // sorted: a map
  const auto index_file = index_entries::index_file_of(summary);
  const auto index = index_file ? index_entries::read(*index_file, named) : std::nullopt;
  if (!index) return named;

  std::vector<std::string> suspects;
  auto entry = index->wanted.begin();
  for (const auto& [path, in_head] : changed.all) {
    const auto first = entry;
    while (entry != index->wanted.end() && entry->path == path) ++entry;
    const std::span entries(first, entry);
    if (!in_head) {
      // Added by the move: any entry is a staged file there; a file on disk
      // is checked apart.
      if (!entries.empty()) suspects.push_back(path);
      continue;
    }
    const bool unchanged = entries.size() == 1 && entries[0].stage == 0 &&
                           !entries[0].stat_not_compared && !entries[0].intent_to_add &&
                           entries[0].object_id == in_head->object_id &&
                           entries[0].stat.mode == in_head->mode &&
                           stat_unchanged(summary.path / path, entries[0], *index);
    if (!unchanged) suspects.push_back(path);
  }
  return suspects;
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

Result<bool> switch_carries_local_changes(const RepositorySummary& summary,
                                          const std::vector<std::string>& targets) {
  const auto& repository = summary.path;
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
  std::set<std::string> differing;
  for (const auto& [path, in_head] : changed.all) differing.insert(differing.end(), path);
  if (file_blocks_a_directory(repository, differing)) return false;

  if (changed.all.size() > kMostNamedPaths) {
    auto changes = local_change_paths(repository);
    if (!changes) return std::unexpected(changes.error());
    return std::ranges::none_of(*changes, [&](const auto& path) { return overlaps(differing, path); });
  }
  // A file where the move adds one is untracked or staged: either is a
  // local change the move meets.
  for (const auto& path : changed.added) {
    if (present(repository / path)) return false;
  }
  const auto suspects = paths_that_may_have_changed(summary, changed);
  if (suspects.empty()) return true;
  auto tracked = tracked_change_paths(repository, suspects);
  if (!tracked) return std::unexpected(tracked.error());
  return tracked->empty();
}

}  // namespace quorvanta::branch_actions
