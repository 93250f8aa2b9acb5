#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "git_command/cancellable.hpp"
#include "git_command/cancellable_registry.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvanta::testing::read_file;
using repository::RepositoryError;

// A git that passes the version gate and acts on the word after
// `-C <repository>`.
constexpr std::string_view kSleepingStandInGit = R"(
if [ "$1" = --version ]; then echo "git version 2.40.0"; exit 0; fi
while [ $# -gt 0 ] && [ "$1" != -C ]; do shift; done
case "$3" in
  slow) printf 'Counting objects\n'; printf 'remote: 50%%\rremote: 100%%\n' >&2; exec sleep 1000 ;;
  quiet) exec sleep 1000 ;;
  leave-sleeper) sleep 1000 & echo $! > "$2/sleeper.pid"; echo done ;;
  quick) echo fetched ;;
esac
)";

// True once the process is gone (or only a zombie waiting for its new parent).
bool process_ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && text.substr(close + 2, 1) == "Z";
}

// Waits, within a generous bound, until the condition holds.
template <typename Condition>
bool eventually(Condition condition) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

class CancellableRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(git_operation_log::configure(config_ / "git-operation-log.json").has_value());
    quorvanta::testing::write_script(config_ / "git", kSleepingStandInGit);
    quorvanta::testing::write_script(config_ / "shell", "exit 0\n");
    environment_.set("QUORVANTA_GIT", (config_ / "git").string())
        .set("SHELL", (config_ / "shell").string());
  }

  // The repository's log entries as the console reads them.
  Json log_entries() {
    return *app_.call("query_git_operation_log", {{"path", repository_.string()}});
  }

  std::future<std::expected<std::string, RepositoryError>> start(std::string word, bool automatic,
                                                                 CancellableRunLimits limits = {}) {
    return std::async(std::launch::async, [this, word, automatic, limits] {
      return run_cancellable_operation(repository_, {word}, automatic, limits);
    });
  }

  quorvanta::testing::TempDirectory config_;
  quorvanta::testing::TempDirectory repository_dir_;
  fs::path repository_ = repository_dir_.path();
  quorvanta::testing::ScopedEnvironment environment_;
  quorvanta::testing::ScopedOperationLog operation_log_scope_;
  quorvanta::testing::TestApp app_;
};

TEST_F(CancellableRun, ShowsLiveOutputAndStopsWhenCancelled) {
  auto run = start("slow", false);
  // The output so far reaches the console while Git still runs.
  ASSERT_TRUE(eventually([&] {
    const auto entries = log_entries();
    return entries.size() == 1 && entries[0]["output"] == "Counting objects\nremote: 100%";
  }));
  const auto entry = log_entries()[0];
  EXPECT_EQ(entry["completed"], false);
  EXPECT_EQ(entry["command"], "git slow");
  const auto id = entry["id"].get<std::uint64_t>();

  const Json path = repository_.string();
  EXPECT_EQ(app_.call("cancel_git_operation", {{"path", path}, {"id", id + 1}}), Json(false));
  EXPECT_EQ(
      app_.call("cancel_git_operation", {{"path", path.get<std::string>() + "/"}, {"id", id}}),
      Json(false));
  EXPECT_EQ(app_.call("cancel_git_operation", {{"path", path}, {"id", id}}), Json(true));

  const auto result = run.get();
  const std::string message =
      "Git operation cancelled.\nCounting objects\nremote: 100%";
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), message);
  const auto finished = log_entries()[0];
  EXPECT_EQ(finished["completed"], true);
  EXPECT_EQ(finished["succeeded"], false);
  EXPECT_EQ(finished["output"], message);
  // The run is gone from the registry.
  EXPECT_EQ(app_.call("cancel_git_operation", {{"path", path}, {"id", id}}), Json(false));
}

TEST_F(CancellableRun, AnAutomaticRunIsStoppedAtItsTimeLimit) {
  auto run = start("quiet", true, CancellableRunLimits{.automatic_time_limit = 300ms});
  const auto result = run.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "Git failed: Automatic Git operation timed out after 5 minutes.");
  const auto entry = log_entries()[0];
  EXPECT_EQ(entry["automatic"], true);
  EXPECT_EQ(entry["succeeded"], false);
  EXPECT_EQ(entry["output"], "Git failed: Automatic Git operation timed out after 5 minutes.");
}

TEST_F(CancellableRun, ProcessesLeftRunningByGitAreKilledWithItsGroup) {
  auto run = start("leave-sleeper", false);
  // The sleeper holds Git's output open; the run must not wait for it.
  ASSERT_EQ(run.wait_for(60s), std::future_status::ready);
  const auto result = run.get();
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, "done");
  const pid_t sleeper = std::stoi(read_file(repository_ / "sleeper.pid"));
  EXPECT_TRUE(eventually([&] { return process_ended(sleeper); }));
  EXPECT_EQ(log_entries()[0]["succeeded"], true);
}

// When the run cannot ask whether Git has ended (here: the child is reaped
// behind its back), it fails, and nothing Git started goes on running.
TEST_F(CancellableRun, AFailedStatusQueryKillsTheGroupBeforeAnswering) {
  // Warm the Git choice and version check while children can still be waited for.
  ASSERT_TRUE(run_cancellable_operation(repository_, {"quick"}, false).has_value());
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  auto result = run_cancellable_operation(repository_, {"leave-sleeper"}, false);
  ::sigaction(SIGCHLD, &previous, nullptr);

  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("Git failed: No child processes"))
      << result.error().message();
  const pid_t sleeper = std::stoi(read_file(repository_ / "sleeper.pid"));
  EXPECT_TRUE(eventually([&] { return process_ended(sleeper); }));
  EXPECT_EQ(log_entries()[1]["succeeded"], false);
}

}  // namespace
}  // namespace quorvanta::git_command

namespace quorvanta::git_command {
namespace {

// The operation log shows a run's entry before the run could be cancelled
// unless both happen in one step: a cancel sent the moment the entry is
// seen must still stop the run.
TEST(CancellableRegistry, ACancelSentWhileTheEntryIsMadeFindsTheRun) {
  const std::filesystem::path repository = "/repository/being/started";
  std::future<bool> cancelled;
  std::atomic<bool> sent = false;
  const auto started = start_cancellable_operation(repository, [&] {
    cancelled = std::async(std::launch::async, [&] {
      sent = true;
      return cancel_cancellable_operation(repository, 7);
    });
    // The cancel is on its way while the entry is being made; it cannot end
    // before the entry exists.
    EXPECT_TRUE(eventually([&] { return sent.load(); }));
    EXPECT_EQ(cancelled.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    return std::optional<std::uint64_t>(7);
  });
  EXPECT_TRUE(cancelled.get());
  ASSERT_TRUE(started.flag);
  EXPECT_TRUE(started.flag->load());
  unregister_cancellable_operation(repository, 7);
  EXPECT_FALSE(cancel_cancellable_operation(repository, 7));

  const auto without_entry = start_cancellable_operation(repository, [] { return std::optional<std::uint64_t>(); });
  EXPECT_FALSE(without_entry.id);
  EXPECT_FALSE(without_entry.flag);
}

}  // namespace
}  // namespace quorvanta::git_command
