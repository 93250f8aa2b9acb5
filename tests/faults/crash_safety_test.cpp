// Every mutating command, killed at each stop point (before or after each of
// its Git runs, in the middle of each of its own file writes), must leave a
// repository in which nothing that existed before is lost and which a new
// process opens and works in.
//
// `make test` tries a few stops inside the command's work; the
// `make faults-long` target sets QUORVANTA_FAULTS_EVERY_STOP and tries all.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "faults/fault_scenarios.hpp"
#include "faults/kept_copy.hpp"
#include "faults/repository_image.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {
namespace {

bool every_stop() { return std::getenv("QUORVANTA_FAULTS_EVERY_STOP") != nullptr; }

std::vector<int> every(int count) {
  std::vector<int> all;
  for (int n = 1; n <= count; ++n) all.push_back(n);
  return all;
}

// Every stop, or a few that fall inside the command's work: half way through
// its Git runs, after its last run, half way through its writes.
std::vector<StopPoint> stop_points(int git_runs, int writes) {
  std::vector<StopPoint> points;
  if (every_stop()) {
    for (const int n : every(git_runs)) points.push_back({StopKind::BeforeGit, n});
    for (const int n : every(git_runs)) points.push_back({StopKind::AfterGit, n});
    for (const int n : every(writes)) points.push_back({StopKind::MidWrite, n});
    return points;
  }
  if (git_runs > 0) {
    const int middle = (git_runs + 1) / 2;
    points.push_back({StopKind::BeforeGit, middle});
    points.push_back({StopKind::AfterGit, git_runs});
  }
  if (writes > 0) points.push_back({StopKind::MidWrite, (writes + 1) / 2});
  return points;
}

std::vector<std::pair<std::string, Json>> warm_up(const FaultScenario& scenario,
                                                  FaultRepository& repo) {
  return scenario.warm_up ? scenario.warm_up(repo) : std::vector<std::pair<std::string, Json>>{};
}

// The image as the command finds it: after its warm-up, where it has one,
// which runs in the command's own process.
struct Imaged {
  RepositoryImage before;
  CommandRun run;
};
Imaged run_imaged(const FaultScenario& scenario, FaultRepository& repo, const Json& arguments,
                  StopPoint stop) {
  const auto steps = warm_up(scenario, repo);
  InPlaceWork work;
  if (scenario.in_place) {
    work = [&](const Json& given) { return scenario.in_place(repo, given); };
  }
  if (steps.empty()) {
    auto before = take_image(repo);
    return {std::move(before), repo.run(scenario.command, arguments, stop, {}, {}, work)};
  }
  const auto image_file = repo.root() / "image.json";
  auto run = repo.run(
      scenario.command, arguments, stop, steps,
      [&] { std::ofstream(image_file) << to_json(take_image(repo)).dump(); }, work);
  return {image_from_json(Json::parse(read_file(image_file))), std::move(run)};
}

class CrashSafety : public ::testing::TestWithParam<FaultScenario> {};

TEST_P(CrashSafety, KillAtAnyStopKeepsTheWork) {
  const FaultScenario& scenario = GetParam();

  // The state is built once and put back before each stopped run, at the
  // same paths, so every run starts from the same files.
  FaultRepository repo;
  const auto arguments = scenario.prepare(repo);
  const auto may_lose_commits = read_allowance(repo, scenario.may_lose);
  const KeptCopy prepared(repo.root().path(), "prepared");

  // The run to its end: how many stops there are, and that it loses nothing
  // beyond what the command may discard.
  int git_runs = 0;
  int writes = 0;
  {
    const auto [before, run] = run_imaged(scenario, repo, arguments, {});
    ASSERT_TRUE(run.answer) << "the unstopped run failed: " << run.answer.error();
    if (scenario.file_problems) {
      for (const auto& problem : scenario.file_problems(repo)) {
        ADD_FAILURE() << scenario.command << " run to its end: " << problem;
      }
    }
    const auto allowed = allowed_losses(before, scenario.may_lose, may_lose_commits);
    for (const auto& loss : unexpected_losses(repo, before, allowed)) {
      ADD_FAILURE() << scenario.command << " run to its end: " << loss;
    }
    git_runs = run.git_runs;
    writes = run.writes;
  }
  ASSERT_GT(git_runs + writes, 0) << "the command ran no Git and wrote nothing";

  int tried = 0;
  int violated = 0;
  for (const auto& stop : stop_points(git_runs, writes)) {
    prepared.restore();
    const auto [before, run] = run_imaged(scenario, repo, arguments, stop);
    if (!run.killed) continue;  // the stop was not reached on this run
    ++tried;
    const auto allowed = allowed_losses(before, scenario.may_lose, may_lose_commits);
    auto violations = check_after_kill(repo, before, allowed);
    if (scenario.file_problems) {
      for (auto& problem : scenario.file_problems(repo)) violations.push_back(std::move(problem));
    }
    if (!violations.empty()) ++violated;
    for (const auto& violation : violations) {
      ADD_FAILURE() << scenario.command << " killed " << stop.label() << ": " << violation;
    }
  }
  // One line per command for the suite's summary table.
  fmt::print("fault-table {} git-runs={} writes={} stops-tried={} violated={}\n", scenario.name,
             git_runs, writes, tried, violated);
  EXPECT_GT(tried, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, CrashSafety, ::testing::ValuesIn(all_scenarios()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::testing::faults
