// Times the user's own Stage and Commit, and the program's own status read,
// in a repository whose own configuration is past the size the program reads
// on its own (some 4 MiB of settings), beside `git add` + `git commit` and
// `git status` on the same repository. Every Git run parses the whole
// configuration; the program should add no parse of its own per run.
//
//   large_config_bench <empty or reused directory> [runs]

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "commands/app_state.hpp"
#include "commands/registry.hpp"
#include "commands/dispatcher.hpp"
#include "support/process.hpp"
#include "bench_support.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;
using quorvanta::bench::timed_ms;

using namespace quorvanta;
namespace fs = std::filesystem;

// Each setting takes 50 bytes plus the digits of its index, so 55 for entry10000. All 80,000 add
// up to 4,388,890 bytes, about 4.2 MiB.
constexpr int kSettings = 80'000;

using quorvanta::bench::NullEventSink;

using quorvanta::bench::git;

// Deletes whatever is at the given path and builds it anew, so each start of the benchmark begins
// from one commit holding a.txt with "0". The configuration is enlarged last, which spares the
// set-up's own git runs from parsing it.
bool make_fixture(const fs::path& repo) {
  fs::remove_all(repo);
  fs::create_directories(repo);
  if (!git(repo, {"init", "-q", "-b", "main"})) return false;
  // The identity goes into the repository's own configuration, so the commits made here do not
  // depend on a user-wide one.
  if (!git(repo, {"config", "user.name", "Bench"}) || !git(repo, {"config", "user.email", "bench@bench.test"})) {
    return false;
  }
  std::ofstream(repo / "a.txt") << "0\n";
  if (!git(repo, {"add", "a.txt"}) || !git(repo, {"commit", "-q", "-m", "first"})) return false;
  // Append mode keeps what init and the identity settings wrote. The stream closes when the
  // function returns, so the size main prints includes the buffered tail.
  std::ofstream config(repo / ".git" / "config", std::ios::app);
  for (int index = 0; index < kSettings; ++index) {
    // The index makes every subsection name distinct, so each entry is a section of its own rather
    // than a repeat of one.
    config << fmt::format("[mytool \"entry{}\"]\n\tnote = {}\n", index, std::string(24, 'x'));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: large_config_bench <directory> [runs]\n");
    return 2;
  }
  const fs::path directory = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const auto repo = directory / "repo";
  if (!make_fixture(repo)) return 1;
  fmt::print("configuration: {} bytes\n", fs::file_size(repo / ".git" / "config"));

  // Declared before the application that is built on it, and therefore destroyed after it; the
  // dispatcher, declared last, goes first.
  NullEventSink events;
  app::Application handle(events);
  handle.register_state(std::make_unique<commands::AppState>(directory / "repositories.json", std::nullopt));
  commands::Dispatcher dispatcher(handle, commands::build_command_registry());
  const Json path{{"path", repo.string()}};

  std::vector<double> status, stage, commit, git_status, git_add, git_commit;
  for (int run = 0; run < runs; ++run) {
    // Gives the program's stage and commit a real change. Run 0 writes 1 over the committed 0; run
    // 1 writes 2 over the 100 that git committed at the end of run 0.
    std::ofstream(repo / "a.txt") << run + 1 << "\n";
    status.push_back(timed_ms([&] {
      auto arguments = path;
      arguments["generation"] = 1;
      (void)dispatcher.call("query_working_tree_status", arguments);
    }));
    // Both status reads come before the stage, so they look at the same unstaged edit.
    git_status.push_back(timed_ms([&] { git(repo, {"status", "--porcelain"}); }));
    stage.push_back(timed_ms([&] {
      auto arguments = path;
      arguments["paths"] = Json::array({"a.txt"});
      const auto answer = dispatcher.call("stage_working_tree_paths", arguments);
      // A failure is only reported, and its time stays among the samples; the medians describe
      // complete operations only if nothing appears on stderr.
      if (!answer) fmt::print(stderr, "stage: {}\n", answer.error());
    }));
    // Must follow the stage: the request names no paths.
    commit.push_back(timed_ms([&] {
      auto arguments = path;
      arguments.update({{"title", fmt::format("bench {}", run)}, {"description", ""}, {"amend", false},
                        {"sign", false}, {"skipHooks", false}});
      const auto answer = dispatcher.call("commit_working_tree", arguments);
      if (!answer) fmt::print(stderr, "commit: {}\n", answer.error());
    }));
    // The commit above has taken the earlier edit, so git needs fresh content or its commit would
    // find nothing to record. The value run + 100 always differs from the run + 1 written before.
    std::ofstream(repo / "a.txt") << run + 100 << "\n";
    git_add.push_back(timed_ms([&] { git(repo, {"add", "a.txt"}); }));
    // Without -a, git commits just what the add before it put in the index.
    git_commit.push_back(timed_ms([&] { git(repo, {"commit", "-q", "-m", "git"}); }));
  }
  fmt::print("status read (program's own)  {:8.1f} ms   git status --porcelain {:8.1f} ms\n", median(status),
             median(git_status));
  fmt::print("Stage (user's)               {:8.1f} ms   git add                {:8.1f} ms\n", median(stage),
             median(git_add));
  fmt::print("Commit (user's)              {:8.1f} ms   git commit             {:8.1f} ms\n", median(commit),
             median(git_commit));
  return 0;
}
