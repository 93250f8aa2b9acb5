// A FIFO at each further place a repository that arrived as files can hold
// one where Git reads: every read the window makes of that repository
// answers within the no-progress rule, a read that waited on the FIFO names
// it, and no child is left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "git_command/paused_repositories.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/process_liveness.hpp"
#include "support/scoped_environment.hpp"
#include "repository/repository_app.hpp"

namespace quorvanta::working_tree {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

// Sets the repository up and answers where the FIFO goes.
using PlaceSetUp = std::function<fs::path(GitFixture&)>;

// The name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores but no spaces or dashes.
struct FifoPlace {
  const char* name;
  PlaceSetUp set_up;
};

// An empty second argument selects .gitmodules in the repository itself; any other is taken below
// .git/modules/sub, where Git keeps the submodule's own data.
fs::path with_submodule(GitFixture& repo, const fs::path& fifo_below_module) {
  GitFixture module;
  module.commit("module", {{"m.txt", "m\n"}});
  // Git refuses local paths as submodule sources by default, so the clone has to be allowed for
  // this one command.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", module.path().string(), "sub"});
  repo.git({"commit", "-q", "-m", "add sub"});
  testing::write_file(repo.path() / "sub/m.txt", "changed\n");
  // The module's folder outlives its fixture: the clone keeps its own objects.
  return fifo_below_module.empty() ? repo.path() / ".gitmodules"
                                   : repo.path() / ".git/modules/sub" / fifo_below_module;
}

// Git keeps its records of an added worktree in .git/worktrees, under the last part of the path,
// here "other". Locking it creates the "locked" file, which one of the places needs.
fs::path with_worktree(GitFixture& repo, const std::string& file) {
  repo.git({"worktree", "add", "-q", "-b", "other", (repo.root().path() / "other").string()});
  repo.git({"worktree", "lock", (repo.root().path() / "other").string()});
  return repo.path() / ".git/worktrees/other" / file;
}

const FifoPlace kPlaces[] = {
    {"GitmodulesWithASubmodule", [](GitFixture& repo) { return with_submodule(repo, {}); }},
    {"ASubmodulesInfoExclude", [](GitFixture& repo) { return with_submodule(repo, "info/exclude"); }},
    {"SparseCheckout",
     [](GitFixture& repo) {
       repo.git({"sparse-checkout", "set", "--no-cone", "/a.txt"});
       return repo.path() / ".git/info/sparse-checkout";
     }},
    {"RebaseHeadName",
     [](GitFixture& repo) {
       // Both branches change the same line of a.txt, so the rebase below is bound to conflict.
       repo.git({"checkout", "-q", "-b", "topic"});
       repo.commit("topic", {{"a.txt", "topic\n"}});
       repo.git({"checkout", "-q", "main"});
       repo.commit("main", {{"a.txt", "main\n"}});
       repo.git({"checkout", "-q", "topic"});
       // Stops at the conflict, leaving its state behind.
       try {
         repo.git({"rebase", "main"});
       } catch (const std::exception&) {
       }
       return repo.path() / ".git/rebase-merge/head-name";
     }},
    {"AnotherWorktreesHead", [](GitFixture& repo) { return with_worktree(repo, "HEAD"); }},
    {"AnotherWorktreesGitdir", [](GitFixture& repo) { return with_worktree(repo, "gitdir"); }},
    {"AnotherWorktreesLocked", [](GitFixture& repo) { return with_worktree(repo, "locked"); }},
    {"ASplitCommitGraphLayer",
     [](GitFixture& repo) {
       // Writes the commit graph as a chain of layers. The no-merge run after the second commit
       // adds another layer where Git might otherwise fold both into one.
       repo.git({"commit-graph", "write", "--reachable", "--split"});
       repo.commit("second", {{"b.txt", "b\n"}});
       repo.git({"commit-graph", "write", "--reachable", "--split=no-merge"});
       fs::path layer;
       for (const auto& entry : fs::directory_iterator(repo.path() / ".git/objects/info/commit-graphs")) {
         // Layer files are named after a hash, so they are found by their ending; the chain's own
         // list file does not have it. If no layer was written the path stays empty, and the test
         // stops at its check for that.
         if (entry.path().extension() == ".graph") layer = entry.path();
       }
       return layer;
     }},
};

class FifoPlaces : public ::testing::TestWithParam<FifoPlace> {};

TEST_P(FifoPlaces, EveryReadAnswersAndTheOneThatWaitedNamesIt) {
  testing::ScopedEnvironment environment;
  environment.unset_git_variables();
  // Shortens the no-progress limit to 300 ms, so a read that hangs on the FIFO gives up well
  // within the 20 seconds allowed below.
  environment.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "300");
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  // Runs before the FIFO exists, as the Git commands of the setup might otherwise wait on it
  // themselves.
  const fs::path place = GetParam().set_up(repo);
  ASSERT_FALSE(place.empty());
  // Shows that Git itself put a file at this place, so the FIFO replaces one that Git uses and not
  // a path nobody reads.
  ASSERT_TRUE(fs::is_regular_file(place)) << place << " was not written by Git";
  // Counted before the reads, as the baseline for the check for leftover children at the end.
  const auto children_before = testing::live_children();
  const testing::Fifo fifo(place);
  // A destructor runs on each way out of the test, including an exception, so the repository is
  // resumed in those cases as well.
  struct Resumed {
    fs::path path;
    ~Resumed() { git_command::resume_repository(path); }
  } resumed{repo.path()};

  const std::string path = repo.path().string();
  const std::vector<std::pair<const char*, Json>> reads = {
      {"query_working_tree_status", {{"path", path}, {"generation", 1}}},
      {"query_commit_history",
       {{"path", path}, {"query", ""}, {"cursor", nullptr}, {"limit", 50}, {"generation", 1},
        {"pinnedBranches", Json::array()}}},
      {"query_commit_details", {{"path", path}, {"commit", "HEAD"}, {"parent", nullptr}, {"generation", 1}}},
      {"list_worktrees", {{"path", path}}},
  };
  testing::RepositoryApp app;
  const auto outcome = testing::without_waiting(
      {&fifo},
      [&] {
        std::vector<std::pair<std::string, commands::Answer>> answers;
        for (const auto& [command, arguments] : reads) answers.emplace_back(command, app.call(command, arguments));
        return answers;
      },
      std::chrono::seconds(20));
  // Set when the FIFO had to be opened from outside to free a waiting read, which means that the
  // no-progress limit did not end it.
  EXPECT_FALSE(outcome.released) << "a read waited on " << place << " until the FIFO was opened for it";

  const std::string named = place.string() + " is a FIFO, not a regular file";
  int naming = 0;
  for (const auto& [command, answer] : outcome.value) {
    // A read that does not touch this place may succeed. One that fails has to blame the FIFO, not
    // something else.
    if (answer) continue;
    EXPECT_NE(answer.error().find(named), std::string::npos) << command << ": " << answer.error();
    ++naming;
  }
  // If each read succeeded, none met the FIFO and the checks above proved nothing for this place.
  EXPECT_GT(naming, 0) << "no read waited on " << place;
  // A stopped group is reaped before its read answers.
  EXPECT_LE(testing::live_children(), children_before) << "a child outlived the reads";
}

INSTANTIATE_TEST_SUITE_P(Places, FifoPlaces, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvanta::working_tree
