// The version-tag shorthand with no fitting tag: every message of a
// 100,000-commit history is read to find the bump, beside the one git log
// that reads those messages.

#include "bench_case.hpp"

namespace quorvanta::bench {

std::vector<BenchCase> tag_cases() {
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "tag shorthand with no fitting tag, 100,000 commits",
      .command = "resolve_tag_shorthand",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.tags.string()}, {"input", "release-~next"}, {"target", "main"}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"log", "--format=%B%x1e", "main"};
      },
      .more_git_runs = {},
      .repository = [](const Fixtures& fixtures) { return fixtures.tags; },
      .target = "",
  });
  return cases;
}

}  // namespace quorvanta::bench
