#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/process.hpp"

namespace quorvanta::support {
namespace {

TEST(RunProcessDeadline, HoldsAfterTheChildClosedItsOutputs) {
  ProcessSpec command;
  command.program = "/bin/sh";
  command.arg("-c").arg("exec >/dev/null 2>&1; exec /bin/sleep 60");
  const auto began = std::chrono::steady_clock::now();
  const auto output = run_process(command, {.deadline = std::chrono::milliseconds(300)});
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  ASSERT_TRUE(output) << output.error();
  EXPECT_TRUE(output->timed_out);
  EXPECT_EQ(output->status.signal, 9);
}

ProcessSpec sleeping(std::chrono::milliseconds window) {
  ProcessSpec command;
  command.program = "/bin/sleep";
  command.arg("20");
  command.no_progress = NoProgressRule{.window = window};
  return command;
}

// The fault tests run the application in a forked copy of the test process,
// which has only the forking thread: the no-progress rule of a child it
// starts must hold there too, whatever watches the parent had.
TEST(ProcessNoProgress, HoldsInAProcessForkedWithoutExec) {
  auto pending = ChildProcess::spawn(sleeping(std::chrono::minutes(5)));
  ASSERT_TRUE(pending) << pending.error();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto began = std::chrono::steady_clock::now();
    auto bounded = ChildProcess::spawn(sleeping(std::chrono::milliseconds(200)));
    if (!bounded) ::_exit(2);
    (void)bounded->wait();
    const bool cut = std::chrono::steady_clock::now() - began < std::chrono::seconds(10);
    ::_exit(cut && bounded->stuck() ? 0 : 1);
  }
  // Without a watchdog of its own the forked process either waits for the
  // parent's thread for ever or lets its child run to its end.
  int status = 0;
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > given_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the forked process hung starting a bounded child";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the forked process's bounded child ran to its end";
}

}  // namespace
}  // namespace quorvanta::support
