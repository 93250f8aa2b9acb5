// Times each benchmark case through the dispatcher, in this one process,
// alternating with the git command line that does the same work, and prints
// the medians and their ratio.
//
//   quorvanta_bench <fixtures directory> [runs] [text the case names must contain]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/setup.hpp"
#include "bench_case.hpp"
#include "commit_graph/upkeep.hpp"
#include "support/process.hpp"

namespace {

using namespace quorvanta;
using Clock = std::chrono::steady_clock;

class NullEventSink final : public app::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

double median_ms(std::vector<double> samples) {
  std::ranges::sort(samples);
  const auto middle = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

std::string peak_rss() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return line.substr(6);
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: quorvanta_bench <fixtures directory> [runs] [case name part]\n", stderr);
    return 2;
  }
  const std::filesystem::path fixtures_directory = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string only = argc > 3 ? argv[3] : "";
  const bench::Fixtures fixtures{fixtures_directory / "history", fixtures_directory / "references",
                                 fixtures_directory / "worktree", fixtures_directory / "merge-heavy",
                                 fixtures_directory / "merge", fixtures_directory / "tags"};

  // The application as the window sets it up, over a private configuration directory.
  const auto configuration = fixtures_directory / "configuration";
  std::filesystem::create_directories(configuration);
  NullEventSink events;
  app::AppHandle handle(events);
  const std::vector<std::string> arguments = {"quorvanta-bench"};
  const auto executable_directory = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  if (auto ready = app::run_setup(handle, arguments, configuration, executable_directory); !ready) {
    fmt::print(stderr, "set-up failed: {}\n", ready.error());
    return 1;
  }
  commands::Dispatcher dispatcher(handle, commands::build_command_registry());

  if (std::string("time until the commit-graph is written").contains(only)) {
    bench::measure_commit_graph_upkeep(fixtures, dispatcher);
  }

  std::vector<bench::BenchCase> cases = bench::all_cases();
  for (auto more : {bench::merge_heavy_cases(), bench::details_cases(),
                    bench::working_tree_cases(), bench::history_action_cases(),
                    bench::merge_cases(), bench::tag_cases()}) {
    std::ranges::move(more, std::back_inserter(cases));
  }

  fmt::print("| case | command | ours (median ms) | git (median ms) | ratio | target |\n");
  fmt::print("|---|---|---:|---:|---:|---|\n");
  std::vector<std::string> git_sides;
  for (const auto& bench_case : cases) {
    if (!bench_case.name.contains(only)) continue;
    const auto arguments_json = bench_case.arguments(fixtures, dispatcher);
    auto first = arguments_json ? dispatcher.call(bench_case.command, *arguments_json)
                                : commands::Answer(std::unexpected(std::string("no arguments")));
    // A page may have started a commit-graph write; none runs while timing.
    commit_graph::shared_upkeep().wait_idle();
    if (!first) {
      fmt::print("| {} | {} | skipped: {} | | | {} |\n", bench_case.name, bench_case.command,
                 first.error().substr(0, 80), bench_case.target);
      continue;
    }
    std::vector<support::ProcessSpec> git_runs;
    std::vector<std::vector<std::string>> git_lines{bench_case.git_arguments(fixtures)};
    if (bench_case.more_git_runs) {
      std::ranges::move(bench_case.more_git_runs(fixtures), std::back_inserter(git_lines));
    }
    std::string git_side;
    for (const auto& line : git_lines) {
      auto& git = git_runs.emplace_back();
      git.program = "git";
      git.arg("-C").arg(bench_case.repository(fixtures).string());
      git_side += git_side.empty() ? "`git" : " + `git";
      for (const auto& argument : line) {
        git.arg(argument);
        git_side += " " + argument;
      }
      git_side += "`";
    }
    git_sides.push_back(fmt::format("- {}: {}", bench_case.name, git_side));

    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
      const auto started = Clock::now();
      const auto answer = dispatcher.call(bench_case.command, *arguments_json);
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
      bool git_ok = true;
      const auto git_started = Clock::now();
      for (const auto& git : git_runs) {
        const auto output = support::run_process(git);
        git_ok = git_ok && output && output->status.code &&
                 *output->status.code <= bench_case.highest_git_exit_code;
      }
      theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - git_started).count());
      if (!answer || !git_ok) fmt::print(stderr, "{}: a run failed\n", bench_case.name);
    }
    const double our_median = median_ms(ours);
    const double git_median = median_ms(theirs);
    fmt::print("| {} | {} | {:.1f} | {:.1f} | {:.2f} | {} |\n", bench_case.name, bench_case.command,
               our_median, git_median, our_median / git_median, bench_case.target);
  }
  fmt::print("\ngit side of each case (in the case's repository):\n");
  for (const auto& line : git_sides) fmt::print("{}\n", line);
  fmt::print("\npeak RSS of the benchmark process:{}\n", peak_rss());
  return 0;
}
