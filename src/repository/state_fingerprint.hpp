#pragma once
// The stat data of every file a repository summary is read from: HEAD, the
// index, the shown references (branches, remote-tracking branches, tags and
// the stash; loose and packed), the configuration, the worktree list and the
// operation markers. Git replaces each of these through a lock
// file and a rename, so any change shows as a new inode, size or time stamp.
// The loose references below refs/heads, refs/remotes and refs/tags count by
// what the kernel's watch of their folders reports (reference_watch.hpp),
// where they can be watched.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "repository/records.hpp"

namespace quorvanta::repository {

struct FileStamp {
  std::string path;
  bool present = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

struct StateFingerprint {
  std::vector<FileStamp> stamps;
  // The newest modification time among the stamps, in nanoseconds since the epoch.
  std::int64_t newest_modified_ns = 0;

  bool operator==(const StateFingerprint& other) const { return stamps == other.stamps; }
};

// The stat data of one path, not following a final symbolic link; a path
// that cannot be read is stamped as absent.
FileStamp file_stamp(const std::filesystem::path& path);

// Reads the stamps for the summary that `opened` (the path as the caller gave
// it) produced.
StateFingerprint state_fingerprint(const std::filesystem::path& opened,
                                   const RepositorySummary& summary);

// Reads the stamps of what a repository's place (RepositoryPlace) is read
// from: the opened path, the working tree's `.git`, the Git directories and
// the files in them that name a working tree or another Git directory, and
// the configuration files (core.bare, core.worktree). A folder counts by its
// identity alone: its times move with every file written in it (the index).
StateFingerprint place_fingerprint(const std::filesystem::path& opened,
                                   const RepositoryPlace& place);

// The files the shown references (branches, remote-tracking branches, tags)
// are read from: packed-refs, refs/ itself and the loose trees below it.
StateFingerprint shown_reference_stamps(const std::filesystem::path& common_directory);

// The loose references below refs/<name> for each of the names, in both Git
// directories: what a listing depends on outside the shown namespaces when a
// shown name could be read as one of them.
StateFingerprint reference_tree_stamps(const std::filesystem::path& git_directory,
                                       const std::filesystem::path& common_directory,
                                       const std::vector<std::string>& top_level_names);

}  // namespace quorvanta::repository
