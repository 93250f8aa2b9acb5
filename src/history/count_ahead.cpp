/*
 * Lists up to `rows` commits, drops those whose line counts are already kept, counts the rest in
 * one step and stores the results, first one by one and then as a saved batch. A failure is only
 * logged, since the function returns nothing to its caller.
 */
#include "history/count_ahead.hpp"

#include <fmt/format.h>

#include <chrono>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "history/cli_commits.hpp"
#include "support/clock.hpp"

namespace quorvanta::history {

void count_ahead(const CountAhead& ahead, KeptLineCounts& kept) {
  if (ahead.rows == 0 || ahead.head.empty()) return;
  // A kept count for the head is taken to mean there is nothing to do, which spares the Git run.
  if (kept.find(ahead.common_directory, ahead.digest, ahead.head)) return;
  const auto started = std::chrono::steady_clock::now();
  const auto log = [&](std::string_view outcome) {
    app_diagnostics::log(
        "history_count_ahead",
        fmt::format("{} elapsed_ms={}", outcome,
                    support::clock::whole_millis(std::chrono::steady_clock::now() - started)));
  };
  auto listed = git_command::run_stdout(
      ahead.repository, {"rev-list", "--date-order", fmt::format("--max-count={}", ahead.rows), "HEAD",
                         "--branches", "--remotes", "--"});
  if (!listed) return log(fmt::format("declined reason=\"{}\"", listed.error().message()));

  std::vector<CommitSummary> commits;
  for (std::string_view rest = *listed; !rest.empty();) {
    const auto end = rest.find('\n');
    const auto id = rest.substr(0, end);
    // A last line without a line feed is still taken whole as an id; the rest then becomes empty
    // and ends the loop.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (id.empty() || kept.find(ahead.common_directory, ahead.digest, std::string(id))) continue;
    commits.emplace_back().id = std::string(id);
  }
  // This has to succeed before anything is kept: the commits start with counts of 0, which would
  // otherwise be stored as real ones.
  if (auto counted = populate_cli_commit_stats(ahead.repository, commits); !counted) {
    return log(fmt::format("declined reason=\"{}\"", counted.error().message()));
  }
  std::vector<KeptCount> counts;
  counts.reserve(commits.size());
  for (const auto& commit : commits) {
    const LineCounts line_counts{commit.additions, commit.deletions};
    kept.keep(ahead.common_directory, ahead.digest, commit.id, line_counts);
    counts.push_back({commit.id, line_counts});
  }
  kept.save(ahead.common_directory, ahead.digest, std::move(counts));
  log(fmt::format("counted={}", commits.size()));
}

}  // namespace quorvanta::history
