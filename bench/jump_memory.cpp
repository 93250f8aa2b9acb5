// What a process holds after many deep jumps: each jump on the real-shaped
// fixture goes to another tag, with a branch of its own so that every jump
// reads its own walk and keeps its own lane checkpoints. Resident memory and
// the heap in use are printed after the first jump and after all of them;
// the kept stores must bound them, so the two stay close. The jumps run on
// the dispatcher's workers, as the window's do, and their read time is
// printed too. `BENCH_UNBOUNDED_ARENAS=1` measures without the program's
// bound on the allocator's arenas (bench_main.cpp).

#include <malloc.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fstream>
#include <string>
#include <vector>

#include "bench_case.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {
namespace {

double resident_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

double heap_mb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

bool git(const std::filesystem::path& repository, std::vector<std::string> arguments) {
  support::ProcessSpec spec;
  spec.program = "git";
  spec.arg("-C").arg(repository.string());
  for (auto& argument : arguments) spec.arg(std::move(argument));
  const auto output = support::run_process(spec);
  return output && output->status.success();
}

}  // namespace

void measure_jump_memory(const Fixtures& fixtures, commands::Dispatcher& dispatcher, int jumps) {
  const auto& repository = fixtures.real_shaped;
  if (!std::filesystem::exists(repository)) {
    fmt::print("\nmemory after many deep jumps: skipped, no real-shaped fixture\n");
    return;
  }
  fmt::print("\nmemory after many deep jumps (real-shaped project, a branch and a tag per jump):\n");
  const char* unbounded = std::getenv("BENCH_UNBOUNDED_ARENAS");
  fmt::print("- allocator arenas: {}\n", unbounded != nullptr && std::string_view(unbounded) == "1"
                                             ? "unbounded (BENCH_UNBOUNDED_ARENAS=1)"
                                             : "bounded as the program bounds them");
  std::vector<double> read_ms;
  fmt::print("- before: resident {:.0f} MB, heap in use {:.1f} MB\n", resident_mb(), heap_mb());
  for (int jump = 0; jump < jumps; ++jump) {
    // Tags v7.x.y down to v1.x.y: rows about 24,000 to 72,000.
    const auto tag = fmt::format("v{}.{}.{}", 7 - (jump * 7 / jumps), jump % 10, (jump * 3) % 10);
    const auto branch = fmt::format("bench-jump-{}", jump);
    if (!git(repository, {"branch", "-f", branch, tag})) continue;
    const auto started = std::chrono::steady_clock::now();
    const auto answer = dispatcher.call(
        "query_anchored_commit_history",
        Json{{"path", repository.string()}, {"query", ""}, {"target", tag}, {"limit", 200},
             {"generation", 1}, {"pinnedBranches", Json::array()}});
    read_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!answer) fmt::print("- jump to {} failed: {}\n", tag, answer.error().substr(0, 120));
    if (jump == 0) {
      fmt::print("- after one jump: resident {:.0f} MB, heap in use {:.1f} MB\n", resident_mb(), heap_mb());
    }
  }
  fmt::print("- after {} jumps: resident {:.0f} MB, heap in use {:.1f} MB\n", jumps, resident_mb(),
             heap_mb());
  if (!read_ms.empty()) {
    double total = 0;
    for (const double ms : read_ms) total += ms;
    std::ranges::sort(read_ms);
    fmt::print("- read time per jump: median {:.0f} ms, total {:.0f} ms\n", read_ms[read_ms.size() / 2], total);
  }
  for (int jump = 0; jump < jumps; ++jump) git(repository, {"branch", "-D", fmt::format("bench-jump-{}", jump)});
}

}  // namespace quorvanta::bench
