// Times each benchmark case through the dispatcher: its first call in new
// processes, then its repeats in this one process, alternating with the git
// command line that does the same work (whose first run is timed apart), and
// prints the medians and their ratios.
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

#include "bench_support.hpp"
#include "app/application.hpp"
#include "bench_case.hpp"
#include "commit_graph/upkeep.hpp"
#include "first_call.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "support/memory_release.hpp"
#include "support/process.hpp"

namespace {

using namespace quorvanta;
using Clock = std::chrono::steady_clock;

using quorvanta::bench::NullEventSink;

// The samples come by value, so sorting leaves the caller's run order alone. They must not be
// empty, since the even branch reads the element before the middle; `runs` is at least 1 and
// `ours_first` is tested before each call. Sorted 2, 4, 6, 8 has middle 2 and gives (4 + 6) / 2 =
// 5; sorted 1, 4, 9 has middle 1 and gives 4.
double median_ms(std::vector<double> samples) {
  std::ranges::sort(samples);
  const auto middle = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Forces command-line reads for one case when it asks for them, through the
// saved setting (so the first calls' processes read it too), and turns them
// off again after the case.
class ReadBackendChoice {
 public:
  explicit ReadBackendChoice(bool command_line_reads) : forced_(command_line_reads) {
    if (forced_) applied_ = git_read_backend::configure_git_read_backend(true).has_value();
  }
  // Undoes the setting only when the constructor saved it. The result is dropped because a
  // destructor has no way to hand it back.
  ~ReadBackendChoice() {
    if (forced_ && applied_) (void)git_read_backend::configure_git_read_backend(false);
  }
  // A copy's destructor would turn command-line reads off while the case is still being timed.
  ReadBackendChoice(const ReadBackendChoice&) = delete;
  ReadBackendChoice& operator=(const ReadBackendChoice&) = delete;

  bool applied() const { return applied_; }

 private:
  bool forced_;
  // Starts as true so that a case that asks for nothing counts as applied; only a failed save
  // makes it false.
  bool applied_ = true;
};

// Finds the kernel's peak resident size in the process status text. Cutting six characters drops
// the "VmHWM:" label and keeps the padding and the unit after it.
std::string peak_rss() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return line.substr(6);
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's own start does; BENCH_UNBOUNDED_ARENAS=1 measures
  // without it.
  const char* unbounded = std::getenv("BENCH_UNBOUNDED_ARENAS");
  // Stands before the first-call branch, so a process started for a first call makes the same
  // choice. The null test must come first, as a string_view cannot be built from a null pointer.
  if (unbounded == nullptr || std::string_view(unbounded) != "1") {
    quorvanta::support::bound_allocator_arenas();
  }
  // A first-call process leaves here, before its arguments could be taken for a fixtures directory
  // and a run count.
  if (argc > 1 && std::string_view(argv[1]) == bench::kFirstCallOption) return bench::run_first_call(argc, argv);
  if (argc < 2) {
    std::fputs("usage: quorvanta_bench <fixtures directory> [runs] [case name part]\n", stderr);
    return 2;
  }
  const std::filesystem::path fixtures_directory = argv[1];
  // Text that is not a number becomes 0 and is raised to 1, so there is at least one sample for
  // the median: "abc" gives 1 run, not the default 7.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  // An empty text is contained in any name, so without a third argument both special measurements
  // and all cases are selected.
  const std::string only = argc > 3 ? argv[3] : "";
  // New processes for the first calls, each timing one call.
  const char* first_runs_text = std::getenv("BENCH_FIRST_RUNS");
  const int first_runs = first_runs_text != nullptr ? std::max(1, std::atoi(first_runs_text)) : 3;
  const bench::Fixtures fixtures{.history = fixtures_directory / "history",
                                 .references = fixtures_directory / "references",
                                 .worktree = fixtures_directory / "worktree",
                                 .merge_heavy = fixtures_directory / "merge-heavy",
                                 .merge_heavy_pulls = fixtures_directory / "merge-heavy-pulls",
                                 .merge_heavy_attributes = fixtures_directory / "merge-heavy-attributes",
                                 .real_shaped = fixtures_directory / "real-shaped",
                                 .real_shaped_no_graph = fixtures_directory / "real-shaped-no-graph",
                                 .merge = fixtures_directory / "merge",
                                 .tags = fixtures_directory / "tags"};

  NullEventSink events;
  app::Application handle(events);
  if (auto ready = bench::set_up_application(fixtures_directory, handle); !ready) {
    fmt::print(stderr, "set-up failed: {}\n", ready.error());
    return 1;
  }
  commands::Dispatcher dispatcher(handle, commands::build_command_registry());

  // This measurement and the next are picked by the same name filter as the cases, but they are
  // not in the case list and get no row in the table.
  if (std::string("time until the commit-graph is written").contains(only)) {
    bench::measure_commit_graph_upkeep(fixtures, dispatcher, fixtures_directory);
  }

  if (std::string("memory after many deep jumps").contains(only)) {
    bench::measure_jump_memory(fixtures, dispatcher, 24);
  }

  std::vector<bench::BenchCase> cases = bench::all_cases();
  // The elements of an initializer list are const, so `more` has to be a copy; its cases can then
  // be moved out. The order here is the order of the rows.
  for (auto more : {bench::merge_heavy_cases(), bench::details_cases(),
                    bench::working_tree_cases(), bench::history_action_cases(),
                    bench::merge_cases(), bench::tag_cases(), bench::real_project_cases()}) {
    std::ranges::move(more, std::back_inserter(cases));
  }

  // The table has nine columns. The rows for skipped cases below fill the same nine, with five
  // empty cells, so a new column must be added to them too.
  fmt::print(
      "| case | command | ours, first call in a new process (median ms) | ours, repeat (median ms) "
      "| git, first run (ms) | git, repeat (median ms) | ratio first | ratio repeat | target |\n");
  fmt::print("|---|---|---:|---:|---:|---:|---:|---:|---|\n");
  // Collected while the cases run and printed after the table, as lines in between would break it
  // up.
  std::vector<std::string> git_sides;
  for (const auto& bench_case : cases) {
    if (!bench_case.name.contains(only)) continue;
    // Must be a named object: it lives to the end of this pass of the loop, so each `continue`
    // below also turns the setting off again.
    const ReadBackendChoice read_backend(bench_case.command_line_reads);
    if (!read_backend.applied()) {
      fmt::print("| {} | {} | skipped: the read setting could not be saved | | | | | | {} |\n",
                 bench_case.name, bench_case.command, bench_case.target);
      continue;
    }
    // Built once per case; the new processes, the untimed call and the repeats all send this same
    // request.
    const auto arguments_json = bench_case.arguments(fixtures, dispatcher);
    if (!arguments_json) {
      fmt::print("| {} | {} | skipped: no arguments | | | | | | {} |\n", bench_case.name,
                 bench_case.command, bench_case.target);
      continue;
    }
    // The first call in a new process, before this process asks for anything.
    std::vector<double> ours_first;
    std::optional<std::filesystem::path> kept_files;
    // The directory is emptied first so that files from an earlier case or run do not count, then
    // one untimed process fills it. Other cases pass no directory.
    if (bench_case.second_opening) {
      kept_files = fixtures_directory / "second-opening-cache";
      std::filesystem::remove_all(*kept_files);
      std::filesystem::create_directories(*kept_files);
      (void)bench::first_call_ms(fixtures_directory, bench_case.command, *arguments_json, kept_files);
    }
    for (int run = 0; run < first_runs; ++run) {
      const auto milliseconds =
          bench::first_call_ms(fixtures_directory, bench_case.command, *arguments_json, kept_files);
      // A failed run adds no sample, so the median comes from the runs that are left. With none
      // left the row shows "failed" and no first ratio.
      if (!milliseconds) {
        fmt::print(stderr, "{}: a first call failed\n", bench_case.name);
        continue;
      }
      ours_first.push_back(*milliseconds);
    }
    // This untimed call makes the timed ones below repeats, and its error, if any, becomes the
    // text of a skipped row.
    auto first = dispatcher.call(bench_case.command, *arguments_json);
    // A page may have started a commit-graph write; none runs while timing.
    commit_graph::shared_upkeep().wait_idle();
    if (!first) {
      fmt::print("| {} | {} | skipped: {} | | | | | | {} |\n", bench_case.name, bench_case.command,
                 first.error().substr(0, 80), bench_case.target);
      continue;
    }
    std::vector<support::ProcessSpec> git_runs;
    std::vector<std::vector<std::string>> git_lines{bench_case.git_arguments(fixtures)};
    // Calling an unset std::function throws, so it is tested first.
    if (bench_case.more_git_runs) {
      std::ranges::move(bench_case.more_git_runs(fixtures), std::back_inserter(git_lines));
    }
    // The commands are assembled before the clock starts. The printed form leaves out `-C` and the
    // repository; two runs read as `git a` + `git b`.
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

    // Git's runs in the order given; a run that answers "no" with an exit
    // code the case allows is not a failure.
    const auto time_git = [&]() -> std::pair<double, bool> {
      bool git_ok = true;
      const auto git_started = Clock::now();
      for (const auto& git : git_runs) {
        const auto output = support::run_process(git);
        // The run has already finished when its result is joined in, so a failure does not cut the
        // later runs short. A process without an exit code counts as failed; with a highest code
        // of 1, exit 1 passes and 2 does not.
        git_ok = git_ok && output && output->status.code &&
                 *output->status.code <= bench_case.highest_git_exit_code;
      }
      return {std::chrono::duration<double, std::milli>(Clock::now() - git_started).count(), git_ok};
    };
    // Kept out of `theirs`, so it does not enter git's median. A failure is only reported; the row
    // is still printed.
    const auto [git_first, git_first_ok] = time_git();
    if (!git_first_ok) fmt::print(stderr, "{}: git's first run failed\n", bench_case.name);

    std::vector<double> ours, theirs;
    // Our clock stops before git starts. The time of a failed call or git run stays among the
    // samples, so a message on stderr means that the medians of that row include it.
    for (int run = 0; run < runs; ++run) {
      const auto started = Clock::now();
      const auto answer = dispatcher.call(bench_case.command, *arguments_json);
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
      const auto [git_ms, git_ok] = time_git();
      theirs.push_back(git_ms);
      if (!answer) fmt::print(stderr, "{}: our call failed: {}\n", bench_case.name, answer.error().substr(0, 200));
      if (!git_ok) fmt::print(stderr, "{}: a git run failed\n", bench_case.name);
    }
    const double our_median = median_ms(ours);
    const double git_median = median_ms(theirs);
    const std::string first_text = ours_first.empty() ? "failed" : fmt::format("{:.1f}", median_ms(ours_first));
    // Our side is a median over new processes, git's a single run: 120 ms against 80 ms gives
    // 1.50. Below 1 means that we were faster.
    const std::string first_ratio =
        ours_first.empty() ? "–" : fmt::format("{:.2f}", median_ms(ours_first) / git_first);
    fmt::print("| {} | {} | {} | {:.1f} | {:.1f} | {:.1f} | {} | {:.2f} | {} |\n", bench_case.name,
               bench_case.command, first_text, our_median, git_first, git_median, first_ratio,
               our_median / git_median, bench_case.target);
  }
  fmt::print("\ngit side of each case (in the case's repository):\n");
  for (const auto& line : git_sides) fmt::print("{}\n", line);
  // No space after the colon, because the value keeps its own padding. The first calls' processes
  // are not part of this figure.
  fmt::print("\npeak RSS of the benchmark process:{}\n", peak_rss());
  return 0;
}
