#include <gtest/gtest.h>

#include "git_authentication/git_authentication.hpp"
#include "process_environment/process_environment.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/process_scopes.hpp"
#include "support/temp_directory.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::git_authentication {
namespace {

using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::ScopedToolConfiguration;
using quorvanta::testing::TempDirectory;
using quorvanta::testing::write_script;

class SshPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    write_script(directory_ / "shell", "exit 0\n");
    write_script(directory_ / "bin/ssh", "exit 0\n");
    write_script(directory_ / "bin/git", "exit 0\n");
    quorvanta::testing::write_file(directory_ / "key", "private key\n");
    environment_.set("SHELL", (directory_ / "shell").string())
        .set("PATH", (directory_ / "bin").string() + ":/usr/bin:/bin")
        .set("GIT_SSH_COMMAND", "ssh -v")
        .set("GIT_SSH", "")
        .unset("GIT_SSH_VARIANT")
        .unset("QUORVANTA_GIT")
        .unset("QUORVANTA_BUNDLED_GIT_DIR");
    tool_configuration::initialize(directory_ / "config");
  }

  void select_key(std::optional<std::filesystem::path> key) {
    // Passing no path clears the selection.
    tool_configuration::state()->get().lock()->config.github_ssh_key = std::move(key);
  }

  static std::optional<std::string> value(const support::ProcessSpec& command, const char* name) {
    // Searches from the end, so when a name was set more than once the latest entry counts.
    for (auto it = command.environment.rbegin(); it != command.environment.rend(); ++it) {
      if (it->name == name) return it->value;
    }
    return std::nullopt;
  }

  TempDirectory directory_;
  ScopedEnvironment environment_;
  ScopedToolConfiguration tool_configuration_scope_;
};

// Neither a selected key nor an automatic run asks for a policy here, so the command must not gain
// a single variable.
TEST_F(SshPolicy, WithoutASelectedKeyAPlainRunIsLeftAlone) {
  support::ProcessSpec command;
  command.program = "/usr/bin/git";
  ASSERT_TRUE(configure_git_ssh_policy(command, false));
  EXPECT_TRUE(command.environment.empty());
}

TEST_F(SshPolicy, PointsGitAtThisExecutableWithTheContextItNeeds) {
  select_key(directory_ / "key");
  support::ProcessSpec command;
  command.program = directory_ / "bin/git";
  ASSERT_TRUE(configure_git_ssh_policy(command, false));

  EXPECT_EQ(value(command, "QUORVANTA_SSH_KEY"), (directory_ / "key").string());
  EXPECT_EQ(value(command, "QUORVANTA_SSH_AUTOMATIC"), "0");
  EXPECT_EQ(value(command, "QUORVANTA_SSH_GIT"), (directory_ / "bin/git").string());
  EXPECT_EQ(value(command, "QUORVANTA_SSH_EXECUTABLE"), (directory_ / "bin/ssh").string());
  EXPECT_EQ(value(command, "QUORVANTA_ORIGINAL_SSH_COMMAND"), "ssh -v");
  // An empty GIT_SSH is passed on as empty, while the unset variant below stays absent; the role
  // can then see what the user really had.
  EXPECT_EQ(value(command, "QUORVANTA_ORIGINAL_SSH"), "");
  EXPECT_EQ(value(command, "QUORVANTA_ORIGINAL_SSH_VARIANT"), std::nullopt);
  const auto ssh_command = value(command, "GIT_SSH_COMMAND").value_or("");
  // The running executable is the test binary, so its quoted absolute path is expected here,
  // followed by the marker that starts the SSH role.
  EXPECT_TRUE(ssh_command.starts_with("'/")) << ssh_command;
  EXPECT_TRUE(ssh_command.ends_with("/quorvanta_tests' --quorvanta-git-ssh")) << ssh_command;
  // Makes Git send OpenSSH-style arguments without guessing the kind of program from the command
  // text.
  EXPECT_EQ(value(command, "GIT_SSH_VARIANT"), "ssh");
}

TEST_F(SshPolicy, PreparedGitCommandsCarryItAndAutomaticRunsOverrideIt) {
  select_key(std::nullopt);
  auto plain = process_environment::git_command();
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->environment_value("QUORVANTA_SSH_AUTOMATIC"), std::nullopt);

  select_key(directory_ / "key");
  auto command = process_environment::git_command();
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(command->environment_value("QUORVANTA_SSH_AUTOMATIC"), "0");
  // Changes the automatic flag from 0 to 1 on a command already prepared; the key and Git path
  // must survive that second pass.
  ASSERT_TRUE(process_environment::configure_automatic_git(*command));
  EXPECT_EQ(command->environment_value("QUORVANTA_SSH_AUTOMATIC"), "1");
  EXPECT_EQ(command->environment_value("QUORVANTA_SSH_KEY"), (directory_ / "key").string());
  EXPECT_EQ(command->environment_value("QUORVANTA_SSH_GIT"), (directory_ / "bin/git").string());
}

TEST_F(SshPolicy, AnUnreadableKeySettingFailsThePreparation) {
  // A poisoned lock makes the settings unreadable. Preparation has to fail then, not go on as if
  // no key were selected, while the availability check just answers false.
  tool_configuration::state()->get().poison();
  EXPECT_EQ(process_environment::git_command().error(),
            "poisoned lock: another task failed inside");
  EXPECT_FALSE(selected_key_available());
}

TEST_F(SshPolicy, ASelectedKeyIsAvailableOnlyAsAFileWithSshOnThePath) {
  EXPECT_FALSE(selected_key_available());
  select_key(directory_ / "key");
  EXPECT_TRUE(selected_key_available());
  // The directory exists but is not a file, so existence alone is not enough.
  select_key(directory_.path());
  EXPECT_FALSE(selected_key_available());
}

}  // namespace
}  // namespace quorvanta::git_authentication
