// The benchmark cases. A case whose command is not built yet is reported as
// skipped, so a case can be written before its command lands.

#include "bench_case.hpp"

namespace quorvanta::bench {

std::vector<BenchCase> all_cases() {
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "reference listing, 10,000 tags",
      .command = "query_repository_references",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.references.string()}, {"query", ""}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(subject)"};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.references; },
      .target = "",
  });
  return cases;
}

}  // namespace quorvanta::bench
