// Times execute_branch_checkout between two branches of a 100,000-file
// working tree against `git switch` doing the same move, first on a clean
// tree, then carrying 3,000 modified and 500 untracked files that the move
// does not meet (the files that differ between the branches are others), and
// prints the medians; each side's first move is printed apart.
//
//   checkout_bench <empty or reused directory> [runs]
//
// The same two moves between `main` and another branch of a fixture made
// elsewhere (the real-shaped or the merge-heavy project); that repository's
// working tree is reset and cleaned first, so give it only a fixture:
//
//   checkout_bench --repository <fixture> <branch> [runs]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "branch_actions/checkout.hpp"
#include "support/nul_separated.hpp"
#include "support/process.hpp"
#include "bench_support.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;

using namespace quorvanta;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kFiles = 100'000;
constexpr int kModified = 3'000;  // every 33rd file from the first
constexpr int kUntracked = 500;
constexpr int kBranchFiles = 200;  // every 33rd file from the second, on `other`

using quorvanta::bench::git;

fs::path file_path(const fs::path& root, int index) {
  return root / fmt::format("dir{}", index / 100) / fmt::format("file{}.txt", index);
}

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// repo/ with `main` (100,000 files) and `other` (200 of them changed).
bool make_fixture(const fs::path& directory) {
  const auto done = directory / "fixture.done";
  if (fs::exists(done)) return true;
  fs::remove_all(directory);
  const auto repo = directory / "repo";
  fs::create_directories(repo);
  if (!git(repo, {"init", "-q", "-b", "main"})) return false;
  for (int index = 0; index < kFiles; ++index) {
    write(file_path(repo, index), fmt::format("file {}\nsecond line\nthird line\n", index));
  }
  const std::vector<std::string> identity = {"-c", "user.name=Bench", "-c",
                                             "user.email=bench@bench.test"};
  const auto commit = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), identity.begin(), identity.end());
    return git(repo, arguments);
  };
  if (!git(repo, {"add", "-A"}) || !commit({"commit", "-q", "-m", "all files"}) ||
      !git(repo, {"switch", "-q", "-c", "other"})) {
    return false;
  }
  for (int step = 0; step < kBranchFiles; ++step) {
    const int index = 1 + step * 33;
    write(file_path(repo, index), fmt::format("file {}\non the other branch\n", index));
  }
  if (!commit({"commit", "-q", "-a", "-m", "other"}) || !git(repo, {"switch", "-q", "main"})) {
    return false;
  }
  std::ofstream(done) << "done\n";
  return true;
}

// Tracked files the move between `main` and `branch` leaves alone, at most
// `wanted` of them.
std::vector<std::string> files_the_move_leaves(const fs::path& repo, const std::string& branch,
                                               std::size_t wanted) {
  const auto lines = [&](std::vector<std::string> arguments) {
    support::ProcessSpec command;
    command.program = "git";
    command.arg("-C").arg(repo.string());
    for (auto& argument : arguments) command.arg(std::move(argument));
    const auto output = support::run_process(command);
    if (!output || !output->status.success()) return std::vector<std::string>{};
    return support::nul_separated(output->stdout_bytes);
  };
  const auto moved = lines({"diff", "--name-only", "-z", "main", branch, "--"});
  std::vector<std::string> chosen;
  for (auto& path : lines({"ls-files", "-z"})) {
    if (chosen.size() == wanted) break;
    if (std::ranges::find(moved, path) == moved.end()) chosen.push_back(std::move(path));
  }
  return chosen;
}

void change_files(const fs::path& repo, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::ofstream(repo / path, std::ios::binary | std::ios::app) << "a change the move carries\n";
  }
  for (int index = 0; index < kUntracked; ++index) {
    write(repo / "untracked" / fmt::format("new{}.txt", index), "new\n");
  }
}

void change_files(const fs::path& repo) {
  for (int step = 0; step < kModified; ++step) {
    write(file_path(repo, step * 33),
          fmt::format("file {}\nchanged\nthird line\nadded\n", step * 33));
  }
  for (int index = 0; index < kUntracked; ++index) {
    write(repo / "untracked" / fmt::format("new{}.txt", index), "new\n");
  }
}

double elapsed_ms(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

struct Timings {
  double ours_first = 0;
  double git_first = 0;
  std::vector<double> ours;
  std::vector<double> plain;
};

// Moves to `other` and back `runs` times on each side, in turn.
std::optional<Timings> time_moves(const fs::path& repo, int runs, bool expect_stash,
                                  const std::string& other = "other") {
  Timings timings;
  for (int run = 0; run <= runs; ++run) {
    for (const std::string& branch : {other, std::string("main")}) {
      auto started = Clock::now();
      const auto moved = branch_actions::execute_branch_checkout(
          repo, branch, std::nullopt, branch_actions::BranchCheckoutMode::Checkout);
      const auto ours = elapsed_ms(started);
      if (!moved || moved->stashed != expect_stash) {
        fmt::print(stderr, "checkout of {} failed or stashed: {}\n", branch,
                   moved ? "stashed" : moved.error().message());
        return std::nullopt;
      }
      // Back where ours started, then git makes the same move.
      if (!git(repo, {"switch", "-q", branch == other ? "main" : other})) return std::nullopt;
      started = Clock::now();
      if (!git(repo, {"switch", "-q", branch})) return std::nullopt;
      const auto plain = elapsed_ms(started);
      if (run == 0 && branch == other) {
        timings.ours_first = ours;
        timings.git_first = plain;
      } else {
        timings.ours.push_back(ours);
        timings.plain.push_back(plain);
      }
    }
  }
  return timings;
}

void print_row(const std::string& name, const Timings& timings) {
  fmt::print("| {} | {:.1f} / {:.1f} | {:.1f} / {:.1f} | {:.2f} / {:.2f} |\n", name,
             timings.ours_first, median(timings.ours), timings.git_first, median(timings.plain),
             timings.ours_first / timings.git_first, median(timings.ours) / median(timings.plain));
}

}  // namespace

bool reset_to_main(const fs::path& repo) {
  return git(repo, {"reset", "-q", "--hard"}) && git(repo, {"clean", "-qfd"}) &&
         git(repo, {"switch", "-q", "main"});
}

// Moves between `main` and `branch` of a fixture made elsewhere, clean and
// carrying 3,000 changed tracked files the move leaves alone (fewer if the
// project has fewer) and the untracked files.
int time_fixture(const fs::path& repo, const std::string& branch, int runs) {
  if (!reset_to_main(repo)) return 1;
  const auto clean = time_moves(repo, runs, false, branch);
  if (!clean) return 1;
  const auto paths = files_the_move_leaves(repo, branch, kModified);
  change_files(repo, paths);
  const auto carried = time_moves(repo, runs, false, branch);
  if (!reset_to_main(repo) || !carried) return 1;
  fmt::print("| case ({} runs) | ours first / median ms | git switch first / median ms | ratio first / median |\n",
             runs);
  fmt::print("|---|---:|---:|---:|\n");
  print_row(fmt::format("branch checkout main ↔ {}, {}, clean tree", branch, repo.filename().string()), *clean);
  print_row(fmt::format("the same carrying {} modified + {} untracked files", paths.size(), kUntracked),
            *carried);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::string_view(argv[1]) == "--repository") {
    return time_fixture(fs::absolute(argv[2]), argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
  }
  if (argc < 2) {
    std::fputs("usage: checkout_bench <directory> [runs]\n"
               "       checkout_bench --repository <fixture> <branch> [runs]\n", stderr);
    return 2;
  }
  const fs::path directory = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (!make_fixture(directory)) return 1;
  const auto repo = directory / "repo";
  if (!reset_to_main(repo)) return 1;
  const auto clean = time_moves(repo, runs, false);
  if (!clean) return 1;
  change_files(repo);
  const auto carried = time_moves(repo, runs, false);
  if (!carried) return 1;
  fmt::print("| case ({} runs) | ours first / median ms | git switch first / median ms | ratio first / median |\n",
             runs);
  fmt::print("|---|---:|---:|---:|\n");
  print_row(fmt::format("branch checkout, {} files, clean tree", kFiles), *clean);
  print_row(fmt::format("the same carrying {} modified + {} untracked files", kModified, kUntracked),
            *carried);
  return 0;
}
