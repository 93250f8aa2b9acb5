#pragma once
// Whether anything below a repository's shown reference folders (refs/heads,
// refs/remotes, refs/tags) changed, as the kernel tells it (inotify). Stamping
// every loose reference costs one stat per file and one listing per folder:
// with the tens of thousands that fetching pull requests leaves until a `gc`,
// about a second for every read and every poll, where Git itself reads only
// the references it needs. A watch costs that walk once, when it starts.
//
// A watch reports a generation that moves with every change it is told of
// (a file or folder created, removed, renamed, written or given new stat
// data) and never with a read. Events are taken when a state is asked for, so
// a change finished before the question is always in its answer. A folder
// that appears is watched, with everything below it, before the answer.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvanta::repository {

struct WatchedReferences {
  std::uint64_t watch = 0;       // which watch: a new one never repeats an earlier one's states
  std::uint64_t generation = 0;  // moves with every change
  // When the watch last saw a change (or started), in nanoseconds since the
  // epoch: a read that began before it may have missed that change.
  std::int64_t changed_ns = 0;

  bool operator==(const WatchedReferences&) const = default;
};

// The state of the watch on `common_directory`'s shown reference folders,
// started on first use. Nothing when they cannot be watched (the kernel's
// limits, a file system whose changes can come from elsewhere, a folder that
// cannot be read); the reason is logged once and the caller stamps the files.
std::optional<WatchedReferences> watched_references(const std::filesystem::path& common_directory);

}  // namespace quorvanta::repository
