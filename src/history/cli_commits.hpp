#pragma once
// Reading history slices and line counts through the Git command line.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/commit_summary.hpp"
#include "history/reference_labels.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

using repository::RepositoryError;

struct LineCounts {
  std::uint64_t added = 0;
  std::uint64_t deleted = 0;
  friend bool operator==(const LineCounts&, const LineCounts&) = default;
};

// At most `count` commits of the date-ordered walk from the roots (by their
// full names), after skipping `offset`. The roots must not be empty: Git
// given no revision would walk from HEAD.
std::expected<std::vector<CommitSummary>, RepositoryError> collect_cli_raw_commits(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t offset, std::uint64_t count, const ReferenceLabelMap& labels);

// Line counts are read by up to this many `git show --numstat` runs at once,
// each given at least kMinCommitsPerChunk commits.
inline constexpr std::size_t kMaxStatsChunks = 8;
inline constexpr std::size_t kMinCommitsPerChunk = 16;
// How many runs count this many commits: one per processor at most.
std::size_t stats_chunk_count(std::size_t commits);

// Told each path whose lines a commit's counts hold, as (commit id, path):
// Git read the path's attributes to count it. Called from several threads at
// once; an empty one is not called.
using CountedPath = std::function<void(std::string_view commit, std::string_view path)>;

// Sets additions and deletions of every commit from `git show --numstat`
// against first parents, in parallel runs over parts of the list; a commit
// Git prints nothing for keeps its counts.
std::expected<void, RepositoryError> populate_cli_commit_stats(
    const std::filesystem::path& repository, std::span<CommitSummary> commits,
    const CountedPath& counted_path = {});

// The summed counts per commit of `--numstat --format=%H` output. A commit
// line is 40 hexadecimal digits; count lines before the first commit line,
// and lines whose counts are not numbers (binary files), add nothing. Each
// count line's path (unquoted where Git quotes it) goes to `counted_path`.
std::unordered_map<std::string, LineCounts> parse_commit_stats(std::string_view output,
                                                               const CountedPath& counted_path = {});

// A path as Git prints it in a count line: as it is, or between double
// quotes with C escapes (octal bytes, \t, \n, \", \\ …) when it holds
// characters that need them.
std::string unquoted_path(std::string_view printed);

}  // namespace quorvanta::history
