// The review pane's reads of one commit on the 1,000,000-commit history: the
// details of the large commit, the patch of one of its files, and the blame
// of a long, much-edited file, each beside the git command doing that work.

#include <memory>
#include <string>

#include "bench_case.hpp"
#include "support/process.hpp"

namespace quorvanta::bench {
namespace {

constexpr const char* kLargeCommitSubject = "^large commit touching 2000 files$";
constexpr const char* kLargeCommitFile = "src/area0/file1000.txt";
constexpr const char* kLongFile = "docs/long.txt";
constexpr int kBlameLines = 2001;  // the most one blame request may ask for

// The id of the fixture's large commit, looked up once (it lies at the far end
// of the history) and shared by the cases that read it.
class LargeCommit {
 public:
  const std::string& id(const Fixtures& fixtures) {
    if (id_.empty()) {
      support::ProcessSpec git;
      git.program = "git";
      git.arg("-C").arg(fixtures.history.string());
      for (const char* argument :
           {"log", "-1", "--format=%H", "--grep", kLargeCommitSubject, "main"}) {
        git.arg(argument);
      }
      if (auto output = support::run_process(git); output && output->status.success()) {
        id_ = output->stdout_bytes.substr(0, output->stdout_bytes.find('\n'));
      }
    }
    return id_;
  }

 private:
  std::string id_;
};

}  // namespace

std::vector<BenchCase> details_cases() {
  const auto large_commit = std::make_shared<LargeCommit>();
  std::vector<BenchCase> cases;
  cases.push_back({
      .name = "commit details, large commit",
      .command = "query_commit_details",
      .arguments = [large_commit](const Fixtures& fixtures,
                                  commands::Dispatcher&) -> std::optional<Json> {
        const auto& commit = large_commit->id(fixtures);
        if (commit.empty()) return std::nullopt;
        return Json{{"path", fixtures.history.string()},
                    {"commit", commit},
                    {"parent", nullptr},
                    {"generation", 1}};
      },
      // Metadata, the changed files with renames and copies, and their counts.
      .git_arguments = [large_commit](const Fixtures& fixtures) -> std::vector<std::string> {
        return {"show", "--raw", "--numstat", "-M", "-C", large_commit->id(fixtures)};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.history; },
      .target = "≤ 1.3× git show --raw --numstat -M -C",
  });
  cases.push_back({
      .name = "file patch in the large commit",
      .command = "query_commit_file_patch",
      .arguments = [large_commit](const Fixtures& fixtures,
                                  commands::Dispatcher&) -> std::optional<Json> {
        const auto& commit = large_commit->id(fixtures);
        if (commit.empty()) return std::nullopt;
        return Json{{"path", fixtures.history.string()},
                    {"commit", commit},
                    {"parent", nullptr},
                    {"filePath", kLargeCommitFile},
                    {"oldPath", nullptr},
                    {"whitespace", "show"},
                    {"contextLines", nullptr},
                    {"generation", 1}};
      },
      .git_arguments = [large_commit](const Fixtures& fixtures) -> std::vector<std::string> {
        return {"show", large_commit->id(fixtures), "--", kLargeCommitFile};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.history; },
      .target = "≤ 1.5× git show -- <path>",
  });
  cases.push_back({
      .name = "line blame, 2,001 lines of a 20,000-line file",
      .command = "query_line_blame",
      .arguments = [](const Fixtures& fixtures, commands::Dispatcher&) -> std::optional<Json> {
        return Json{{"path", fixtures.history.string()},
                    {"revision", "main"},
                    {"filePath", kLongFile},
                    {"startLine", 1},
                    {"endLine", kBlameLines},
                    {"generation", 1}};
      },
      .git_arguments = [](const Fixtures&) -> std::vector<std::string> {
        return {"blame", "--porcelain", "-L", "1," + std::to_string(kBlameLines), "main", "--",
                kLongFile};
      },
      .repository = [](const Fixtures& fixtures) { return fixtures.history; },
      .target = "",
  });
  return cases;
}

}  // namespace quorvanta::bench
