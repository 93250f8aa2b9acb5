// Git fetching over SSH through the role, offline: the stand-in `ssh` runs
// the remote command (git-upload-pack) locally against a bare repository.

#include <gtest/gtest.h>

#include "support/build_paths.hpp"
#include "git_authentication/detail/ssh_variant.hpp"
#include "process_environment/process_environment.hpp"
#include "support/git_fixture.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/ssh_stand_in.hpp"
#include "support/stand_in.hpp"
#include "support/process_scopes.hpp"
#include "support/temp_directory.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::git_authentication {
namespace {

using quorvanta::testing::GitFixture;
using quorvanta::testing::read_file;
using quorvanta::testing::ScopedEnvironment;
using quorvanta::testing::ScopedToolConfiguration;
using quorvanta::testing::write_script;

constexpr std::string_view kSelectedKeyOptionLines =
    "-F\nnone\n-o\nIdentitiesOnly=yes\n-o\nStrictHostKeyChecking=yes\n-o\nBatchMode=yes\n-i\n";

// Three repositories take part: remote_ makes the commit, bare_ is the clone that the SSH URL
// points at, and local_ fetches from it. A test prepares a Git command, passes it to fetch, then
// compares the recorded SSH arguments and checks that the commit arrived.
class GitOverSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& root = local_.root();
    commit_ = remote_.commit("first", {{"a.txt", "1\n"}});
    bare_ = root / "remote.git";
    // Cloned after the commit, since a bare clone made earlier would not contain it.
    local_.git({"clone", "-q", "--bare", remote_.path().string(), bare_.string()});

    quorvanta::testing::write_file(root / "key", "private key\n");
    // The script writes its arguments to the file named by SSH_RECORD and then runs the remote
    // command, so one fetch yields both a record to compare and real objects.
    quorvanta::testing::use_ssh_stand_in(
        environment_, root.path(),
        std::string("printf '%s\\n' \"$@\" > \"$SSH_RECORD\"\n") + quorvanta::testing::kRunRemoteCommand)
        .set("SSH_RECORD", (root / "record").string());
  }

  void select_key() {
    // Has to happen before git_command, which reads the selected key while it prepares the
    // environment.
    tool_configuration::state()->get().lock()->config.github_ssh_key = local_.root() / "key";
  }

  // Fetches main of the URL into refs/remotes/origin/main.
  std::expected<std::string, std::string> fetch(support::ProcessSpec command,
                                                const std::string& url) {
    command.arg("-C").arg(local_.path().string()).arg("fetch").arg("-q").arg(url);
    command.arg("main:refs/remotes/origin/main");
    const auto output = support::run_process(command);
    if (!output) return std::unexpected(output.error());
    if (!output->status.success()) return std::unexpected(output->stderr_bytes);
    return read_file(local_.root() / "record");
  }

  std::string fetched() const {
    // Keeps the 40 hex digits of the object name and drops the newline that rev-parse prints.
    return local_.git({"rev-parse", "refs/remotes/origin/main"}).substr(0, 40);
  }

  GitFixture remote_;
  GitFixture local_;
  std::filesystem::path bare_;
  std::string commit_;
  ScopedEnvironment environment_;
  ScopedToolConfiguration tool_configuration_scope_;
};

TEST_F(GitOverSsh, GitHubConnectionsUseOnlyTheSelectedKey) {
  select_key();
  auto command = process_environment::git_command();
  ASSERT_TRUE(command) << command.error();

  // The bare path is absolute, so it supplies the slash after the host. The mixed-case host still
  // selects the key, yet reaches ssh as it was written.
  const auto recorded = fetch(*command, "ssh://git@GitHub.com" + bare_.string());
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ(*recorded, std::string(kSelectedKeyOptionLines) + (local_.root() / "key").string() +
                           "\n-o\nSendEnv=GIT_PROTOCOL\ngit@GitHub.com\ngit-upload-pack '" +
                           bare_.string() + "'\n");
  EXPECT_EQ(fetched(), commit_);
}

TEST_F(GitOverSsh, AutomaticRunsElsewhereCannotPrompt) {
  auto command = process_environment::git_command();
  ASSERT_TRUE(command) << command.error();
  ASSERT_TRUE(process_environment::configure_automatic_git(*command));

  // With no key selected and another host, the two options against prompting come first and Git's
  // own arguments follow, with the URL's port passed as -p 2222.
  const auto recorded = fetch(*command, "ssh://git@example.test:2222" + bare_.string());
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ(*recorded,
            "-o\nBatchMode=yes\n-o\nStrictHostKeyChecking=yes\n-o\nSendEnv=GIT_PROTOCOL\n-p\n2222\n"
            "git@example.test\ngit-upload-pack '" +
                bare_.string() + "'\n");
  EXPECT_EQ(fetched(), commit_);
}

TEST_F(GitOverSsh, AnExecutablePathWithAQuoteReachesTheRoleIntact) {
  const auto executable = local_.root() / "it's here" / "quorvanta";
  std::filesystem::create_directories(executable.parent_path());
  // The role runs from this copy, so the path with a space and a quote is really executed and not
  // just formatted.
  std::filesystem::copy_file(testing::application_executable(), executable);
  select_key();
  auto command = process_environment::git_command();
  ASSERT_TRUE(command) << command.error();
  // Replaces the value git_command set, which points at the executable's usual path.
  command->set_env("GIT_SSH_COMMAND", detail::git_ssh_command_text(executable));
  // Git hands this text to a shell. Inside single quotes a quote must be written as '\'', which
  // closes the string, adds an escaped quote and opens it again.
  EXPECT_EQ(command->environment_value("GIT_SSH_COMMAND"),
            "'" + local_.root().path().string() + "/it'\\''s here/quorvanta' --quorvanta-git-ssh");

  const auto recorded = fetch(*command, "ssh://git@github.com" + bare_.string());
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_TRUE(recorded->starts_with(kSelectedKeyOptionLines)) << *recorded;
  EXPECT_EQ(fetched(), commit_);
}

}  // namespace
}  // namespace quorvanta::git_authentication
