// How long a repository without a commit-graph waits for one: the history
// fixture's graph is removed, its first page opened (which starts the
// background write) and the write waited for. Git's own write of the same
// graph is timed beside it, then the page again with the graph in place.

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

#include "bench_case.hpp"
#include "first_call.hpp"
#include "commit_graph/upkeep.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {
namespace {

using Clock = std::chrono::steady_clock;

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void remove_graph(const std::filesystem::path& repository) {
  const auto info = repository / ".git" / "objects" / "info";
  std::filesystem::remove(info / "commit-graph");
  std::filesystem::remove_all(info / "commit-graphs");
}

}  // namespace

void measure_commit_graph_upkeep(const Fixtures& fixtures, commands::Dispatcher& dispatcher,
                                 const std::filesystem::path& fixtures_directory) {
  const Json arguments = {{"path", fixtures.history.string()}, {"query", ""},     {"cursor", nullptr},
                          {"limit", 200},                      {"generation", 1}, {"pinnedBranches", Json::array()}};
  remove_graph(fixtures.history);
  const auto opened = Clock::now();
  const auto page = dispatcher.call("query_commit_history", arguments);
  const double page_ms = since_ms(opened);
  commit_graph::shared_upkeep().wait_idle();
  const double written_ms = since_ms(opened);
  const auto page_with_graph_start = Clock::now();
  const auto again = dispatcher.call("query_commit_history", arguments);
  const double page_with_graph_ms = since_ms(page_with_graph_start);
  // The graph read by a process that keeps nothing yet.
  const auto new_process_ms = first_call_ms(fixtures_directory, "query_commit_history", arguments);

  remove_graph(fixtures.history);
  support::ProcessSpec git;
  git.program = "git";
  for (const char* argument : {"-C", "", "commit-graph", "write", "--reachable"}) git.arg(argument);
  git.arguments[1] = fixtures.history.string();
  const auto git_start = Clock::now();
  const auto written = support::run_process(git);
  const double git_ms = since_ms(git_start);

  fmt::print("\ncommit-graph upkeep on the history fixture (no graph at the start):\n");
  fmt::print("- first page without a graph: {:.1f} ms{}\n", page_ms, page ? "" : " (failed)");
  fmt::print("- from opening until the background write finished: {:.1f} ms\n", written_ms);
  fmt::print("- `git commit-graph write --reachable` alone: {:.1f} ms{}\n", git_ms,
             written && written->status.success() ? "" : " (failed)");
  fmt::print("- first page once the graph exists, same process: {:.1f} ms{}\n", page_with_graph_ms,
             again ? "" : " (failed)");
  if (new_process_ms) {
    fmt::print("- first page once the graph exists, new process: {:.1f} ms\n\n", *new_process_ms);
  } else {
    fmt::print("- first page once the graph exists, new process: failed\n\n");
  }
}

}  // namespace quorvanta::bench
