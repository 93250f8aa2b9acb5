// Times the idle poll's quick check (whether the last status answer still
// holds, told from stat data alone) beside `git status --porcelain=v2` on the
// same working tree, alternating runs; prints both medians, their ratio and
// the CPU time of each side.
//
//   quick_fingerprint_bench <working tree> [runs]

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "support/process.hpp"
#include "working_tree/status_fingerprint.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;

using Clock = std::chrono::steady_clock;

double cpu_ms(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvanta;
  if (argc < 2) {
    fmt::print(stderr, "usage: quick_fingerprint_bench <working tree> [runs]\n");
    return 2;
  }
  const std::filesystem::path worktree = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  std::vector<double> quick_ms, quick_cpu, status_ms, status_cpu;
  for (int run = 0; run < runs; ++run) {
    const auto cpu_before = cpu_ms(RUSAGE_SELF);
    auto started = Clock::now();
    // A known text that never matches: the whole quick check runs.
    (void)working_tree::status::still_holds(worktree, "0:0");
    quick_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    quick_cpu.push_back(cpu_ms(RUSAGE_SELF) - cpu_before);

    support::ProcessSpec git;
    git.program = "git";
    git.arg("-C").arg(worktree.string()).arg("status").arg("--porcelain=v2");
    const auto children_before = cpu_ms(RUSAGE_CHILDREN);
    started = Clock::now();
    const auto output = support::run_process(git);
    status_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    status_cpu.push_back(cpu_ms(RUSAGE_CHILDREN) - children_before);
    if (!output || !output->status.success()) {
      fmt::print(stderr, "git status failed\n");
      return 1;
    }
  }
  fmt::print("{} runs: quick check {:.1f} ms ({:.1f} ms CPU), git status {:.1f} ms ({:.1f} ms CPU), ratio {:.2f}\n",
             runs, median(quick_ms), median(quick_cpu), median(status_ms), median(status_cpu),
             median(quick_ms) / median(status_ms));
  return 0;
}
