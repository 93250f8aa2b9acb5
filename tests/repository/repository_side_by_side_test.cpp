// A repository's stuck read holds up nothing but itself. A read the program
// asks of a repository on its own runs once at a time there: a second ask of
// the same read waits for the first's answer and starts no Git of its own,
// while the same read of another repository runs at once. The start opens the
// saved tabs side by side, so a tab whose reads wait does not keep the next
// one from being read.
//
// The waiting is made with a Git that holds a run until the log of runs shows
// another one, so each rule is seen by what runs, not by how long it took.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "git_command/paused_repositories.hpp"
#include "repository/repository_app.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::repository {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using commands::Answer;
using testing::GitFixture;

// The bound on the program's own Git runs: what a held run runs into.
constexpr auto kBound = 10s;

// Git for the code under test: the machine's Git, after writing each run's
// arguments to a log. A run whose arguments hold `held` first waits until the
// log holds `until` `times` (at most 40 s, so nothing outlives a test that
// fails), looking every 50 ms, which is progress; with `times` 0 it waits on
// nothing at all until the program stops it as making no progress.
class HeldGit {
 public:
  HeldGit(const std::string& held, const std::string& until, int times)
      : log_(directory_ / "runs") {
    testing::write_script(directory_ / "git",
                          "log='" + log_.string() + "'\n"
                          "printf '%s\\n' \"$*\" >> \"$log\"\n"
                          "case \"$*\" in\n"
                          "  *'" + held + "'*)\n" +
                          (times == 0 ? std::string("    exec sleep 40 ;;\n") : std::string(
                          "    tries=0\n"
                          "    while [ \"$(grep -cF -- '" + until + "' \"$log\")\" -lt " +
                              std::to_string(times) + " ] && [ $tries -lt 800 ]; do\n"
                          "      tries=$((tries + 1)); sleep 0.05\n"
                          "    done ;;\n")) +
                          "esac\n"
                          "exec /usr/bin/git \"$@\"\n");
    environment_.set("QUORVANTA_GIT", (directory_ / "git").string());
  }

  // How many runs so far had `text` among their arguments.
  [[nodiscard]] std::size_t runs(const std::string& text) const {
    if (!fs::exists(log_)) return 0;
    const auto log = testing::read_file(log_);
    std::size_t found = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++found;
    return found;
  }

  // Waits until `count` runs had `text` among their arguments; false when
  // that did not happen within `limit`.
  [[nodiscard]] bool wait_for_runs(const std::string& text, std::size_t count,
                                   std::chrono::seconds limit) const {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (runs(text) < count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

 private:
  testing::TempDirectory directory_;
  fs::path log_;
  testing::ScopedEnvironment environment_;
};

// No pause a test made outlives it.
struct ResumedAtEnd {
  std::vector<fs::path> paths;
  ~ResumedAtEnd() {
    for (const auto& path : paths) git_command::resume_repository(path);
  }
};

fs::path committed_repository(GitFixture& repo, const std::string& file) {
  repo.commit("first", {{file, "text\n"}});
  return fs::canonical(repo.path());
}

TEST(OwnReadTurns, ASecondAskOfAStuckReadWaitsForItsAnswerWhileANeighbourIsReadAtOnce) {
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", std::to_string(std::chrono::milliseconds(kBound).count()));
  GitFixture stuck_repo;
  GitFixture ordinary_repo;
  const auto stuck = committed_repository(stuck_repo, "a.txt");
  const auto ordinary = committed_repository(ordinary_repo, "b.txt");
  // The stuck repository's stash list waits on nothing; a second ask of the
  // read would start a second one if it did not wait its turn.
  const std::string stuck_list = "-C " + stuck.string() + " stash list";
  const HeldGit git(stuck_list, stuck_list, 0);
  const ResumedAtEnd resumed{{stuck, ordinary}};
  testing::RepositoryApp app;
  const Json stuck_arguments = {{"path", stuck.string()}};
  const auto ask = [&] {
    return std::async(std::launch::async, [&] { return app.call("list_stashes", stuck_arguments); });
  };

  auto first = ask();
  ASSERT_TRUE(git.wait_for_runs(stuck_list, 1, 40s)) << "the first ask never listed the stashes";
  auto second = ask();
  // The same read of the neighbour answers while the first still waits.
  const auto neighbour = app.call("list_stashes", {{"path", ordinary.string()}});
  EXPECT_TRUE(neighbour) << neighbour.error();
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the first ask answered before the neighbour's read did";

  const auto first_answer = first.get();
  const auto second_answer = second.get();
  // Only the first ask started the listing; it made no progress and paused
  // the repository. The second waited for it and answers that pause, or, when
  // the first took longer than the wait allows (a loaded machine), that the
  // read is still running: either way it never started a read of its own.
  EXPECT_EQ(git.runs(stuck_list), 1u);
  const auto pause = git_command::repository_pause(stuck);
  ASSERT_NE(pause, std::nullopt);
  EXPECT_NE(pause->find("made no progress and was stopped"), std::string::npos) << *pause;
  ASSERT_FALSE(first_answer) << first_answer->dump();
  EXPECT_NE(first_answer.error().find(*pause), std::string::npos) << first_answer.error();
  ASSERT_FALSE(second_answer) << second_answer->dump();
  const bool told_the_pause = second_answer.error().find(*pause) != std::string::npos;
  const bool told_still_reading =
      second_answer.error().starts_with("This repository's list_stashes is still being read");
  EXPECT_TRUE(told_the_pause || told_still_reading) << second_answer.error();
  EXPECT_EQ(git_command::repository_pause(ordinary), std::nullopt);
}

TEST(RepositoryStart, OpensTheSavedTabsSideBySide) {
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_NO_PROGRESS_WINDOW_MS", std::to_string(std::chrono::milliseconds(kBound).count()));
  GitFixture waiting_repo;
  GitFixture ordinary_repo;
  const auto waiting = committed_repository(waiting_repo, "a.txt");
  const auto ordinary = committed_repository(ordinary_repo, "b.txt");
  // Every Git run in the first tab's repository waits until the second tab's
  // repository has been asked something: read in turn, the first would run
  // into its bound before the second was read at all.
  const HeldGit git("-C " + waiting.string() + " ", "-C " + ordinary.string() + " ", 1);
  const ResumedAtEnd resumed{{waiting, ordinary}};
  testing::RepositoryApp app;
  app.write_settings(Json{{"version", 2},
                          {"lastRepository", waiting.string()},
                          {"recentPaths", Json::array()},
                          {"openPaths", {waiting.string(), ordinary.string()}},
                          {"activeRepository", waiting.string()}}
                         .dump());

  const auto bootstrap = app.call("bootstrap_repository_state");
  ASSERT_TRUE(bootstrap) << bootstrap.error();
  std::vector<std::string> open;
  for (const auto& summary : (*bootstrap)["openRepositories"]) open.push_back(summary["path"].get<std::string>());
  EXPECT_EQ(open, (std::vector<std::string>{waiting.string(), ordinary.string()})) << bootstrap->dump();
  EXPECT_EQ((*bootstrap)["unreadableRepositories"], Json::array()) << bootstrap->dump();
  EXPECT_EQ(git_command::repository_pause(waiting), std::nullopt);
}

}  // namespace
}  // namespace quorvanta::repository
