// Times plan_stack_push at its discovery limit: the selected branch's
// first-parent history holds 50,000 commits and its root is the last one
// examined, 1,000 local branches point at commits along that history (none
// of them published, so the walk passes each), against the Git runs the plan
// makes (`remote get-url`, `for-each-ref`, `rev-list`, one `merge-base`), in
// turn, and prints the medians.
//
//   stack_push_bench <empty or reused directory> [runs]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "remote_actions/stack_push.hpp"
#include "support/process.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;

using namespace quorvanta;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kCommits = 50'000;
constexpr int kBranches = 1'000;

std::optional<std::string> git(const fs::path& where, const std::vector<std::string>& arguments,
                               const std::string& input = {}) {
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(where.string());
  for (const auto& argument : arguments) command.arg(argument);
  if (!input.empty()) command.stdin_mode = support::StdinMode::Piped;
  // Room to grow at the top of the heap: without it, fast-import returns
  // memory to the system and asks for it again on every commit, which makes
  // the 50,000-commit import take minutes instead of a second.
  command.set_env("MALLOC_TOP_PAD_", "268435456");
  const auto output = support::run_process(command, {.input = input});
  if (!output || !output->status.success()) {
    fmt::print(stderr, "git {} failed: {}\n", arguments.front(),
               output ? output->stderr_bytes : output.error());
    return std::nullopt;
  }
  return output->stdout_bytes;
}

// repo/ with `top` at the tip of a 50,000-commit chain, `base` (published:
// origin/base is its own commit) at the oldest commit, origin/top elsewhere,
// and 1,000 unpublished branches spread along the chain.
bool make_fixture(const fs::path& directory) {
  const auto done = directory / "fixture.done";
  if (fs::exists(done)) return true;
  fs::remove_all(directory);
  fs::create_directories(directory / "repo");
  const auto repo = directory / "repo";
  if (!git(repo, {"init", "-q", "-b", "main"}) ||
      !git(repo, {"remote", "add", "origin", (directory / "origin.git").string()})) {
    return false;
  }
  std::string stream;
  for (int index = 1; index <= kCommits; ++index) {
    stream += fmt::format("commit refs/heads/top\nmark :{}\ncommitter Bench <bench@bench.test> "
                          "1704110400 +0000\ndata 2\nc\n",
                          index);
    if (index > 1) stream += fmt::format("from :{}\n", index - 1);
    stream += "\n";
  }
  if (!git(repo, {"fast-import", "--quiet"}, stream)) return false;
  const auto listing = git(repo, {"rev-list", "--first-parent", "top"});
  if (!listing) return false;
  std::vector<std::string> ids;
  for (std::size_t start = 0; start < listing->size();) {
    const auto end = listing->find('\n', start);
    ids.push_back(listing->substr(start, end - start));
    start = end + 1;
  }
  std::string updates = fmt::format("create refs/heads/base {}\ncreate refs/remotes/origin/base {}\n"
                                    "create refs/remotes/origin/top {}\n",
                                    ids.back(), ids.back(), ids[ids.size() / 2]);
  for (int index = 0; index < kBranches; ++index) {
    const auto at = ids[1 + static_cast<std::size_t>(index) * (ids.size() - 2) / kBranches];
    updates += fmt::format("create refs/heads/branch-{:04} {}\n", index, at);
  }
  if (!git(repo, {"update-ref", "--stdin"}, updates)) return false;
  std::FILE* marker = std::fopen(done.c_str(), "w");
  if (marker != nullptr) std::fclose(marker);
  return true;
}

double elapsed_ms(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: stack_push_bench <directory> [runs]\n", stderr);
    return 2;
  }
  const fs::path directory = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  if (!make_fixture(directory)) return 1;
  const auto repo = directory / "repo";
  const auto top = git(repo, {"rev-parse", "top"});
  const auto base = git(repo, {"rev-parse", "base"});
  if (!top || !base) return 1;
  const auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };

  std::vector<double> ours;
  std::vector<double> plain;
  for (int run = 0; run < runs; ++run) {
    auto started = Clock::now();
    const auto plan = remote_actions::plan_stack_push(repo, "top", "origin");
    ours.push_back(elapsed_ms(started));
    if (!plan || plan->root_branch != "base" || plan->branches.size() != 1) {
      fmt::print(stderr, "plan_stack_push did not find the root: {}\n",
                 plan ? plan->root_branch : plan.error().message());
      return 1;
    }
    started = Clock::now();
    if (!git(repo, {"remote", "get-url", "--push", "--all", "origin"}) ||
        !git(repo, {"for-each-ref", "--format=%(refname)%09%(objectname)", "refs/heads/",
                    "refs/remotes/origin/"}) ||
        !git(repo, {"rev-list", "--first-parent", "--max-count=50001", trimmed(*top), "--"}) ||
        !git(repo, {"merge-base", "--is-ancestor", trimmed(*base), trimmed(*base)})) {
      return 1;
    }
    plain.push_back(elapsed_ms(started));
  }
  fmt::print("| case | ours (median ms) | git (median ms) | ratio |\n");
  fmt::print("|---|---:|---:|---:|\n");
  fmt::print("| plan_stack_push, {} commits, {} local branches, {} runs | {:.1f} | {:.1f} | {:.2f} |\n",
             kCommits, kBranches, runs, median(ours), median(plain), median(ours) / median(plain));
  return 0;
}
