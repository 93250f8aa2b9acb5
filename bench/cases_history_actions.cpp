// The history actions: planning a cherry-pick of 500 selected commits (the
// most a selection may hold) in a repository of its own, made on first use:
// one base commit on `main` and a branch of 500 commits, each changing its
// own file. The git side reads what the plan reads for each commit (its
// metadata with changed files and counts, and its reachability), then orders
// the selection with one topological walk.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_case.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {
namespace {

constexpr int kSelection = 500;

bool run_git(const std::filesystem::path& repository, const std::vector<std::string>& arguments,
             const std::string& input = {}, std::string* output = nullptr) {
  support::ProcessSpec git;
  git.program = "git";
  git.arg("-C").arg(repository.string());
  for (const auto& argument : arguments) git.arg(argument);
  if (!input.empty()) git.stdin_mode = support::StdinMode::Piped;
  auto result = support::run_process(git, {.input = input});
  if (!result || !result->status.success()) return false;
  if (output != nullptr) *output = std::move(result->stdout_bytes);
  return true;
}

// The repository and the ids of the selected commits, made once.
class PickSelectionFixture {
 public:
  std::filesystem::path path(const Fixtures& fixtures) const {
    return fixtures.history.parent_path() / "pick-selection";
  }

  const std::vector<std::string>& commits(const Fixtures& fixtures) {
    if (!commits_.empty()) return commits_;
    const auto repository = path(fixtures);
    if (!std::filesystem::exists(repository / "pick-selection.done")) {
      std::filesystem::remove_all(repository);
      std::filesystem::create_directories(repository);
      if (!run_git(repository, {"init", "-q", "-b", "main"}) ||
          !run_git(repository, {"fast-import", "--quiet"}, import_stream()) ||
          !run_git(repository, {"checkout", "-q", "main"})) {
        return commits_;
      }
      std::ofstream(repository / "pick-selection.done").put('\n');
    }
    std::string listing;
    if (!run_git(repository, {"rev-list", "--reverse", "main..picks"}, {}, &listing)) {
      return commits_;
    }
    for (std::size_t start = 0; start < listing.size();) {
      const auto end = listing.find('\n', start);
      commits_.push_back(listing.substr(start, end - start));
      start = end == std::string::npos ? listing.size() : end + 1;
    }
    return commits_;
  }

 private:
  static std::string import_stream() {
    std::string stream;
    auto commit = [&](const std::string& branch, int mark, const std::string& file,
                      const std::string& from) {
      const std::string message = "commit " + std::to_string(mark) + "\n";
      const std::string content = "line of " + file + "\n";
      stream += "commit refs/heads/" + branch + "\nmark :" + std::to_string(mark) +
                "\ncommitter Bench <bench@bench.test> " + std::to_string(1704110400 + mark) +
                " +0000\ndata " + std::to_string(message.size()) + "\n" + message;
      if (!from.empty()) stream += "from " + from + "\n";
      stream += "M 644 inline " + file + "\ndata " + std::to_string(content.size()) + "\n" +
                content + "\n";
    };
    commit("main", 1, "base.txt", "");
    for (int index = 0; index < kSelection; ++index) {
      commit("picks", index + 2, "picks/" + std::to_string(index) + ".txt", index == 0 ? ":1" : "");
    }
    commit("main", kSelection + 2, "main.txt", ":1");
    return stream;
  }

  std::vector<std::string> commits_;
};

}  // namespace

std::vector<BenchCase> history_action_cases() {
  const auto fixture = std::make_shared<PickSelectionFixture>();
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "cherry-pick selection plan, 500 commits",
      .command = "plan_cherry_pick_selection",
      .arguments = [fixture](const Fixtures& fixtures,
                             commands::Dispatcher&) -> std::optional<Json> {
        const auto& commits = fixture->commits(fixtures);
        if (commits.size() != kSelection) return std::nullopt;
        // Newest first, as a selection made from the top of the graph arrives.
        return Json{{"path", fixture->path(fixtures).string()},
                    {"commits", std::vector<std::string>(commits.rbegin(), commits.rend())}};
      },
      .git_arguments = [fixture](const Fixtures& fixtures) -> std::vector<std::string> {
        std::vector<std::string> walk{"rev-list", "--topo-order", "--reverse"};
        for (const auto& commit : fixture->commits(fixtures)) walk.push_back(commit);
        return walk;
      },
      .more_git_runs = [fixture](const Fixtures& fixtures) {
        std::vector<std::vector<std::string>> runs;
        for (const auto& commit : fixture->commits(fixtures)) {
          runs.push_back({"show", "--raw", "--numstat", "--format=%H%x00%P%x00%s", commit});
          runs.push_back({"merge-base", "--is-ancestor", commit, "main"});
        }
        return runs;
      },
      .repository = [fixture](const Fixtures& fixtures) { return fixture->path(fixtures); },
      .target = "none (a figure)",
      // `merge-base --is-ancestor` answers "no" with exit code 1.
      .highest_git_exit_code = 1,
  });
  return cases;
}

}  // namespace quorvanta::bench
