// A repository paused by a stuck read declines only its automatic work; what
// the user looks at is still read. And the configuration's submodule listing
// is held to the no-progress rule like every other run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "git_command/bounded_read.hpp"
#include "git_command/git_command.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "git_command/submodule_listing.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/process_liveness.hpp"
#include "support/scoped_environment.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

// The destructor lifts the pause even when an ASSERT leaves the test early, so no later test meets
// a path that is still paused. The object is declared after the fixture and therefore destroyed
// before it.
struct Resumed {
  fs::path path;
  ~Resumed() { resume_repository(path); }
};

TEST(RepositoryPause, DeclinesAutomaticWorkAndStillReadsWhatTheUserLooksAt) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const Resumed resumed{repo.path()};
  const fs::path waited_on = repo.path() / "held";
  std::ofstream(waited_on) << "";
  pause_repository(repo.path(), "held for a test", waited_on);

  // No ActingFor object is alive here, so the run counts as automatic work and fails with the
  // reason given to pause_repository.
  const auto automatic = run_stdout(repo.path(), {"rev-parse", "HEAD"});
  ASSERT_FALSE(automatic);
  EXPECT_EQ(automatic.error().message(), "held for a test");
  for (const auto origin : {RunOrigin::View, RunOrigin::User}) {
    // It lives for one pass of the loop, so the last run of this test counts as automatic again.
    const ActingFor acting(origin);
    const auto looked = run_stdout(repo.path(), {"rev-parse", "HEAD"});
    EXPECT_TRUE(looked) << looked.error().message();
  }
  // The file it waited on changed: automatic work starts again.
  std::ofstream(waited_on) << "changed";
  EXPECT_EQ(repository_pause(repo.path()), std::nullopt);
  EXPECT_TRUE(run_stdout(repo.path(), {"rev-parse", "HEAD"}));
}

TEST(SubmoduleListing, ASplitIndexWhoseSharedPartIsAFifoIsStoppedNamingItAndLeavesNoChild) {
  testing::ScopedEnvironment window;
  window.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", "300");
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.git({"update-index", "--split-index"});
  fs::path shared;
  for (const auto& entry : fs::directory_iterator(repo.path() / ".git")) {
    if (entry.path().filename().native().starts_with("sharedindex.")) shared = entry.path();
  }
  ASSERT_FALSE(shared.empty()) << "no shared index was written";
  // Counted after all the setup's Git runs, so a difference at the end can only come from the
  // listing.
  const auto before = testing::live_children();
  // Opening a FIFO for reading blocks until some writer opens it, and nobody does here. Git
  // therefore hangs while loading the index, until the window of 300 ms set above runs out.
  const testing::Fifo fifo(shared);

  const auto listed = populated_submodules(repo.path());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message(),
            "Git ls-files made no progress and was stopped: " + shared.string() + " is a FIFO, not a regular file");
  EXPECT_EQ(testing::live_children(), before);
}

}  // namespace
}  // namespace quorvanta::git_command
