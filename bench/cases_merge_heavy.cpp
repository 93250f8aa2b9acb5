// History pages of the merge-heavy fixture, warm (the timed calls follow an
// untimed one), beside the Git runs a person would make by hand for the same
// page: the date-ordered log over the page's roots, then the line counts of
// the page's commits.

#include <memory>
#include <string>
#include <vector>

#include "bench_case.hpp"

namespace quorvanta::bench {
namespace {

constexpr const char* kLogFormat = "--format=%H%x00%P%x00%an%x00%ae%x00%at%x00%s%x00%B%x00";

// The roots and commits of the first page, read once from our own answer
// (the roots travel in its cursor) and shared by the case's Git side.
struct FirstPage {
  std::vector<std::string> roots;
  std::vector<std::string> commits;
};

Json page_arguments(const Fixtures& fixtures) {
  return Json{{"path", fixtures.merge_heavy.string()}, {"query", ""},     {"cursor", nullptr},
              {"limit", 200},                          {"generation", 1}, {"pinnedBranches", Json::array()}};
}

}  // namespace

std::vector<BenchCase> merge_heavy_cases() {
  const auto first_page = std::make_shared<FirstPage>();
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "warm history page of 200, merge-heavy project",
      .command = "query_commit_history",
      .arguments = [first_page](const Fixtures& fixtures,
                                commands::Dispatcher& dispatcher) -> std::optional<Json> {
        const auto page = dispatcher.call("query_commit_history", page_arguments(fixtures));
        if (!page || !(*page)["nextCursor"].is_string()) return std::nullopt;
        const auto cursor = Json::parse((*page)["nextCursor"].get<std::string>());
        first_page->roots.clear();
        for (const auto& root : cursor["roots"]) first_page->roots.push_back(root["fullName"].get<std::string>());
        first_page->commits.clear();
        for (const auto& commit : (*page)["commits"]) first_page->commits.push_back(commit["id"].get<std::string>());
        return page_arguments(fixtures);
      },
      .git_arguments = [first_page](const Fixtures&) {
        std::vector<std::string> arguments = {"log", "--date-order", kLogFormat, "--max-count=200"};
        arguments.insert(arguments.end(), first_page->roots.begin(), first_page->roots.end());
        arguments.emplace_back("--");
        return arguments;
      },
      .more_git_runs = [first_page](const Fixtures&) {
        std::vector<std::string> show = {"show", "--no-walk", "--first-parent", "--numstat",
                                         "--format=%H", "--no-renames"};
        show.insert(show.end(), first_page->commits.begin(), first_page->commits.end());
        return std::vector<std::vector<std::string>>{show};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.merge_heavy; },
      .target = "≤ 0.5× git log --date-order -n 200 + git show --numstat of the page",
  });
  return cases;
}

}  // namespace quorvanta::bench
