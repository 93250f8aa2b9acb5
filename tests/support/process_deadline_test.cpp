#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
}  // namespace quorvanta::support
