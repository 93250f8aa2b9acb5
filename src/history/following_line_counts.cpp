/*
 * Counts the lines of a page's commits on a worker thread while the page waits a limited time. The
 * page and the worker share one Counting record whose mutex settles who delivers: a result stored
 * first is copied into the page, while a page that gives up first leaves delivery to the worker,
 * which calls the reader back. Without a callback the counting runs directly and the page gets its
 * counts or the failure.
 */
#include "history/following_line_counts.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/run_origin.hpp"
#include "support/bounded_workers.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

// Every page's counting goes through here: a few at a time, as each
// already spreads its Git runs over the machine's cores. The process lets
// them all run before it ends.
support::BoundedWorkers& countings() {
  static support::BoundedWorkers workers(kCountingsAtOnce);
  return workers;
}

// One page's counting, shared by the page and the thread that counts.
struct Counting {
  // A copy of the page's commits: the worker writes counts here and leaves the page's own vector
  // alone, which may be gone by then.
  std::vector<CommitSummary> commits;
  HistoryReads reads;
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<std::expected<void, RepositoryError>> result;
  bool page_answered = false;  // the page stopped waiting: the counts follow it
};

std::vector<CommitLineCounts> counts_of(const std::vector<CommitSummary>& commits) {
  std::vector<CommitLineCounts> counts;
  counts.reserve(commits.size());
  for (const auto& commit : commits) counts.push_back({commit.id, {commit.additions, commit.deletions}});
  return counts;
}

void count(const std::filesystem::path& repository, const std::shared_ptr<Counting>& counting,
           const CountsArrived& arrived) {
  auto result = populate_commit_stats(repository, counting->commits, counting->reads);
  bool follows = false;
  {
    // Storing the result and reading the flag under one lock settles who delivers: either the page
    // finds the result or the worker finds the flag.
    std::lock_guard lock(counting->mutex);
    follows = counting->page_answered;
    counting->result = result;
  }
  counting->ended.notify_all();
  if (!follows) return;
  if (!result) {
    app_diagnostics::log("history_line_counts_followed",
                         fmt::format("repo={} commits={} failed={}", support::utf8::path_text(repository),
                                     counting->commits.size(), result.error().message()));
    return;
  }
  app_diagnostics::log("history_line_counts_followed",
                       fmt::format("repo={} commits={}", support::utf8::path_text(repository),
                                   counting->commits.size()));
  try {
    arrived(repository, counts_of(counting->commits));
  } catch (...) {
    // The reader may be gone; a page read again counts again.
  }
}

}  // namespace

void to_json(Json& json, const CommitLineCounts& counted) {
  json = Json::object();
  json["id"] = counted.id;
  json["additions"] = counted.counts.added;
  json["deletions"] = counted.counts.deleted;
}

std::chrono::milliseconds counts_wait(std::chrono::steady_clock::duration records_time) {
  // Records read in 90 ms give a wait of 250 ms, in 400 ms one of 400, in 3 s one of 1000.
  return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(records_time), kMinCountsWait,
                    kMaxCountsWait);
}

std::expected<void, RepositoryError> populate_commit_stats_within(
    const std::filesystem::path& repository, std::vector<CommitSummary>& commits, HistoryReads reads,
    std::chrono::milliseconds wait, const CountsArrived& arrived) {
  if (commits.empty()) return {};
  auto counting = std::make_shared<Counting>();
  counting->commits = commits;
  counting->reads = std::move(reads);
  // The task holds its own copies of the path and the callback and a share of the record, because
  // it may outlive this call.
  auto work = git_command::carry_origin(
      [repository, counting, arrived] { count(repository, counting, arrived); });
  if (auto handed = countings().hand_over(std::move(work)); !handed) {
    // The refused task comes back as the error and runs here, so the result is set before the wait
    // below begins.
    handed.error()();  // without a thread the page waits for its counts
  }

  std::unique_lock lock(counting->mutex);
  if (!counting->ended.wait_for(lock, wait, [&] { return counting->result.has_value(); })) {
    // The lock is held again after the timeout, so the worker cannot store a result between the
    // check and this flag.
    counting->page_answered = true;
    for (auto& commit : commits) commit.line_counts_follow = true;
    return {};
  }
  if (!*counting->result) return std::unexpected(counting->result->error());
  // Matching by index relies on the counting leaving the order of its copy alone.
  for (std::size_t index = 0; index < commits.size(); ++index) {
    commits[index].additions = counting->commits[index].additions;
    commits[index].deletions = counting->commits[index].deletions;
  }
  return {};
}

std::expected<void, RepositoryError> count_page_commits(
    const std::filesystem::path& repository, std::vector<CommitSummary>& commits, HistoryReads reads,
    std::chrono::steady_clock::time_point page_started, const CountsArrived& arrived) {
  if (!arrived) return populate_commit_stats(repository, commits, reads);
  return populate_commit_stats_within(repository, commits, std::move(reads),
                                      counts_wait(std::chrono::steady_clock::now() - page_started), arrived);
}

void finish_following_counts() { countings().finish(); }

}  // namespace quorvanta::history
