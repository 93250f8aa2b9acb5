// The merge plan: `plan_merge` of a branch with 10,000 incoming commits that
// change 2,000 files into a `main` that diverged from it, beside the git runs
// the plan makes for it (opening the repository aside).

#include "bench_case.hpp"

namespace quorvanta::bench {

std::vector<BenchCase> merge_cases() {
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "merge plan, 10,000 incoming commits changing 2,000 files",
      .command = "plan_merge",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.merge.string()}, {"target", "incoming"}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"rev-parse", "--verify", "HEAD"};
      },
      .more_git_runs = [](const Fixtures&) -> std::vector<std::vector<std::string>> {
        return {
            {"rev-parse", "--verify", "incoming^{commit}"},
            {"merge-base", "HEAD", "incoming"},
            {"show", "--no-patch", "--format=%s", "incoming"},
            {"status", "--porcelain", "-z", "--untracked-files=all"},
            {"merge-tree", "--write-tree", "HEAD", "incoming"},
            {"diff", "--no-ext-diff", "-r", "-M", "-C", "--raw", "--numstat", "-z", "main~1",
             "incoming"},
            {"log", "--reverse", "--format=%H%x1f%s", "HEAD..incoming"},
        };
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.merge; },
      .target = "≤ 1.2× the git runs",
  });
  return cases;
}

}  // namespace quorvanta::bench
