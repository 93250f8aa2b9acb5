/*
 * Records stat results for chosen sets of repository files, so that two recordings can be compared
 * to tell whether anything changed. Each public fingerprint function fills a fresh Collector in a
 * fixed order and ends with finish(), which hands over the list and works out the newest
 * modification time. Equality compares the lists element by element, so the order of the add calls
 * is part of the result. Paths that cannot be read are stamped as well, which makes a file's later
 * appearance count as a change.
 */
#include "repository/state_fingerprint.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "repository/reference_watch.hpp"


namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Widening the seconds before multiplying keeps the product in 64 bits: 2 s and 5 ns give
// 2000000005.
std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// A null info leaves present false and every number zero, so two failed looks at the same path
// compare equal.
FileStamp stamp_of(std::string path, const struct stat* info) {
  FileStamp stamp{.path = std::move(path)};
  if (info == nullptr) return stamp;
  stamp.present = true;
  stamp.device = info->st_dev;
  stamp.inode = info->st_ino;
  stamp.mode = info->st_mode;
  stamp.size = info->st_size;
  stamp.modified_ns = nanoseconds(info->st_mtim);
  stamp.changed_ns = nanoseconds(info->st_ctim);
  return stamp;
}

class Collector {
 public:
  void add(const fs::path& path) { push(file_stamp(path)); }

  // The opened path only has to stay the same directory: its own time stamps
  // move with every file created in it.
  void add_identity(const fs::path& path) {
    // stat follows a symbolic link, unlike file_stamp, so pointing the opened link at another
    // directory shows as a new device or inode.
    struct stat info {};
    FileStamp stamp{.path = path.native()};
    if (::stat(path.c_str(), &info) == 0) {
      stamp.present = true;
      stamp.device = info.st_dev;
      stamp.inode = info.st_ino;
      stamp.mode = info.st_mode;
    }
    stamps_.push_back(std::move(stamp));
  }

  // A folder by its identity, anything else by its whole stamp.
  void add_entry(const fs::path& path) {
    // A `.git` that is a file keeps its size and times, since its content can change which Git
    // directory it names; only a directory has them cleared.
    auto stamp = file_stamp(path);
    if (stamp.present && S_ISDIR(stamp.mode)) {
      stamp.size = 0;
      stamp.modified_ns = 0;
      stamp.changed_ns = 0;
    }
    push(std::move(stamp));
  }

  // What the kernel's watch of the shown reference folders reports: which
  // watch, its generation and when it last saw a change.
  void add_watched(const fs::path& refs, const WatchedReferences& watched) {
    // The stamp's fields are borrowed: device holds the watch and inode its generation. The suffix
    // keeps this entry apart from the one for refs/ itself, and a switch between watching and
    // stamping files makes the lists differ.
    stamps_.push_back(FileStamp{.path = refs.native() + " (watched)",
                                .present = true,
                                .device = watched.watch,
                                .inode = watched.generation,
                                .modified_ns = watched.changed_ns});
  }

  // A directory and everything below it, in name order.
  void add_tree(const fs::path& directory) {
    add(directory);
    // The stamp just added decides whether to descend. It comes from lstat, so a symbolic link to
    // a directory is stamped but not entered, and links cannot lead the recursion in a circle.
    if (!stamps_.back().present || !S_ISDIR(stamps_.back().mode)) return;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
    // readdir promises no order; without the sort, an unchanged tree could give lists that compare
    // unequal.
    std::ranges::sort(names);
    for (const auto& name : names) add_tree(directory / name);
  }

  // Callable only on an expiring collector, because it moves the stamps out. The maximum starts at
  // 0, so absent and identity-only stamps never raise it, while a watched entry counts by the time
  // its watch last saw a change.
  StateFingerprint finish() && {
    StateFingerprint fingerprint{.stamps = std::move(stamps_)};
    for (const auto& stamp : fingerprint.stamps) {
      fingerprint.newest_modified_ns = std::max(fingerprint.newest_modified_ns, stamp.modified_ns);
    }
    return fingerprint;
  }

 private:
  void push(FileStamp stamp) { stamps_.push_back(std::move(stamp)); }

  std::vector<FileStamp> stamps_;
};

// Lists candidates without checking that they exist. With HOME=/h and the other two variables
// unset, the result is /etc/gitconfig, /h/.gitconfig and /h/.config/git/config. An XDG_CONFIG_HOME
// that is set but empty counts as unset.
std::vector<fs::path> global_configuration_files() {
  std::vector<fs::path> files = {"/etc/gitconfig"};
  if (const char* named = std::getenv("GIT_CONFIG_GLOBAL")) files.emplace_back(named);
  const char* home = std::getenv("HOME");
  if (home != nullptr) files.push_back(fs::path(home) / ".gitconfig");
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    files.push_back(fs::path(xdg) / "git" / "config");
  } else if (home != nullptr) {
    files.push_back(fs::path(home) / ".config" / "git" / "config");
  }
  return files;
}

// refs/ itself moves when a namespace comes or goes; below it only what a
// summary or a listing shows is followed, so references nobody sees
// (refs/pull/*) cost nothing here. The kernel's watch tells of a change below
// without a stat of every loose reference; where there is none, each file
// and folder is stamped.
void add_shown_reference_files(Collector& collector, const fs::path& common_directory) {
  collector.add(common_directory / "refs");
  if (const auto watched = watched_references(common_directory)) {
    collector.add_watched(common_directory / "refs", *watched);
    return;
  }
  for (const char* shown : {"heads", "remotes", "tags"}) {
    collector.add_tree(common_directory / "refs" / shown);
  }
}

}  // namespace

FileStamp file_stamp(const fs::path& path) {
  struct stat info {};
  // Any lstat failure counts as absent, not just a missing file.
  const bool found = ::lstat(path.c_str(), &info) == 0;
  return stamp_of(path.native(), found ? &info : nullptr);
}

StateFingerprint state_fingerprint(const fs::path& opened, const RepositorySummary& summary) {
  Collector collector;
  collector.add_identity(opened);
  if (summary.worktree_path) collector.add(*summary.worktree_path / ".git");

  const auto& git = summary.git_directory;
  collector.add(git);
  // Most of these are usually absent. When a merge starts, MERGE_HEAD turns from absent to present
  // and the fingerprints differ. The rebase folders are stamped themselves, without their
  // contents.
  for (const char* entry : {"HEAD", "index", "config.worktree", "commondir", "gitdir", "MERGE_HEAD",
                            "rebase-merge", "rebase-apply", "CHERRY_PICK_HEAD", "REVERT_HEAD",
                            "BISECT_LOG"}) {
    collector.add(git / entry);
  }

  const auto& common = summary.git_common_directory;
  // The two directories differ in a linked worktree; where they are the same, the stamp taken
  // above already covers this one.
  if (common != git) collector.add(common);
  for (const char* entry : {"packed-refs", "config", "config.worktree", "worktrees"}) {
    collector.add(common / entry);
  }
  add_shown_reference_files(collector, common);
  // Dropping an older stash rewrites only its log.
  collector.add(common / "refs" / "stash");
  collector.add(common / "logs" / "refs" / "stash");
  collector.add_tree(common / "reftable");
  for (const auto& file : global_configuration_files()) collector.add(file);
  return std::move(collector).finish();
}

// Folders go through add_entry here, and HEAD, the index and the references are left out, so
// staging a file leaves this fingerprint equal while state_fingerprint changes.
StateFingerprint place_fingerprint(const fs::path& opened, const RepositoryPlace& place) {
  Collector collector;
  collector.add_identity(opened);
  if (place.worktree_path) collector.add_entry(*place.worktree_path / ".git");
  const auto& git = place.git_directory;
  collector.add_entry(git);
  for (const char* entry : {"config.worktree", "commondir", "gitdir"}) collector.add(git / entry);
  const auto& common = place.git_common_directory;
  if (common != git) collector.add_entry(common);
  for (const char* entry : {"config", "config.worktree"}) collector.add(common / entry);
  for (const auto& file : global_configuration_files()) collector.add(file);
  return std::move(collector).finish();
}

// Takes the reference part of state_fingerprint without separate stamps for the stash or its log.
StateFingerprint shown_reference_stamps(const fs::path& common_directory) {
  Collector collector;
  collector.add(common_directory / "packed-refs");
  add_shown_reference_files(collector, common_directory);
  collector.add_tree(common_directory / "reftable");
  return std::move(collector).finish();
}

StateFingerprint reference_tree_stamps(const fs::path& git_directory,
                                       const fs::path& common_directory,
                                       const std::vector<std::string>& top_level_names) {
  Collector collector;
  // The order of the names matters: the same names in another order give an unequal fingerprint. A
  // name with no folder still leaves an absent stamp, so its creation is noticed.
  for (const auto& name : top_level_names) {
    collector.add_tree(common_directory / "refs" / name);
    if (git_directory != common_directory) collector.add_tree(git_directory / "refs" / name);
  }
  return std::move(collector).finish();
}

}  // namespace quorvanta::repository
