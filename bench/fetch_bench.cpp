// Times fetch_all_remotes on a clone with 500 local branches that each track
// a branch of a local bare origin, against the `git fetch` it runs, in turn,
// and prints the medians. Nothing changed on the origin, so the difference is
// what the fetch adds: the reference snapshot before it and the look at
// every tracking branch after it.
//
//   fetch_bench <empty or reused directory> [runs]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "git_operation_log/git_operation_log.hpp"
#include "remote_actions/fetch.hpp"
#include "support/process.hpp"
#include "bench_support.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;

using namespace quorvanta;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kBranches = 500;

using quorvanta::bench::git;

std::string branch_name(int index) { return fmt::format("branch-{:03}", index); }

// origin.git with the branches, and clone/ tracking every one of them.
bool make_fixture(const fs::path& directory) {
  const auto done = directory / "fixture.done";
  if (fs::exists(done)) return true;
  fs::remove_all(directory);
  fs::create_directories(directory / "seed");
  const auto seed = directory / "seed";
  if (!git(directory, {"init", "-q", "--bare", "origin.git"}) || !git(seed, {"init", "-q", "-b", "main"}) ||
      !git(seed, {"-c", "user.name=Bench", "-c", "user.email=bench@bench.test", "commit", "-q",
                  "--allow-empty", "-m", "first"})) {
    return false;
  }
  std::vector<std::string> push = {"push", "-q", (directory / "origin.git").string(), "main"};
  for (int index = 0; index < kBranches; ++index) push.push_back("main:refs/heads/" + branch_name(index));
  if (!git(seed, push) ||
      !git(directory, {"clone", "-q", "-b", "main", "origin.git", "clone"})) {
    return false;
  }
  for (int index = 0; index < kBranches; ++index) {
    const auto name = branch_name(index);
    if (!git(directory / "clone", {"branch", "-q", "--track", name, "origin/" + name})) return false;
  }
  std::FILE* marker = std::fopen(done.c_str(), "w");
  if (marker != nullptr) std::fclose(marker);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: fetch_bench <directory> [runs]\n", stderr);
    return 2;
  }
  const fs::path directory = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  if (!make_fixture(directory)) return 1;
  const auto clone = directory / "clone";
  // The console's log is written on every run, as in the application.
  if (auto configured = git_operation_log::configure(directory / "git-operation-log.json"); !configured) {
    fmt::print(stderr, "{}\n", configured.error());
    return 1;
  }

  std::vector<double> ours;
  std::vector<double> plain;
  for (int run = 0; run < runs; ++run) {
    auto started = Clock::now();
    const auto fetched = remote_actions::fetch_all_remotes(clone, false, true,
                                                          remote_actions::FetchTagMode::Normal);
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (!fetched) {
      fmt::print(stderr, "fetch_all_remotes failed: {}\n", fetched.error().message());
      return 1;
    }
    started = Clock::now();
    if (!git(clone, {"fetch", "--progress", "--all", "--prune"})) return 1;
    plain.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  fmt::print("| case | ours (median ms) | git fetch --progress --all --prune (median ms) | ratio |\n");
  fmt::print("|---|---|---|---|\n");
  fmt::print("| fetch_all_remotes, {} tracking branches, {} runs | {:.1f} | {:.1f} | {:.2f} |\n", kBranches,
             runs, median(ours), median(plain), median(ours) / median(plain));
  return 0;
}
