// Times the two working-tree status readers on one working tree: the libgit2
// reader and the command line (`git status` plus its numstat runs),
// alternating runs, checks that both give the same entries, and prints the
// medians and the index size. Used to set the index size from which the
// command line serves by default.
//
//   status_reader_bench <working tree> [runs]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "working_tree/library_status.hpp"
#include "working_tree/status.hpp"
#include "working_tree/status_reader_choice.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;

using namespace quorvanta;
using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: status_reader_bench <working tree> [runs]\n");
    return 2;
  }
  const std::filesystem::path worktree = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::optional<std::filesystem::path> root = worktree;

  std::vector<double> library_ms, command_line_ms;
  for (int run = 0; run < runs; ++run) {
    auto started = Clock::now();
    const auto by_library = working_tree::status::library::collect(worktree, root);
    library_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    started = Clock::now();
    const auto by_command_line = working_tree::status::cli_status_entries(worktree, root);
    command_line_ms.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (!by_library) {
      fmt::print(stderr, "the library reader declined: {}\n", by_library.error().message());
      return 1;
    }
    if (!by_command_line || Json(*by_library) != Json(*by_command_line)) {
      fmt::print(stderr, "the readers disagree\n");
      return 1;
    }
  }
  const auto entries = working_tree::status::index_entry_count(worktree);
  fmt::print("{} index entries, {} runs: library {:.1f} ms, command line {:.1f} ms, ratio {:.2f}\n",
             entries.value_or(0), runs, median(library_ms), median(command_line_ms),
             median(library_ms) / median(command_line_ms));
  return 0;
}
