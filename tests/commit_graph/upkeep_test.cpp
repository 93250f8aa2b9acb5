/*
 * Runs the upkeep of commit graphs against real repositories. A call to consider answers with a
 * decision and, when that is Started, leaves a write going on in the background, so the tests call
 * wait_idle before they look at the files on disk. They cover when a write starts, when it must
 * not, what it leaves behind and what happens to one that hangs. One test goes through the history
 * command instead and so uses the shared instance.
 */
#include "commit_graph/upkeep.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "commit_graph/graph_coverage.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "history/branchy_history.hpp"
#include "support/test_app.hpp"
#include "git_command/paused_repositories.hpp"
#include "support/git_script.hpp"
#include "support/stalled_graph_write.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_liveness.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::commit_graph {
namespace {

using testing::GitFixture;

// Two commits and no graph file yet; tip is the id of the second, so a graph that covers it has to
// reach the newest commit.
struct GraphRepository {
  GitFixture repo;
  std::string tip;

  GraphRepository() {
    repo.commit("first", {{"a.txt", "1\n"}});
    tip = repo.commit("second", {{"a.txt", "2\n"}});
  }
  [[nodiscard]] Repository repository() const { return {repo.path(), repo.path() / ".git"}; }
  [[nodiscard]] std::filesystem::path objects() const { return repo.path() / ".git" / "objects"; }
  // Looks at the disk on each call, so it shows what a finished write left.
  [[nodiscard]] bool has_graph() const { return !graph_files(objects()).files.empty(); }
};

TEST(CommitGraphUpkeep, WritesAMissingGraphOnceAndReportsItWrittenAsAnAutomaticRun) {
  GraphRepository graph;
  const testing::ScopedOperationLog operation_log_scope;
  // The log goes to a file of this test's own, so the entries counted at the end come from this
  // run.
  ASSERT_TRUE(git_operation_log::configure(graph.repo.root().path() / "git-operation-log.json"));
  // Atomic because the callback is handed over on other threads and does not run on this one.
  std::atomic<int> written{0};
  Upkeep upkeep;
  EXPECT_FALSE(covers(graph_files(graph.objects()), {graph.tip}));

  // Many pages asking at once start one write.
  std::vector<std::future<Decision>> asks;
  for (int ask = 0; ask < 8; ++ask) {
    // The async policy matters: a deferred call would run only inside get, one after another, and
    // the asks would never overlap.
    asks.push_back(std::async(std::launch::async, [&] {
      return upkeep.consider(graph.repository(), {graph.tip},
                             [&](const std::filesystem::path& path) {
                               EXPECT_EQ(path, graph.repo.path());
                               ++written;
                             });
    }));
  }
  int started = 0;
  for (auto& ask : asks) {
    const auto decision = ask.get();
    // One ask starts the write. The others find it running or, if they come late enough, already
    // finished, so all three answers are right, but Started may be given just once.
    EXPECT_TRUE(decision == Decision::Started || decision == Decision::Running ||
                decision == Decision::Covered)
        << decision_text(decision);
    started += decision == Decision::Started ? 1 : 0;
  }
  EXPECT_EQ(started, 1);
  upkeep.wait_idle();
  EXPECT_EQ(written.load(), 1);
  EXPECT_TRUE(covers(graph_files(graph.objects()), {graph.tip}));
  // The same question now finds the tip in the graph and starts nothing, so the log below holds a
  // single entry.
  EXPECT_EQ(upkeep.consider(graph.repository(), {graph.tip}, nullptr), Decision::Covered);

  const auto entries = git_operation_log::query(graph.repo.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].command, "git commit-graph write --reachable");
  EXPECT_TRUE(entries[0].automatic);
  EXPECT_TRUE(entries[0].succeeded);
}

TEST(CommitGraphUpkeep, ANewTipOutsideASplitGraphAddsALayer) {
  GraphRepository graph;
  // This graph is written before the third commit exists, so it covers the old tip and not the
  // newer one. That is why the two calls below get different answers.
  graph.repo.git({"commit-graph", "write", "--reachable", "--split"});
  const auto newer = graph.repo.commit("third", {{"a.txt", "3\n"}});
  Upkeep upkeep;
  EXPECT_EQ(upkeep.consider(graph.repository(), {graph.tip}, nullptr), Decision::Covered);
  EXPECT_EQ(upkeep.consider(graph.repository(), {newer}, nullptr), Decision::Started);
  upkeep.wait_idle();
  const auto files = graph_files(graph.objects());
  // The write has to keep the layered form and still cover both tips, the one from the old layer
  // and the new one.
  EXPECT_TRUE(files.split);
  EXPECT_TRUE(covers(files, {graph.tip, newer}));
}

TEST(CommitGraphUpkeep, LeavesARepositoryAloneWhenGitMustNotOrCannotWrite) {
  struct Case {
    const char* name;
    std::function<void(GraphRepository&)> prepare;
    Decision expected;
  };
  // Each case prepares one obstacle and names the decision it must lead to. Every one is set up
  // before the first call to consider, and none may leave a graph file behind.
  const std::vector<Case> cases = {
      {"core.commitGraph is false",
       [](GraphRepository& graph) { graph.repo.git({"config", "core.commitGraph", "false"}); },
       Decision::Disabled},
      {"gc.writeCommitGraph is false in the user's configuration",
       [](GraphRepository& graph) {
         graph.repo.git({"config", "--global", "gc.writeCommitGraph", "false"});
       },
       Decision::Disabled},
      {"gc.writeCommitGraph is false after a true",
       [](GraphRepository& graph) {
         // The repository's own value wins over the user's, and "no" is one of Git's spellings of
         // false, so the true set first has no effect.
         graph.repo.git({"config", "--global", "gc.writeCommitGraph", "true"});
         graph.repo.git({"config", "gc.writeCommitGraph", "no"});
       },
       Decision::Disabled},
      {"the object directory is read-only",
       [](GraphRepository& graph) {
         // Taking all three write bits from the info folder stops new files from being made there,
         // while it can still be read.
         std::filesystem::permissions(graph.objects() / "info", std::filesystem::perms::owner_write |
                                                                    std::filesystem::perms::group_write |
                                                                    std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::remove);
       },
       Decision::NotWritable},
      {"Git holds the graph's lock",
       [](GraphRepository& graph) { std::ofstream(graph.objects() / "info" / "commit-graph.lock"); },
       Decision::Locked},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    GraphRepository graph;
    each.prepare(graph);
    Upkeep upkeep;
    EXPECT_EQ(upkeep.consider(graph.repository(), {graph.tip}, nullptr), each.expected);
    upkeep.wait_idle();
    EXPECT_FALSE(graph.has_graph());
    // Gives the owner full access again, so that the folder's contents can be removed with the
    // rest of the repository. For the cases that changed no permissions this does no harm.
    std::filesystem::permissions(graph.objects() / "info", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
}

// The graph's files reached through a link land outside the repository's
// Git folder: no write starts, and what is outside stays as it was.
TEST(CommitGraphUpkeep, WritesNoGraphFileThroughALinkOutOfTheGitFolder) {
  struct Case {
    const char* name;
    // Links a file or folder of the object store to `outside`.
    std::function<void(GraphRepository&, const std::filesystem::path& outside)> link;
  };
  const std::vector<Case> cases = {
      {"objects/info is a link to a folder elsewhere",
       [](GraphRepository& graph, const std::filesystem::path& outside) {
         std::filesystem::create_directory(outside);
         // The real folder has to go first, since a link cannot be made under a name that is
         // taken.
         std::filesystem::remove_all(graph.objects() / "info");
         std::filesystem::create_directory_symlink(outside, graph.objects() / "info");
       }},
      {"objects/info/commit-graph is a link to a file elsewhere",
       [](GraphRepository& graph, const std::filesystem::path& outside) {
         testing::write_file(outside, "mine\n");
         std::filesystem::create_symlink(outside, graph.objects() / "info" / "commit-graph");
       }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    GraphRepository graph;
    const auto outside = graph.repo.root().path() / "outside";
    each.link(graph, outside);
    Upkeep upkeep;
    EXPECT_EQ(upkeep.consider(graph.repository(), {graph.tip}, nullptr), Decision::Outside);
    upkeep.wait_idle();
    // The first case makes outside a folder, which must stay empty; the second makes it a file,
    // which must keep its bytes.
    if (std::filesystem::is_directory(outside)) {
      EXPECT_TRUE(std::filesystem::is_empty(outside));
    } else {
      EXPECT_EQ(testing::read_file(outside), "mine\n");
    }
  }
}

TEST(CommitGraphUpkeep, AHistoryPageAnswersTheSameRowsBeforeAndAfterTheGraphIsWritten) {
  testing::BranchyHistory history(60);
  testing::TestApp app;
  app.handle.register_state(std::make_unique<commands::AppState>(
      history.repo.root().path() / "repositories.json", std::nullopt));
  const Json arguments = {{"path", history.repo.path().string()}, {"query", ""},   {"cursor", nullptr},
                          {"limit", 500},                         {"generation", 1},
                          {"pinnedBranches", Json::array()}};
  const auto objects = history.repo.path() / ".git" / "objects";
  // The first page must be answered without a graph, or the comparison below would set two pages
  // read with one against each other.
  ASSERT_TRUE(graph_files(objects).files.empty());

  const auto before = app.call("query_commit_history", arguments);
  ASSERT_TRUE(before.has_value()) << before.error();
  // The command starts its write through the instance shared by the whole process, so waiting on a
  // local one would not wait for this write. The event is checked only after it, when the write is
  // over.
  shared_upkeep().wait_idle();
  ASSERT_FALSE(graph_files(objects).files.empty());
  const auto events = app.events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, kUpdatedEvent);
  EXPECT_EQ(events[0].second, Json(history.repo.path().string()));

  const auto after = app.call("query_commit_history", arguments);
  ASSERT_TRUE(after.has_value()) << after.error();
  // Only the rows are compared, not the rest of the answer. The size check after it keeps two
  // empty pages from passing as equal.
  EXPECT_EQ((*after)["commits"], (*before)["commits"]);
  EXPECT_GT((*before)["commits"].size(), 60u);
}

}  // namespace
}  // namespace quorvanta::commit_graph

namespace quorvanta::commit_graph {
namespace {

// A write that does not end within the program's own bound is stopped there,
// with its whole process group, and tried again later; the repository's
// reads are not paused for it. On a busy machine the stand-in may not have
// started before a short bound ends the write; the case is then tried again
// with a longer bound, as what it holds needs a write that did start.
TEST(CommitGraphUpkeep, AWriteThatRunsIntoItsBoundIsStoppedWithoutPausingTheRepository) {
  for (const int bound_ms : {1500, 5000, 30000}) {
    GraphRepository graph;
    ASSERT_FALSE(graph.has_graph()) << "the fixture's commits wrote a graph";
    testing::ScopedEnvironment environment;
    // The bound is set before the upkeep is made and the write begins. The setting belongs to this
    // round, so the next one can use a longer bound.
    environment.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", std::to_string(bound_ms));
    const testing::StalledGraphWrite stalled;
    Upkeep upkeep;
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(upkeep.consider(graph.repository(), {graph.tip}, nullptr), Decision::Started);
    upkeep.wait_idle();
    // The 30 seconds on top of the bound are slack for stopping the processes on a slow machine,
    // not part of the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - begun,
              std::chrono::milliseconds(bound_ms) + std::chrono::seconds(30));
    const auto pid = testing::read_file(stalled.started());
    if (pid.empty()) continue;
    EXPECT_TRUE(testing::process_ends(static_cast<pid_t>(std::stol(pid))))
        << "the write runs on past its bound";
    EXPECT_FALSE(graph.has_graph());
    EXPECT_EQ(git_command::repository_pause(graph.repo.path()), std::nullopt);
    // Asking again right after the failure reports it and starts no second write, although the
    // graph is still missing.
    EXPECT_EQ(upkeep.consider(graph.repository(), {graph.tip}, nullptr), Decision::Failed);
    // The first round in which the write did start settles the test; the failure below is reached
    // only when all three bounds passed without one.
    return;
  }
  FAIL() << "the stalled write never started within a bound of 30 s";
}

}  // namespace
}  // namespace quorvanta::commit_graph
