// History pages of the merge-heavy fixture, warm (the timed calls follow an
// untimed one), beside the Git runs a person would make by hand for the same
// page: the date-ordered log over the page's roots, then the line counts of
// the page's commits.

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench_case.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {
namespace {

constexpr const char* kLogFormat = "--format=%H%x00%P%x00%an%x00%ae%x00%at%x00%s%x00%B%x00";

// The roots and commits of the first page, read once from our own answer
// (the roots travel in its cursor) and shared by the case's Git side.
struct FirstPage {
  std::vector<std::string> roots;
  std::vector<std::string> commits;
};

using RepositoryOf = std::filesystem::path (*)(const Fixtures&);

Json page_arguments(const std::filesystem::path& repository) {
  return Json{{"path", repository.string()}, {"query", ""},     {"cursor", nullptr},
              {"limit", 200},                {"generation", 1}, {"pinnedBranches", Json::array()}};
}

BenchCase warm_page(std::string name, RepositoryOf repository_of, bool command_line_reads = false,
                    bool second_opening = false) {
  const auto first_page = std::make_shared<FirstPage>();
  return {
      .name = std::move(name),
      .command = "query_commit_history",
      .arguments = [first_page, repository_of](const Fixtures& fixtures,
                                               commands::Dispatcher& dispatcher) -> std::optional<Json> {
        const auto arguments = page_arguments(repository_of(fixtures));
        const auto page = dispatcher.call("query_commit_history", arguments);
        if (!page || !(*page)["nextCursor"].is_string()) return std::nullopt;
        const auto cursor = Json::parse((*page)["nextCursor"].get<std::string>());
        first_page->roots.clear();
        for (const auto& root : cursor["roots"]) first_page->roots.push_back(root["fullName"].get<std::string>());
        first_page->commits.clear();
        for (const auto& commit : (*page)["commits"]) first_page->commits.push_back(commit["id"].get<std::string>());
        return arguments;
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
      .repository = repository_of,
      .target = "≤ 0.5× git log --date-order -n 200 + git show --numstat of the page",
      .command_line_reads = command_line_reads,
      .second_opening = second_opening,
  };
}

// The roots of the first page, from its cursor.
std::vector<std::string> first_page_roots(commands::Dispatcher& dispatcher,
                                          const std::filesystem::path& repository) {
  std::vector<std::string> roots;
  const auto page = dispatcher.call("query_commit_history", page_arguments(repository));
  if (!page || !(*page)["nextCursor"].is_string()) return roots;
  const auto cursor = Json::parse((*page)["nextCursor"].get<std::string>());
  for (const auto& root : cursor["roots"]) roots.push_back(root["fullName"].get<std::string>());
  return roots;
}

// A fixture made without a commit-graph keeps none: the runs' background
// upkeep would otherwise write one after the first call.
void keep_commit_graph_off_without_one(const std::filesystem::path& repository) {
  std::error_code ignored;
  if (std::filesystem::exists(repository / ".git/objects/info/commit-graph", ignored) ||
      std::filesystem::exists(repository / ".git/objects/info/commit-graphs", ignored)) {
    return;
  }
  support::ProcessSpec git;
  git.program = "git";
  git.arg("-C").arg(repository.string()).arg("config").arg("core.commitGraph").arg("false");
  (void)support::run_process(git);
}

// A jump to a commit deep in the history: its first call finds the row with
// one walk of the roots; a repeat reads the kept order.
BenchCase anchored_jump(std::string name, RepositoryOf repository_of, std::string revision) {
  const auto roots = std::make_shared<std::vector<std::string>>();
  return {
      .name = std::move(name),
      .command = "query_anchored_commit_history",
      .arguments = [roots, repository_of, revision](const Fixtures& fixtures,
                                                    commands::Dispatcher& dispatcher) -> std::optional<Json> {
        if (!std::filesystem::exists(repository_of(fixtures))) return std::nullopt;
        keep_commit_graph_off_without_one(repository_of(fixtures));
        *roots = first_page_roots(dispatcher, repository_of(fixtures));
        if (roots->empty()) return std::nullopt;
        return Json{{"path", repository_of(fixtures).string()}, {"query", ""}, {"target", revision},
                    {"limit", 200}, {"generation", 1}, {"pinnedBranches", Json::array()}};
      },
      .git_arguments = [roots](const Fixtures&) {
        std::vector<std::string> arguments = {"rev-list", "--date-order"};
        arguments.insert(arguments.end(), roots->begin(), roots->end());
        arguments.emplace_back("--");
        return arguments;
      },
      .repository = repository_of,
      .target = "≤ 1.0× git rev-list --date-order over the same roots",
  };
}

}  // namespace

std::vector<BenchCase> merge_heavy_cases() {
  std::vector<BenchCase> cases;
  cases.push_back(warm_page("warm history page of 200, merge-heavy project",
                            [](const Fixtures& fixtures) { return fixtures.merge_heavy; }));
  cases.push_back(warm_page("warm history page of 200, merge-heavy project, command-line reads",
                            [](const Fixtures& fixtures) { return fixtures.merge_heavy; }, true));
  // Costs what the page above costs: no page reads references it cannot show.
  cases.push_back(warm_page("warm history page of 200, merge-heavy project, 6,736 pull-request refs",
                            [](const Fixtures& fixtures) { return fixtures.merge_heavy_pulls; }));
  // Real projects track a root .gitattributes: the library counter steps
  // aside and the counts come from Git, then from the kept counts.
  const RepositoryOf attributes = [](const Fixtures& fixtures) { return fixtures.merge_heavy_attributes; };
  cases.push_back(warm_page("warm history page of 200, merge-heavy project, root .gitattributes", attributes));
  cases.push_back(anchored_jump("jump to main~20000, merge-heavy project",
                                [](const Fixtures& fixtures) { return fixtures.merge_heavy; }, "main~20000"));
  cases.push_back(anchored_jump("jump to main~20000, merge-heavy project, root .gitattributes", attributes,
                                "main~20000"));
  const RepositoryOf real_shaped = [](const Fixtures& fixtures) { return fixtures.real_shaped; };
  cases.push_back(warm_page("warm history page of 200, real-shaped project", real_shaped));
  // The first call of this row finds the counts an earlier process kept.
  auto second_opening = warm_page("history page of 200, real-shaped project, second opening", real_shaped, false, true);
  second_opening.target = "first call ≤ 0.5× git log --date-order -n 200 + git show --numstat of the page";
  cases.push_back(std::move(second_opening));
  cases.push_back(anchored_jump("jump to main~12000, real-shaped project", real_shaped, "main~12000"));
  // Cold jumps as the window makes them: to a tag from the sidebar, to a
  // search hit or a typed id (a full id), each the first call of a new
  // process, with and without a commit-graph.
  const RepositoryOf no_graph = [](const Fixtures& fixtures) { return fixtures.real_shaped_no_graph; };
  for (const auto& [shape, repository] : {std::pair{"real-shaped project", real_shaped},
                                          std::pair{"real-shaped project, no commit-graph", no_graph}}) {
    cases.push_back(anchored_jump(fmt::format("jump to tag v6.2.1 (row ~30,000), {}", shape), repository,
                                  "v6.2.1"));
    cases.push_back(anchored_jump(fmt::format("jump to tag v2.4.6 (row ~60,000), {}", shape), repository,
                                  "v2.4.6"));
    cases.push_back(anchored_jump(fmt::format("jump to a full id (row ~45,000), {}", shape), repository,
                                  "627f2836d0df73a33069ea7dcf9201f4dd311453"));
  }
  cases.push_back({
      .name = "reference listing, real-shaped project",
      .command = "query_repository_references",
      .arguments = [real_shaped](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        if (!std::filesystem::exists(real_shaped(fixtures))) return std::nullopt;
        return Json{{"path", real_shaped(fixtures).string()}, {"query", ""}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(upstream:short)%00%(subject)"};
      },
      .repository = real_shaped,
      .target = "≤ 1.5× git for-each-ref first call, ≤ 1.0× repeat",
  });
  cases.push_back({
      .name = "reference listing, merge-heavy project, gone upstream and tag of a tag",
      .command = "query_repository_references",
      .arguments = [attributes](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", attributes(fixtures).string()}, {"query", ""}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"for-each-ref", "--format=%(refname)%00%(objectname)%00%(upstream:short)%00%(subject)"};
      },
      .repository = attributes,
      .target = "≤ 1.5× git for-each-ref first call, ≤ 1.0× repeat",
  });
  return cases;
}

}  // namespace quorvanta::bench
