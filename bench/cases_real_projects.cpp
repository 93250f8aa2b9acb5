// The review pane's reads, the working-tree patch and the merge plan on the
// two histories shaped like real projects (the real-shaped project and the
// merge-heavy project with a root .gitattributes), each beside the git
// command doing that work. What they read is looked up in the fixture once:
// the newest merge on main with changes, the first file its first-parent diff
// changes, and a branch main has not merged.

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_case.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {
namespace {

using RepositoryOf = std::function<std::filesystem::path(const Fixtures&)>;

// Git's standard output, or nothing when it fails.
std::string lines_of_git(const std::filesystem::path& repository,
                         const std::vector<std::string>& arguments) {
  support::ProcessSpec git;
  git.program = "git";
  git.arg("-C").arg(repository.string());
  for (const auto& argument : arguments) git.arg(argument);
  auto output = support::run_process(git);
  if (!output || !output->status.success()) return {};
  return std::move(output->stdout_bytes);
}

// What the cases of one fixture read, looked up on first use.
class Targets {
 public:
  explicit Targets(RepositoryOf repository) : repository_(std::move(repository)) {}

  std::filesystem::path repository(const Fixtures& fixtures) const { return repository_(fixtures); }

  // The newest merge on main whose first-parent diff changes a file (else the
  // newest commit that does), and the first file it changes.
  const std::string& merge(const Fixtures& fixtures) {
    if (merge_.empty() && std::filesystem::exists(repository(fixtures))) find_merge(fixtures);
    return merge_;
  }

  const std::string& merge_file(const Fixtures& fixtures) {
    merge(fixtures);
    return merge_file_;
  }

  const std::string& topic(const Fixtures& fixtures) {
    if (topic_.empty() && std::filesystem::exists(repository(fixtures))) {
      topic_ = lines_of_git(repository(fixtures), {"for-each-ref", "--count=1", "--no-merged=main",
                                                   "--format=%(refname:short)", "refs/heads/"});
      topic_ = topic_.substr(0, topic_.find('\n'));
    }
    return topic_;
  }

  // Gives the merge's file one changed line in the working tree (the same
  // line every time, so repeated runs measure the same patch). The fixture's
  // tree stays changed afterwards; no other case reads its status.
  bool change_working_file(const Fixtures& fixtures) {
    const auto& file = merge_file(fixtures);
    if (file.empty()) return false;
    std::ofstream out(repository(fixtures) / file, std::ios::app);
    if (!changed_) out << "a line the working-tree patch shows\n";
    changed_ = true;
    return static_cast<bool>(out);
  }

 private:
  void find_merge(const Fixtures& fixtures) {
    const auto where = repository(fixtures);
    // The merge-heavy project's merges change nothing against their first
    // parent: there, the newest commit that changes a file stands in.
    std::string merges = lines_of_git(where, {"rev-list", "--merges", "--max-count=50", "main"});
    merges += lines_of_git(where, {"rev-list", "--no-merges", "--max-count=50", "main"});
    for (std::string_view rest = merges; !rest.empty();) {
      const auto end = rest.find('\n');
      const std::string merge(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      const auto changed = lines_of_git(where, {"diff", "--name-only", merge + "^1", merge});
      if (changed.empty()) continue;
      merge_ = merge;
      merge_file_ = changed.substr(0, changed.find('\n'));
      return;
    }
  }

  RepositoryOf repository_;
  std::string merge_;
  std::string merge_file_;
  std::string topic_;
  bool changed_ = false;
};

void add_cases_of(std::vector<BenchCase>& cases, const std::string& fixture_name,
                  const std::shared_ptr<Targets>& targets) {
  const RepositoryOf repository = [targets](const Fixtures& fixtures) {
    return targets->repository(fixtures);
  };
  cases.push_back({
      .name = "commit details, newest merge with changes, " + fixture_name,
      .command = "query_commit_details",
      .arguments = [targets](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        const auto& merge = targets->merge(fixtures);
        if (merge.empty()) return std::nullopt;
        return Json{{"path", targets->repository(fixtures).string()},
                    {"commit", merge},
                    {"parent", nullptr},
                    {"generation", 1}};
      },
      .git_arguments = [targets](const Fixtures& fixtures) -> std::vector<std::string> {
        return {"show", "--no-notes", "--diff-merges=first-parent", "-r", "-M", "-C",
                "--raw", "--numstat", targets->merge(fixtures)};
      },
      .repository = repository,
      .target = "≤ 1.5× first call, ≤ 1.0× repeat",
  });
  cases.push_back({
      .name = "file patch in the newest merge with changes, " + fixture_name,
      .command = "query_commit_file_patch",
      .arguments = [targets](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        const auto& merge = targets->merge(fixtures);
        const auto& file = targets->merge_file(fixtures);
        if (merge.empty() || file.empty()) return std::nullopt;
        return Json{{"path", targets->repository(fixtures).string()},
                    {"commit", merge},
                    {"parent", nullptr},
                    {"filePath", file},
                    {"oldPath", nullptr},
                    {"whitespace", "show"},
                    {"contextLines", nullptr},
                    {"generation", 1}};
      },
      .git_arguments = [targets](const Fixtures& fixtures) -> std::vector<std::string> {
        return {"show", "--diff-merges=first-parent", targets->merge(fixtures), "--",
                targets->merge_file(fixtures)};
      },
      .repository = repository,
      .target = "≤ 1.5× first call, ≤ 1.0× repeat",
  });
  cases.push_back({
      .name = "working-tree file patch, unstaged, " + fixture_name,
      .command = "query_working_tree_file_patch",
      .arguments = [targets](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        if (!targets->change_working_file(fixtures)) return std::nullopt;
        return Json{{"path", targets->repository(fixtures).string()},
                    {"filePath", targets->merge_file(fixtures)},
                    {"staged", false},
                    {"whitespace", "show"},
                    {"contextLines", nullptr},
                    {"generation", 1}};
      },
      .git_arguments = [targets](const Fixtures& fixtures) -> std::vector<std::string> {
        return {"diff", "--", targets->merge_file(fixtures)};
      },
      .repository = repository,
      .target = "≤ 1.5× first call, ≤ 1.0× repeat",
  });
  cases.push_back({
      .name = "merge plan of an open topic, " + fixture_name,
      .command = "plan_merge",
      .arguments = [targets](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        const auto& topic = targets->topic(fixtures);
        if (topic.empty()) return std::nullopt;
        return Json{{"path", targets->repository(fixtures).string()}, {"target", topic}};
      },
      // The runs the plan makes, as in the merge plan's own case.
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"rev-parse", "--verify", "HEAD"};
      },
      .more_git_runs = [targets](const Fixtures& fixtures) -> std::vector<std::vector<std::string>> {
        const std::string topic = targets->topic(fixtures);
        return {
            {"rev-parse", "--verify", topic + "^{commit}"},
            {"merge-base", "HEAD", topic},
            {"show", "--no-patch", "--format=%s", topic},
            {"status", "--porcelain", "-z", "--untracked-files=all"},
            {"merge-tree", "--write-tree", "HEAD", topic},
            {"diff", "--no-ext-diff", "-r", "-M", "-C", "--raw", "--numstat", "-z", "HEAD..." + topic},
            {"log", "--reverse", "--format=%H%x1f%s", "HEAD.." + topic},
        };
      },
      .repository = repository,
      .target = "≤ 1.2× the git runs",
      // merge-tree exits with 1 when the merge has conflicts.
      .highest_git_exit_code = 1,
  });
}

}  // namespace

std::vector<BenchCase> real_project_cases() {
  std::vector<BenchCase> cases;
  add_cases_of(cases, "real-shaped project",
               std::make_shared<Targets>([](const Fixtures& fixtures) { return fixtures.real_shaped; }));
  add_cases_of(cases, "merge-heavy project, root .gitattributes",
               std::make_shared<Targets>(
                   [](const Fixtures& fixtures) { return fixtures.merge_heavy_attributes; }));
  return cases;
}

}  // namespace quorvanta::bench
