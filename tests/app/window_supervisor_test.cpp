// The window process is watched by the process the user started: a crash
// (WebKit's launcher ends the window process with SIGTRAP when a page's web
// process dies in its first moments) starts it again, spaced and bounded;
// an end that is no crash, or one asked from outside, is not undone.

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/supervised_window.hpp"
#include "app/window_supervisor.hpp"
#include "support/process.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::app {
namespace {

namespace fs = std::filesystem;

support::ProcessSpec supervised_run(const std::string& how, const fs::path& directory) {
  support::ProcessSpec spec;
  spec.program = fs::read_symlink("/proc/self/exe");
  spec.arg(std::string(testing::kSupervisedWindowMarker)).arg(how).arg(directory.string());
  return spec;
}

struct WindowEndCase {
  const char* name;
  const char* how;
  std::optional<int> code;
  std::optional<int> signal;
  const char* starts;  // what each start was told, one line each
};

class WindowSupervision : public ::testing::TestWithParam<WindowEndCase> {};

TEST_P(WindowSupervision, StartsTheWindowAgainOnlyAfterACrash) {
  const WindowEndCase& end = GetParam();
  testing::TempDirectory directory;
  const auto ended = support::run_process(supervised_run(end.how, directory.path()));
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(ended->status.code, end.code) << ended->stderr_bytes;
  EXPECT_EQ(ended->status.signal, end.signal) << ended->stderr_bytes;
  EXPECT_EQ(testing::read_file(directory.path() / "starts"), end.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WindowSupervision,
    ::testing::Values(
        // Started again, told why, and the supervisor ends as the new one does.
        WindowEndCase{"ACrashStartsItAgain", "crash-once", 7, std::nullopt, "0\n5\n"},
        // Three restarts within a minute, then it ends as the window did.
        WindowEndCase{"OneThatKeepsCrashingIsNotStartedInALoop", "keeps-crashing", std::nullopt, SIGSEGV,
                "0\n11\n11\n11\n"},
        WindowEndCase{"AKillIsNoCrash", "killed", std::nullopt, SIGKILL, "0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ended from outside, the window process is asked to end (and ends as when
// its window is closed); the supervisor ends with its status.
TEST(WindowSupervision, PassesAnEndAskedFromOutsideToTheWindow) {
  testing::TempDirectory directory;
  auto child = support::ChildProcess::spawn(supervised_run("waits", directory.path()));
  ASSERT_TRUE(child) << child.error();
  for (int wait = 0; wait < 400 && !fs::exists(directory.path() / "ready"); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(fs::exists(directory.path() / "ready"));
  ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
  std::optional<support::ExitStatus> status;
  for (int wait = 0; wait < 800 && !status; ++wait) {
    const auto ended = child->try_wait();
    ASSERT_TRUE(ended) << ended.error();
    status = *ended;
    if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!status) (void)child->kill();
  ASSERT_TRUE(status) << "the supervisor did not end within 20 s of SIGTERM";
  EXPECT_EQ(status->code, 3);
  EXPECT_EQ(status->signal, std::nullopt);
  EXPECT_EQ(testing::read_file(directory.path() / "starts"), "0\n");
}

TEST(WindowSupervision, TellsCrashesFromEndsOnPurpose) {
  for (const int crash : {SIGTRAP, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) EXPECT_TRUE(is_crash_signal(crash)) << crash;
  for (const int end : {SIGTERM, SIGINT, SIGHUP, SIGKILL, SIGPIPE}) EXPECT_FALSE(is_crash_signal(end)) << end;
}

}  // namespace
}  // namespace quorvanta::app
