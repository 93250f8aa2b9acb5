/*
 * Runs real child processes and checks what comes back: the bytes of both streams, the exit code
 * or signal, and the text of a failure to start. A test fills a ProcessSpec, often through
 * shell(), and hands it to run_process with limits such as a deadline or an output cap; the last
 * test holds a ChildProcess itself. A child that ran and failed still yields a value with its
 * status, while one that could not be started yields an error.
 */
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_liveness.hpp"

namespace quorvanta::support {
namespace {

using namespace std::chrono_literals;

// The script is a single argument after -c. An argument added later becomes $0 in the script,
// which the NUL test relies on.
ProcessSpec shell(std::string script) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  spec.arg("-c").arg(std::move(script));
  return spec;
}

TEST(RunProcess, CollectsBothStreamsAndTheExitCode) {
  const auto output = run_process(shell("printf out; printf err >&2; exit 3"));
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->stdout_bytes, "out");
  EXPECT_EQ(output->stderr_bytes, "err");
  EXPECT_EQ(output->status.code, 3);
  EXPECT_FALSE(output->status.success());
}

TEST(RunProcess, ArgumentsAreNeverInterpretedByAShell) {
  ProcessSpec spec;
  spec.program = "printf";  // found on PATH
  // The format prints a bar after each argument, so one bar at the very end shows that the text
  // arrived as one argument, spaces and quotes included.
  spec.arg("%s|").arg("$(echo no) ; `x` 'q'");
  EXPECT_EQ(run_process(spec)->stdout_bytes, "$(echo no) ; `x` 'q'|");
}

TEST(RunProcess, AppliesEnvironmentChangesAndWorkingDirectory) {
  testing::TempDirectory directory;
  testing::ScopedEnvironment environment;
  environment.set("QUORVANTA_TEST_INHERITED", "yes").set("QUORVANTA_TEST_REMOVED", "yes");
  // ${NAME-unset} gives "unset" only for a variable that is absent, not for an empty one, so
  // removal is told apart from clearing.
  auto spec = shell("printf '%s,%s,%s,%s' \"$QUORVANTA_TEST_INHERITED\" \"${QUORVANTA_TEST_REMOVED-unset}\" "
                    "\"$QUORVANTA_TEST_SET\" \"$(pwd)\"");
  spec.set_env("QUORVANTA_TEST_SET", "first").set_env("QUORVANTA_TEST_SET", "last");
  spec.remove_env("QUORVANTA_TEST_REMOVED");
  spec.working_directory = directory.path();
  // The expected path is resolved because the system's temporary directory may be reached through
  // a link.
  EXPECT_EQ(run_process(spec)->stdout_bytes,
            "yes,unset,last," + std::filesystem::canonical(directory.path()).string());
}

TEST(RunProcess, StandardInputIsTheNullDeviceUnlessPiped) {
  // cat ends at once on the null device; on an inherited terminal it would wait for typing.
  EXPECT_EQ(run_process(shell("cat"))->stdout_bytes, "");
}

TEST(RunProcess, FeedsLargeInputWhileDrainingLargeOutput) {
  // More than any pipe buffer in both directions at once.
  std::string input(4 << 20, 'q');
  // The child writes while it reads. If all 4 MiB were sent before any output was collected, the
  // child would block on its full stdout, stop reading, and both sides would wait for each other.
  auto spec = shell("cat; cat /dev/zero | head -c 3000000 >&2");
  spec.stdin_mode = StdinMode::Piped;
  const auto output = run_process(spec, {.input = input});
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->stdout_bytes.size(), input.size());
  EXPECT_EQ(output->stderr_bytes.size(), 3'000'000u);
  EXPECT_FALSE(output->input_error.has_value());
}

TEST(RunProcess, ReportsInputThatTheChildDidNotRead) {
  auto spec = shell("exit 0");
  spec.stdin_mode = StdinMode::Piped;
  // The input must be larger than a pipe's buffer: a few bytes could be written in full before the
  // child exits, and no error would show.
  const auto output = run_process(spec, {.input = std::string(1 << 20, 'x')});
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->input_error.has_value());
}


TEST(RunProcess, KillsTheWholeGroupAtTheDeadline) {
  testing::TempDirectory directory;
  const auto pid_file = directory / "grandchild.pid";
  // The shell starts a grandchild that writes its pid, waits until it is written,
  // and sleeps past the deadline.
  auto spec = shell("sh -c 'echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\"; exec sleep 30' '" +
                    pid_file.string() + "' & while [ ! -e '" + pid_file.string() +
                    "' ]; do sleep 0.01; done; sleep 30");
  // The sleeping grandchild is a separate process, so killing the shell alone would leave it
  // running. It shares the shell's group, and exec keeps the pid it wrote.
  spec.own_process_group = true;
  // On a busy machine the grandchild may not have started by the deadline;
  // then the run proves nothing and is repeated with a later one.
  for (const auto deadline : {1s, 5s, 30s}) {
    const auto output = run_process(spec, {.deadline = deadline});
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->timed_out);
    EXPECT_EQ(output->status.signal, SIGKILL);
    // The pid file appears by a rename, so once it exists it holds the whole pid.
    if (std::filesystem::exists(pid_file)) break;
  }
  std::ifstream written(pid_file);
  pid_t grandchild = 0;
  ASSERT_TRUE(written >> grandchild) << "the grandchild did not start before the deadline";
  EXPECT_TRUE(testing::process_ends(grandchild)) << "grandchild " << grandchild << " outlived its group";
}

TEST(RunProcess, CapsEachStreamAndKeepsDraining) {
  // Of 100000 bytes 1000 are kept. The rest must still be read, or head would block on a full pipe
  // or fail on a closed one and not exit with success.
  const auto output = run_process(shell("head -c 100000 /dev/zero"), {.output_cap = 1000});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->stdout_bytes.size(), 1000u);
  EXPECT_TRUE(output->output_truncated);
  EXPECT_TRUE(output->status.success());
}

TEST(RunProcess, AMissingProgramIsTheSystemError) {
  ProcessSpec spec;
  // A bare name is searched for on PATH and one with a slash is opened as given; both end in the
  // same error.
  spec.program = "quorvanta-no-such-program";
  EXPECT_EQ(run_process(spec).error(), "No such file or directory (os error 2)");
  spec.program = "/nonexistent/dir/tool";
  EXPECT_EQ(run_process(spec).error(), "No such file or directory (os error 2)");
}

// A NUL would end the text the program sees; "rm a\0/b" must not become "rm a".
TEST(RunProcess, ANulInTheCommandLineIsRefusedBeforeStarting) {
  testing::TempDirectory directory;
  const auto marker = directory / "ran";
  ProcessSpec in_argument = shell("touch \"$0\"");
  // Cut at the NUL, this argument would be exactly the marker's path and touch would create it, so
  // the missing marker proves that nothing ran.
  in_argument.arg(marker.string() + std::string(1, '\0') + "rest");
  ProcessSpec in_program;
  in_program.program = std::string("/bin/sh") + std::string(1, '\0') + "x";
  in_program.arg("-c").arg("touch " + marker.string());
  for (const auto& spec : {in_argument, in_program}) {
    EXPECT_EQ(run_process(spec).error(), "the command line holds a NUL character");
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ChildProcess, IsKilledAndReapedWhenDropped) {
  pid_t pid = -1;
  {
    auto child = ChildProcess::spawn(shell("sleep 30"));
    ASSERT_TRUE(child);
    pid = child->pid();
    // No status yet means the child is still running, so the end of the scope has a live process
    // to deal with.
    EXPECT_FALSE(child->try_wait()->has_value());
  }
  // Reaped: the pid no longer names a child of ours.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  // A child killed but not waited for would have made waitpid return its pid instead of failing
  // with ECHILD.
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace quorvanta::support
