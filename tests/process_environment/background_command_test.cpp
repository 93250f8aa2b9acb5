/*
 * Checks what background_command puts into a new command and into the log, and how
 * configure_automatic_git changes a command so that Git cannot stop to ask. The first test creates
 * its commands, then reads the log file once and looks for a line for each of them.
 */
#include <gtest/gtest.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "process_environment/process_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::process_environment {
namespace {

TEST(BackgroundCommand, LogsTheProgramNameInQuotedDebugForm) {
  quorvanta::testing::TempDirectory config;
  const std::string arguments[] = {"quorvanta", "-v"};
  const quorvanta::testing::ScopedDiagnosticsSwitches diagnostics_switches;
  app_diagnostics::initialize(config.path(), arguments);

  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/git", R"(program="git")"},
      {"gh", R"(program="gh")"},
      {"/opt/tools/", R"(program="tools")"},
      {"/", R"(program="/")"},
      {"/x/we\"ird\\na\tme\x01\xff", R"(program="we\"ird\\na\tme\u{1}\xFF")"},
  };
  for (const auto& [program, message] : cases) {
    const auto command = background_command(program);
    EXPECT_EQ(command.program, program);
    EXPECT_TRUE(command.arguments.empty());
    EXPECT_TRUE(command.environment.empty()) << "no environment of its own";
  }
  const auto log = quorvanta::testing::read_file(*app_diagnostics::log_file_path());
  for (const auto& [program, message] : cases) {
    EXPECT_NE(log.find(" background_command_created " + message + "\n"), std::string::npos)
        << message << "\nin:\n"
        << log;
  }
}

TEST(AutomaticGit, TurnsEveryPromptOff) {
  support::ProcessSpec command;
  // Starts from a piped stdin so that the change to Null can be seen.
  command.stdin_mode = support::StdinMode::Piped;
  ASSERT_TRUE(configure_automatic_git(command));
  EXPECT_EQ(command.stdin_mode, support::StdinMode::Null);
  // An empty value is not the same as no value: the two askpass variables must be present and
  // empty, or the comparison with an optional holding "" fails.
  const std::pair<const char*, const char*> expected[] = {
      {"GIT_TERMINAL_PROMPT", "0"},     {"GCM_INTERACTIVE", "Never"}, {"GCM_GUI_PROMPT", "0"},
      {"SSH_ASKPASS_REQUIRE", "never"}, {"GIT_ASKPASS", ""},          {"SSH_ASKPASS", ""},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(command.environment_value(name), std::optional<std::string>(value)) << name;
  }
}

}  // namespace
}  // namespace quorvanta::process_environment
