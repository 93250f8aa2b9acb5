// A kept history walk waits on its pipe between pages for as long as the user
// reads; the bound of the program's own Git runs holds only while a page
// waits for Git's output.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "git_command/paused_repositories.hpp"
#include "history/history_page.hpp"
#include "support/git_fixture.hpp"
#include "support/git_script.hpp"
#include "support/process_liveness.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::history {
namespace {

using testing::GitFixture;

constexpr int kBoundMilliseconds = 3000;
constexpr int kCommits = 2000;  // far more output than a pipe holds, so the walk waits on it

// A linear history of kCommits commits, subjects "Commit <n>".
void add_linear_history(const GitFixture& repo) {
  std::string stream;
  for (int index = 1; index <= kCommits; ++index) {
    const std::string subject = "Commit " + std::to_string(index);
    stream += "commit refs/heads/main\nmark :" + std::to_string(index) + "\n";
    const std::string when = std::to_string(1'700'000'000 + index * 60) + " +0000\n";
    stream += "author Ada <ada@example.com> " + when + "committer Ada <ada@example.com> " + when;
    stream += "data " + std::to_string(subject.size()) + "\n" + subject + "\n";
    if (index > 1) stream += "from :" + std::to_string(index - 1) + "\n";
    stream += "\n";
  }
  repo.fast_import(stream);
}

// A page of 50 through `walks`, as the program reads one on its own.
std::expected<Json, std::string> page(const GitFixture& repo, WalkCache& walks,
                                      const std::optional<std::string>& cursor) {
  auto read = query_commit_history_with_pinned_branches({repo.path(), "", cursor, 50, 1, {}}, &walks);
  if (!read) return std::unexpected(read.error().message());
  return *write_json(*read);
}

std::optional<std::string> next_cursor(const Json& page) {
  if (!page["nextCursor"].is_string()) return std::nullopt;
  return page["nextCursor"].get<std::string>();
}

// The repository's pause, if any, lifted when the test ends.
struct Resumed {
  std::filesystem::path path;
  ~Resumed() { git_command::resume_repository(path); }
};

TEST(KeptHistoryWalk, WaitsBetweenPagesPastTheBoundAndIsStillCutWhenGitDoesNotAnswer) {
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", std::to_string(kBoundMilliseconds));

  {
    SCOPED_TRACE("a user reading longer than the bound between pages");
    GitFixture repo;
    add_linear_history(repo);
    const Resumed resumed{repo.path()};
    WalkCache walks;
    const auto first = page(repo, walks, std::nullopt);
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto second = page(repo, walks, next_cursor(*first));
    ASSERT_TRUE(second.has_value()) << second.error();
    ASSERT_EQ(walks.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(kBoundMilliseconds * 3 / 2));
    const auto third = page(repo, walks, next_cursor(*second));
    ASSERT_TRUE(third.has_value()) << third.error();
    EXPECT_EQ((*third)["commits"][0]["subject"], "Commit " + std::to_string(kCommits - 100));
    EXPECT_EQ(git_command::repository_pause(repo.path()), std::nullopt);
  }
  {
    SCOPED_TRACE("a walk whose Git gives nothing while a page waits");
    GitFixture repo;
    add_linear_history(repo);
    const Resumed resumed{repo.path()};
    testing::TempDirectory scripts;
    const auto started = scripts.path() / "started";
    const testing::GitScript git(scripts.path() / "bin",
                                 "case \" $* \" in *' log '*)\n"
                                 "  echo $$ > '" + started.string() + "'\n"
                                 "  exec sleep 60;;\n"
                                 "esac\n"
                                 "exec git \"$@\"\n");
    environment.set("QUORVANTA_READ_BACKEND", "cli");
    WalkCache walks;
    const auto begun = std::chrono::steady_clock::now();
    const auto stalled = page(repo, walks, std::nullopt);
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(stalled.error(), "Git log made no progress and was stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
    const auto pid = testing::read_file(started);
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(testing::process_ends(static_cast<pid_t>(std::stol(pid)))) << "the stalled walk runs on";
    EXPECT_NE(git_command::repository_pause(repo.path()), std::nullopt);
  }
}

}  // namespace
}  // namespace quorvanta::history
