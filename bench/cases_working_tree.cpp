// The working-tree cases on a tree of 100,000 files: the review pane's status
// read, beside the git runs that produce the same list and counts, and the
// diff of one changed file as a selection shows it, beside `git diff` of it.

#include "bench_case.hpp"

namespace quorvanta::bench {
namespace {

// Modified in the working tree by the fixture (every 33rd file from the first).
constexpr const char* kChangedFile = "dir0/file0.txt";

}  // namespace

std::vector<BenchCase> working_tree_cases() {
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "working-tree status, 100,000 files (git status --porcelain=v2 + git diff --numstat)",
      .command = "query_working_tree_status",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.worktree.string()}, {"generation", 1}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"status", "--porcelain=v2", "-z", "--untracked-files=all"};
      },
      // The fixture has unstaged changes only, so the status read adds the one
      // unstaged numstat run (the staged one is skipped when nothing is staged).
      .more_git_runs = [](const Fixtures&) -> std::vector<std::vector<std::string>> {
        return {{"diff", "--numstat"}};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.worktree; },
      .target = "≤ 1.2× git status --porcelain=v2 + git diff --numstat",
  });
  cases.push_back({
      .name = "working-tree file patch, unstaged, 100,000 files",
      .command = "query_working_tree_file_patch",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.worktree.string()},
                    {"filePath", kChangedFile},
                    {"staged", false},
                    {"whitespace", "show"},
                    {"contextLines", nullptr},
                    {"generation", 1}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"diff", "--", kChangedFile};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.worktree; },
      .target = "≤ 1.5× git diff -- <path>",
  });
  return cases;
}

}  // namespace quorvanta::bench
