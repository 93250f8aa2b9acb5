// The process ends cleanly while background work is in flight: the kept line
// counts' writer and the commit-graph upkeep end before `main` returns, and
// what work that cannot be joined uses (the diagnostics log, the Git
// executable's resolution) outlives it. With diagnostics on, a process that
// used what the process had already taken down crashed in a few ends of
// many, or made a folder named with freed bytes where it was started.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ending_process.hpp"
#include "history/count_attributes.hpp"
#include "history/line_count_store.hpp"
#include "support/git_fixture.hpp"
#include "support/process.hpp"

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

}  // namespace
}  // namespace quorvanta::app
