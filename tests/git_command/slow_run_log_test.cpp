#include <gtest/gtest.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "git_command/slow_git_logging.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::git_command {
namespace {

using namespace std::chrono_literals;
using quorvanta::testing::TempDirectory;

// Only what this test wrote: the log is the process's, and other tests write to it too.
std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(SlowRunLog, WritesRunsOfAQuarterSecondOrMoreWhileEnabled) {
  TempDirectory config;
  const std::string arguments[] = {"quorvanta", "-v"};
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  app_diagnostics::initialize(config.path(), arguments);
  set_slow_git_logging_enabled(false);
  const auto capture = quorvanta::testing::DiagnosticsCapture::from_now(config.path());
  const std::filesystem::path repository = "/work/repo";
  const std::vector<std::string> fetch = {"fetch", "https://user:token@example.com/r.git"};

  log_duration(repository, fetch, 10s, support::ExitStatus{.code = 0});
  EXPECT_EQ(text_of(capture.lines()), "") << "nothing before the interface turns slow-run logging on";

  set_slow_git_logging_enabled(true);
  log_duration(repository, fetch, 249ms + 999us, support::ExitStatus{.code = 0});
  log_duration(repository, fetch, 250ms, support::ExitStatus{.code = 1});
  log_duration(repository, {"gc"}, 2s + 345678us, support::ExitStatus{.signal = 9});
  log_duration(repository, {"gc"}, 1s, std::nullopt);

  const auto text = text_of(capture.lines());
  EXPECT_EQ(text.find("249 ms"), std::string::npos);
  const char* expected[] = {
      " slow_git_command slow Git command: 250 ms, exit 1, repo /work/repo, git -C <repo> fetch "
      "https://***@example.com/r.git\n",
      " slow_git_command slow Git command: 2345 ms, exit unknown, repo /work/repo, git -C <repo> "
      "gc\n",
      " slow_git_command slow Git command: 1000 ms, exit unknown, repo /work/repo, git -C <repo> "
      "gc\n",
  };
  std::size_t from = 0;
  for (const char* line : expected) {
    const auto at = text.find(line, from);
    EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << text;
    if (at != std::string::npos) from = at;
  }
  EXPECT_EQ(text.find("token"), std::string::npos);
  set_slow_git_logging_enabled(false);
}

}  // namespace
}  // namespace quorvanta::git_command
