#pragma once
// A history page's line counts may follow the page. Counting takes a Git run
// per few dozen commits, and on a large history or a busy machine it takes
// longer than the page's own records. A page whose reader can take its
// counts later waits for them only a short while; past that the page answers
// with its counts absent (null, never 0), and the counts reach the reader
// once Git gave them, the very numbers the page would have held.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/cli_commits.hpp"
#include "history/commit_summary.hpp"
#include "history/history_reads.hpp"
#include "repository/repository_error.hpp"
#include "support/json.hpp"

namespace quorvanta::history {

struct CommitLineCounts {
  std::string id;
  LineCounts counts;
  friend bool operator==(const CommitLineCounts&, const CommitLineCounts&) = default;
};
// {"id", "additions", "deletions"}
void to_json(Json& json, const CommitLineCounts& counted);

// The event that carries counts which followed their page:
// {"path": <repository>, "counts": [CommitLineCounts…]}.
inline constexpr std::string_view kLineCountsReadyEvent = "repository-line-counts-ready";

// Where the counts of a page that answered without them go. Called once, on
// another thread, with the counts of every commit the page left without.
using CountsArrived =
    std::function<void(const std::filesystem::path& repository, std::vector<CommitLineCounts> counts)>;

// How long a page waits for its counts: as long as its records took, at least
// kMinCountsWait and at most kMaxCountsWait.
inline constexpr std::chrono::milliseconds kMinCountsWait{250};
inline constexpr std::chrono::milliseconds kMaxCountsWait{1'000};
std::chrono::milliseconds counts_wait(std::chrono::steady_clock::duration records_time);

// How many pages' countings run at once in the process. Each already spreads
// its Git runs over the machine's cores (cli_commits.hpp), so more at once
// would only share the same cores; a second keeps one slow counting (a
// large merge, a slow disk) from holding back every page after it. The
// countings past it wait their turn, in the order their pages asked.
inline constexpr std::size_t kCountingsAtOnce = 2;

// Sets the counts of the commits as populate_commit_stats does when they are
// read within `wait` (its failure then fails the page). Past it every commit
// is marked `line_counts_follow`, the counting goes on, and `arrived` is given
// the counts once read; a counting that fails then is logged and gives nothing.
std::expected<void, repository::RepositoryError> populate_commit_stats_within(
    const std::filesystem::path& repository, std::vector<CommitSummary>& commits, HistoryReads reads,
    std::chrono::milliseconds wait, const CountsArrived& arrived);

// A page's counts: without `arrived` all of them before the page answers;
// with it, within counts_wait of how long the page took since `page_started`.
std::expected<void, repository::RepositoryError> count_page_commits(
    const std::filesystem::path& repository, std::vector<CommitSummary>& commits, HistoryReads reads,
    std::chrono::steady_clock::time_point page_started, const CountsArrived& arrived);

// Returns once every counting asked for has ended, those still waiting their
// turn run first, and their threads are gone (the application, as it ends).
void finish_following_counts();

}  // namespace quorvanta::history
