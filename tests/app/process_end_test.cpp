// The process ends cleanly while background work is in flight: the kept line
// counts' writer and the commit-graph upkeep end before `main` returns, and
// what work that cannot be joined uses (the diagnostics log, the Git
// executable's resolution) outlives it. With diagnostics on, a process that
// used what the process had already taken down crashed in a few ends of
// many, or made a folder named with freed bytes where it was started.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/application.hpp"
#include "app/ending_process.hpp"
#include "commit_graph/upkeep.hpp"
#include "history/count_attributes.hpp"
#include "history/line_count_store.hpp"
#include "process_environment/discovery_cache.hpp"
#include "support/git_fixture.hpp"
#include "support/git_script.hpp"
#include "support/stalled_graph_write.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::app {
namespace {

namespace fs = std::filesystem;

// 250 commits, each changing a few lines of a few files: a first page whose
// counts take a while, and no commit-graph yet.
void make_history(testing::GitFixture& repo) {
  std::string stream;
  for (int index = 0; index < 250; ++index) {
    stream += "commit refs/heads/main\n";
    stream += "committer Q <q@example.com> " + std::to_string(1'700'000'000 + index) + " +0000\n";
    const auto message = "change " + std::to_string(index);
    stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    for (int file = 0; file < 3; ++file) {
      std::string text;
      for (int line = 0; line <= index % 40; ++line) text += std::to_string(line * file) + "\n";
      stream += "M 100644 inline f" + std::to_string((index + file) % 7) + ".txt\n";
      stream += "data " + std::to_string(text.size()) + "\n" + text + "\n";
    }
  }
  repo.fast_import(stream);
  repo.git({"reset", "-q", "--hard", "main"});
}

TEST(ProcessEnd, EndsCleanlyWhileCountsAndAGraphWriteAreInFlight) {
  testing::GitFixture repo;
  make_history(repo);
  const auto configuration = repo.root() / "configuration";
  const auto git_dir = repo.path() / ".git";
  const auto digest = history::count_attributes_digest({repo.path(), git_dir, git_dir, repo.path()});
  ASSERT_TRUE(digest) << digest.error().message();
  const auto graph = repo.path() / ".git" / "objects" / "info";
  constexpr int kEnds = 24;
  for (int run = 0; run < kEnds; ++run) {
    SCOPED_TRACE("end " + std::to_string(run));
    // Each end starts a commit-graph write and writes its counts anew.
    fs::remove(graph / "commit-graph");
    fs::remove_all(graph / "commit-graphs");
    const auto started_in = repo.root() / ("started-in-" + std::to_string(run));
    const auto cache = repo.root() / ("cache-" + std::to_string(run));
    fs::create_directories(started_in);
    fs::create_directories(cache);

    support::ProcessSpec child;
    child.program = fs::read_symlink("/proc/self/exe");
    child.arg(std::string(testing::kEndWhileBusyMarker)).arg(configuration.string()).arg(repo.path().string());
    child.working_directory = started_in;
    child.set_env("XDG_CACHE_HOME", cache.string());
    const auto ended = support::run_process(child);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended->status.signal, std::nullopt) << ended->stderr_bytes;
    EXPECT_EQ(ended->status.code, 0) << ended->stderr_bytes;
    // Nothing is made where the process was started.
    EXPECT_TRUE(fs::is_empty(started_in));
    // The page's counts are on disk, whole: their writer ended after them.
    EXPECT_EQ(history::LineCountStore(cache / "quorvanta" / "line-counts").read(git_dir, *digest).size(), 200u);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(fs::exists(configuration / "logs" / "app-diagnostics.log"));
  EXPECT_FALSE(fs::exists(graph / "commit-graph.lock"));
}

// Waits up to ten seconds for the file a stand-in writes when it starts.
std::optional<std::string> written_soon(const fs::path& file) {
  for (int wait = 0; wait < 200; ++wait) {
    const auto text = testing::read_file(file);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// Going away, the application ends a commit-graph write still under way: its
// Git is gone once the application is, so that no write outlives the handle
// its notice goes through.
TEST(ProcessEnd, TheApplicationEndsACommitGraphWriteStillUnderWay) {
  testing::GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  auto head = repo.git({"rev-parse", "HEAD"});
  head.resize(40);
  // The write holds until it is stopped; everything else is Git's.
  const testing::StalledGraphWrite stalled;
  const auto started = stalled.started();
  std::optional<pid_t> writer;
  {
    testing::RecordingEventSink events;
    Application handle{events};
    const commit_graph::Repository repository{repo.path(), fs::canonical(repo.path() / ".git")};
    ASSERT_EQ(commit_graph::shared_upkeep().consider(repository, {head}, nullptr),
              commit_graph::Decision::Started);
    const auto pid = written_soon(started);
    ASSERT_TRUE(pid) << "the write did not start";
    writer = static_cast<pid_t>(std::stol(*pid));
  }
  EXPECT_NE(::kill(*writer, 0), 0) << "the write's Git runs on after the application went";
  commit_graph::shared_upkeep().stop_running();
}

// Going away, the application waits for the Git preparation it started (the
// login shell's PATH), so that none of it runs on while the process ends.
TEST(ProcessEnd, TheApplicationWaitsForTheGitPreparation) {
  const testing::TempDirectory scripts;
  const auto ended = scripts.path() / "ended";
  testing::write_script(scripts.path() / "shell",
                        "sleep 1\n"
                        "echo ended > '" + ended.string() + "'\n"
                        "exec /bin/sh \"$@\"\n");
  testing::ScopedEnvironment environment;
  environment.set("SHELL", (scripts.path() / "shell").string());
  discovery_cache::advance();
  {
    testing::RecordingEventSink events;
    Application handle{events};
    handle.prepare_git_in_background();
  }
  EXPECT_EQ(testing::read_file(ended), "ended\n");
  discovery_cache::advance();
}

}  // namespace
}  // namespace quorvanta::app
