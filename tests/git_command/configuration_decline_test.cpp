// A repository whose configuration the program's own work does not read:
// one past the size bound is declined from its files' sizes before the
// library or Git parses it, once per change of the file; one whose listing
// made no progress is stopped and declined with words that say so, naming
// the file it waited on, until the user reloads the repository. A listing
// that works is never stopped, however long it takes. The user's own reads
// work as Git's do.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/automatic_settings.hpp"
#include "git_command/git_command.hpp"
#include "git_command/paused_repositories.hpp"
#include "git_command/run_origin.hpp"
#include "git_read_backend/git_read_backend.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/fifo.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "support/unique_fd.hpp"
#include "working_tree/status.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::GitFixture;

// How often a file was opened, by anyone, while the watch lives.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& file) : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_TRUE(inotify_);
    EXPECT_GE(::inotify_add_watch(inotify_.get(), file.c_str(), IN_OPEN), 0);
  }
  std::size_t opens() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const auto got = ::read(inotify_.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens_;
  }

 private:
  support::UniqueFd inotify_;
  std::size_t opens_ = 0;
};

std::size_t lines_with(const quorvanta::testing::DiagnosticsCapture& log, const std::string& text) {
  const auto lines = log.lines();
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

bool mentions(const std::string& message, std::string_view text) {
  return message.find(text) != std::string::npos;
}

constexpr std::string_view kLarger = "its configuration is larger than Quorvanta reads on its own";

TEST(ConfigurationDecline, TheProgramsOwnStatusReadDeclinesAConfigurationPastTheBoundWithoutOpeningIt) {
  quorvanta::testing::ScopedEnvironment environment;
  environment.unset_git_variables().unset("QUORVANTA_GIT").unset("QUORVANTA_READ_BACKEND");
  ASSERT_TRUE(git_read_backend::status().uses_library());
  const quorvanta::testing::TempDirectory configuration;
  const quorvanta::testing::DiagnosticsCapture log(configuration.path());
  // A repository, and a linked worktree of one, whose configuration lies in
  // the main repository's Git directory.
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked worktree" : "repository");
    GitFixture repo;
    repo.commit("first", {{"a.txt", "a\n"}});
    auto read_path = repo.path();
    if (linked) {
      read_path = repo.root().path() / "linked";
      repo.git({"worktree", "add", "-q", "-b", "other", read_path.string()});
    }
    const auto config = repo.path() / ".git" / "config";
    std::ofstream(config, std::ios::app) << "[mytool]\n\tnote = " << std::string(2 << 20, 'x') << "\n";
    quorvanta::testing::write_file(read_path / "a.txt", "changed\n");
    const auto status = [&read_path](const std::string& spelling = "") {
      return working_tree::status::query_working_tree_status(read_path.string() + spelling, 1, std::nullopt);
    };
    // Under any spelling of the repository's path.
    const std::string decided = "automatic_settings_oversized repo=" + read_path.string();

    OpenWatch watch(config);
    for (const std::string spelling : {"", "/", "/."}) {
      SCOPED_TRACE("spelled with '" + spelling + "'");
      const auto declined = status(spelling);
      ASSERT_FALSE(declined.has_value());
      EXPECT_TRUE(mentions(declined.error().message(), kLarger)) << declined.error().message();
      EXPECT_TRUE(mentions(declined.error().message(), config.string() + " holds"))
          << declined.error().message();
    }
    // Neither the library, nor Git, nor the search for files that would stall
    // a read opened the configuration: its size decided, once for every spelling.
    EXPECT_EQ(watch.opens(), 0U);
    EXPECT_EQ(lines_with(log, decided), 1U);

    // Decided again once the file changes, and kept again.
    std::ofstream(config, std::ios::app) << "[mytool]\n\tother = y\n";
    const auto written = watch.opens();  // this test's own write
    for (int read = 0; read < 2; ++read) EXPECT_FALSE(status().has_value());
    EXPECT_EQ(lines_with(log, decided), 2U);
    EXPECT_EQ(watch.opens(), written);

    // The user's own read answers, as Git's does (and is seen opening the file).
    const ActingFor user(RunOrigin::User);
    const auto own = status();
    ASSERT_TRUE(own.has_value()) << own.error().message();
    ASSERT_EQ(own->entries.size(), 1U);
    EXPECT_EQ(own->entries.front().path, "a.txt");
    EXPECT_GT(watch.opens(), written);
  }
}

// The repositories a test declined are read afresh after it.
struct Reloaded {
  fs::path path;
  ~Reloaded() { resume_repository(path); }
};

// A short no-progress window, and Git as it is found unless a test names another.
struct ShortWindow {
  ShortWindow() {
    environment.unset_git_variables().unset("QUORVANTA_GIT").set("QUORVANTA_NO_PROGRESS_WINDOW_MS",
                                                                  std::to_string(kWindowMs));
  }
  static constexpr int kWindowMs = 300;
  quorvanta::testing::ScopedEnvironment environment;
};

// The program's own read of `repo`, whose configuration listing makes no
// progress, is declined naming `waited_on`; once `end_stall` ran the answer
// stands until the user reloads, while the user's own read answers.
void expect_stopped_until_reload(const GitFixture& repo, const fs::path& waited_on,
                                 const std::vector<const quorvanta::testing::Fifo*>& fifos,
                                 const std::function<void()>& end_stall) {
  const auto stopped = quorvanta::testing::without_waiting(
      fifos, [&repo] { return run_stdout(repo.path(), {"status", "--porcelain"}); });
  ASSERT_FALSE(stopped.released) << "the listing waited until its file was opened for writing";
  ASSERT_FALSE(stopped.value.has_value());
  const auto& words = stopped.value.error().message();
  EXPECT_TRUE(mentions(words, "listing its configuration (" + waited_on.string() +
                                  ") made no progress and was stopped"))
      << words;
  EXPECT_FALSE(mentions(words, kLarger)) << words;

  // The stall is over, but the answer stands until the user reloads.
  end_stall();
  const auto still = run_stdout(repo.path(), {"status", "--porcelain"});
  ASSERT_FALSE(still.has_value());
  EXPECT_EQ(still.error().message(), words);
  {
    const ActingFor user(RunOrigin::User);
    EXPECT_TRUE(run_stdout(repo.path(), {"status", "--porcelain"}).has_value());
  }
  EXPECT_TRUE(resume_repository(repo.path()));
  const auto resumed = run_stdout(repo.path(), {"status", "--porcelain"});
  EXPECT_TRUE(resumed.has_value()) << resumed.error().message();
}

TEST(ConfigurationDecline, AListingThatMadeNoProgressIsStoppedAndAskedAgainOnReload) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const Reloaded reloaded{repo.path()};
  ShortWindow window;
  // Git, with a listing that waits on nothing it opened while `stall` exists:
  // the repository's own configuration is named.
  const auto stall = repo.root().path() / "stall";
  quorvanta::testing::write_script(
      repo.root().path() / "git",
      "if [ \"$3\" = config ] && [ \"$4\" = --list ] && [ -e \"" + stall.string() +
          "\" ]; then exec sleep 30; fi\nexec git \"$@\"\n");
  window.environment.set("QUORVANTA_GIT", (repo.root().path() / "git").string());
  std::ofstream(stall) << "";

  expect_stopped_until_reload(repo, repo.path() / ".git" / "config", {}, [&stall] { fs::remove(stall); });
}

TEST(ConfigurationDecline, AListingBlockedOnAFifoItIncludesIsStoppedNamingTheFifo) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const Reloaded reloaded{repo.path()};
  const ShortWindow window;
  auto fifo = std::make_optional<quorvanta::testing::Fifo>(repo.root().path() / "included");
  const auto named = fifo->path();
  std::ofstream(repo.path() / ".git" / "config", std::ios::app) << "[include]\n\tpath = " << named.string() << "\n";

  // Git skips an include whose file is gone.
  expect_stopped_until_reload(repo, named, {&*fifo}, [&fifo] { fifo.reset(); });
}

TEST(ConfigurationDecline, AListingThatWorksIsNeverStoppedHoweverLongItTakes) {
  GitFixture repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.git({"config", "mytool.note", "listed"});
  const Reloaded reloaded{repo.path()};
  ShortWindow window;
  // A listing that works (uses the processor) several windows long before it answers.
  quorvanta::testing::write_script(repo.root().path() / "git",
                                   "if [ \"$3\" = config ] && [ \"$4\" = --list ]; then i=0; "
                                   "while [ $i -lt 1000000 ]; do i=$((i+1)); done; fi\nexec git \"$@\"\n");
  window.environment.set("QUORVANTA_GIT", (repo.root().path() / "git").string());

  const auto started = std::chrono::steady_clock::now();
  const auto listed = repository_configuration(repo.path());
  // The premise: the listing took longer than the window it was not stopped by.
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(ShortWindow::kWindowMs));
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  EXPECT_TRUE(std::ranges::any_of(*listed, [](const ConfigEntry& entry) {
    return entry.key == "mytool.note" && entry.value == "listed";
  }));
  const auto answered = run_stdout(repo.path(), {"status", "--porcelain"});
  EXPECT_TRUE(answered.has_value()) << answered.error().message();
}

}  // namespace
}  // namespace quorvanta::git_command
