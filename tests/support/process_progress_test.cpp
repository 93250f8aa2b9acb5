// The no-progress rule judges a child by what its processes do, never by how
// long it runs: one that waits on nothing that comes is stopped within its
// window and says what it waited on; one that works, however slowly, runs to
// its end.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/fifo.hpp"
#include "support/process.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::support {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 300ms;

ProcessSpec watched_shell(const std::string& script) {
  ProcessSpec command;
  command.program = "/bin/sh";
  command.arg("-c").arg(script);
  command.no_progress = NoProgressRule{.window = kWindow};
  return command;
}

struct Case {
  const char* name;
  const char* script;
};

// Each works for ten windows or more, and is judged by its CPU time, its
// writes or its wait for this reader, which hold however busy the machine is.
TEST(NoProgressRule, AChildThatWorksSlowlyRunsToItsEnd) {
  const Case cases[] = {
      {"burning CPU", "end=$(( $(date +%s) + 4 )); while [ $(date +%s) -lt $end ]; do :; done; echo done"},
      {"writing slowly", "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do echo $i; sleep 0.2; done; echo done"},
      {"a child of its own working", "sh -c 'end=$(( $(date +%s) + 4 )); while [ $(date +%s) -lt $end ]; do :; done'; echo done"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    const auto output = run_process(watched_shell(script));
    ASSERT_TRUE(output) << output.error();
    EXPECT_FALSE(output->stuck);
    EXPECT_TRUE(output->status.success());
    EXPECT_TRUE(output->stdout_bytes.ends_with("done\n")) << output->stdout_bytes;
  }
}

// A child blocked writing its output while this reader takes its time waits
// for the reader, not on anything of its own.
TEST(NoProgressRule, AChildWaitingForItsReaderIsNotStuck) {
  auto child = ChildProcess::spawn(watched_shell("head -c 1000000 /dev/zero"));
  ASSERT_TRUE(child) << child.error();
  std::this_thread::sleep_for(kWindow * 6);
  const auto output = run_to_end(*child);
  ASSERT_TRUE(output) << output.error();
  EXPECT_FALSE(output->stuck);
  EXPECT_EQ(output->stdout_bytes.size(), 1000000u);
}

TEST(NoProgressRule, AChildThatWaitsOnNothingIsStoppedAndSaysWhatItWaitedOn) {
  testing::TempDirectory directory;
  const testing::Fifo fifo(directory.path() / "waits");
  struct Stall {
    const char* name;
    std::string script;
    std::optional<std::string> waited_on;
  };
  const Stall stalls[] = {
      {"sleeping", "sleep 60", std::nullopt},
      {"opening a FIFO", "cat '" + fifo.path().string() + "'", fifo.path().string()},
      {"a child of its own opening a FIFO", "sh -c \"cat '" + fifo.path().string() + "'\"; sleep 60",
       fifo.path().string()},
  };
  for (const auto& [name, script, waited_on] : stalls) {
    SCOPED_TRACE(name);
    const auto began = std::chrono::steady_clock::now();
    const auto output = run_process(watched_shell(script));
    ASSERT_TRUE(output) << output.error();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    EXPECT_TRUE(output->stuck);
    EXPECT_EQ(output->status.signal, 9);
    EXPECT_EQ(output->waited_on, waited_on);
  }
}

}  // namespace
}  // namespace quorvanta::support
