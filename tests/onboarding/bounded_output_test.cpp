#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "onboarding/bounded_output.hpp"
#include "support/temp_directory.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::onboarding {
namespace {

using namespace std::chrono_literals;

support::ProcessSpec shell(const std::string& script) {
  support::ProcessSpec spec;
  spec.program = "/bin/sh";
  spec.arguments = {"-c", script};
  return spec;
}


TEST(BoundedOutput, KeepsEachStreamUpToTheLimit) {
  struct Case {
    const char* script;
    std::optional<std::size_t> stdout_size;  // none: refused as too long
  };
  for (const Case& c : {
           Case{"head -c 65536 /dev/zero", 65'536},
           Case{"head -c 65537 /dev/zero", std::nullopt},
           Case{"head -c 65537 /dev/zero >&2", std::nullopt},
           // Far more than a pipe holds: the readers keep draining, so the writer ends.
           Case{"head -c 10000000 /dev/zero", std::nullopt},
       }) {
    SCOPED_TRACE(c.script);
    auto run = bounded_output(shell(c.script), 30s);
    if (c.stdout_size) {
      ASSERT_TRUE(run) << run.error();
      EXPECT_EQ(run->stdout_bytes.size(), *c.stdout_size);
      EXPECT_TRUE(run->status.success());
    } else {
      ASSERT_FALSE(run);
      EXPECT_EQ(run.error(), kSetupOutputTooLong);
    }
  }
}

TEST(BoundedOutput, AnswersAFailedExitAsACompletedRun) {
  auto run = bounded_output(shell("echo out; echo err >&2; exit 3"), 30s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->status.code, 3);
  EXPECT_EQ(run->stdout_bytes, "out\n");
  EXPECT_EQ(run->stderr_bytes, "err\n");

  support::ProcessSpec missing;
  missing.program = "/nonexistent/ssh-keygen";
  auto failed = bounded_output(missing, 30s);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), support::system_error_text(ENOENT));
}

TEST(BoundedOutput, KillsTheWholeGroupAtTheDeadline) {
  quorvanta::testing::TempDirectory directory;
  const auto pid_file = directory / "grandchild";
  // The sleeper holds no pipe, so only the group's kill ends it; its pid is
  // written whole (a rename) before the shell sleeps past the deadline.
  const auto script = "sleep 100 >/dev/null 2>&1 & echo $! > '" + pid_file.string() + ".part' && mv '" + pid_file.string() +
                      ".part' '" + pid_file.string() + "'; exec sleep 100";
  // On a busy machine the shell may not have started its sleeper by the
  // deadline; then the run proves nothing and is repeated with a later one.
  for (const auto deadline : {500ms, 5000ms, 30000ms}) {
    auto run = bounded_output(shell(script), deadline);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), kSetupTimedOut);
    if (std::filesystem::exists(pid_file)) break;
  }
  ASSERT_TRUE(std::filesystem::exists(pid_file)) << "the sleeper did not start before the deadline";
  const pid_t grandchild = std::stoi(quorvanta::testing::read_file(pid_file));
  EXPECT_TRUE(quorvanta::testing::process_ends(grandchild)) << "sleeper " << grandchild << " outlived its group";
}

TEST(BoundedOutput, ADescendantHoldingThePipesDoesNotHoldTheRun) {
  quorvanta::testing::TempDirectory directory;
  const auto pid_file = directory / "grandchild";
  // The shell exits at once; its background sleeper inherited both pipes.
  auto run = bounded_output(shell("sleep 100 & echo $! > '" + pid_file.string() + "'; echo done"), 60s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_bytes, "done\n");
  EXPECT_TRUE(quorvanta::testing::process_ends(std::stoi(quorvanta::testing::read_file(pid_file))));
}

}  // namespace
}  // namespace quorvanta::onboarding
