#pragma once
// Added and deleted lines of history commits, counted in this process through
// libgit2 exactly as `git show --first-parent --numstat` totals them (merges
// against their first parent), or a refusal when Git could count differently
// (attributes, diff configuration, type changes, gitlinks).
//
// A page's commits are independent tree diffs, so they are counted by a few
// workers side by side. Each worker reads through its own repository handle:
// libgit2 objects must not be shared between threads.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "git_library/git_library.hpp"
#include "history/cli_commits.hpp"
#include "history/commit_summary.hpp"

namespace quorvanta::history::library {

// No more workers than this, whatever the machine.
inline constexpr std::size_t kMaxCountWorkers = 8;
// A worker opens a repository of its own; fewer commits than this each are
// not worth one.
inline constexpr std::size_t kCommitsPerCountWorker = 8;

// The cores this process may run on: the hardware's, or fewer when the
// process is confined to some (`taskset`); at least one.
std::size_t usable_cores();

// Workers for counting `commits` commits on `cores` cores: at least one, at
// most `cores` and kMaxCountWorkers, one per kCommitsPerCountWorker commits.
std::size_t count_workers(std::size_t commits, std::size_t cores);

// One entry per commit, in order. `repository` is the caller's handle, used by
// the first worker; the others open `path` for themselves. The first refusal
// (in commit order) is the answer when any commit cannot be counted. The
// index must hold no `.gitattributes`: the diffs are read with an empty one.
// The paths of each counted commit go to `counted_path`.
std::expected<std::vector<std::optional<LineCounts>>, repository::RepositoryError> count_lines(
    git_repository* repository, const std::filesystem::path& path,
    std::span<const CommitSummary> commits, std::size_t workers,
    const CountedPath& counted_path = {});

}  // namespace quorvanta::history::library
