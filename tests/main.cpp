// The test binary's entry. Git started by the code under test may run this
// very binary as its SSH program (the SSH policy names the running
// executable), so roles are selected here as the application's entry does.
// A Claude Code session started by a test runs it as the permission prompt
// server too, and as the stand-in for Claude Code itself. One test runs it
// as a process that ends while background work is in flight, and one as a
// stand-in window under the window supervisor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/ending_process.hpp"
#include "app/supervised_window.hpp"
#include "app/roles.hpp"
#include "claude/claude_stand_in.hpp"
#include "support/process_state.hpp"
#include "support/skip_policy.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (quorvanta::app::run_helper_role(arguments)) return 0;
  // Claude Code's tests run this binary as the agent (see claude_stand_in.hpp).
  if (const auto status = quorvanta::claude::test::run_claude_stand_in(arguments)) return *status;
  // A process that ends while background work is in flight (app/ending_process.hpp).
  if (const auto status = quorvanta::testing::run_ending_process(arguments)) return *status;
  // A stand-in window under the window supervisor (app/supervised_window.hpp).
  if (const auto status = quorvanta::testing::run_supervised_window(arguments)) return *status;
  ::testing::InitGoogleTest(&argc, argv);
  const char* ci = std::getenv("CI");
  auto* skips = new quorvanta::testing::SkipPolicy(ci != nullptr && std::string_view(ci) == "true");
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  listeners.Append(skips);  // the listener list owns it
  // A test that leaves a process-wide choice behind fails (support/process_state.hpp).
  listeners.Append(new quorvanta::testing::ProcessStateCheck());
  const int status = RUN_ALL_TESTS();
  return skips->violated() ? 1 : status;
}
