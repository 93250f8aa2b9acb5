#include "commit_details/capped_run.hpp"

#include <gtest/gtest.h>

namespace quorvanta::commit_details {
namespace {

TEST(CappedRun, KeepsTheHeadOfBothStreamsAndCountsAllOfStandardOutput) {
  support::ProcessSpec spec;
  spec.program = "/bin/sh";
  // Both streams well past a pipe's buffer, so that reading one at a time would stall.
  spec.arguments = {"-c", "head -c 300000 /dev/zero >&2; head -c 2000001 /dev/zero; exit 3"};
  const auto output = run_capped(spec, 1000);
  ASSERT_TRUE(output) << output.error().text;
  EXPECT_EQ(output->status.code, 3);
  EXPECT_EQ(output->stdout_head, std::string(1000, '\0'));
  EXPECT_EQ(output->stdout_byte_count, 2'000'001u);
  EXPECT_EQ(output->stderr_head.size(), 1000u);
}

TEST(CappedRun, TellsAFailedStartApart) {
  support::ProcessSpec spec;
  spec.program = "/nonexistent/program";
  const auto output = run_capped(spec, 10);
  ASSERT_FALSE(output);
  EXPECT_FALSE(output.error().started);
}

}  // namespace
}  // namespace quorvanta::commit_details
