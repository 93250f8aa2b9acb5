// Fetching and pushing over SSH, offline: the stand-in `ssh` runs the remote
// command (git-upload-pack, git-receive-pack) against the local bare origin.

#include <gtest/gtest.h>

#include "remote_actions/remote_repository.hpp"
#include "support/process_scopes.hpp"
#include "support/scoped_environment.hpp"
#include "support/ssh_stand_in.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::RemoteRepository;
using testing::trimmed;

class RemoteActionsOverSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto root = repo.root().path();
    testing::write_file(root / "key", "private key\n");
    testing::use_ssh_stand_in(environment, root,
                              std::string("printf '%s\\n' \"$@\" > \"$SSH_RECORD\"\n") + testing::kRunRemoteCommand)
        .set("SSH_RECORD", (root / "record").string());
  }

  std::string recorded() const { return testing::read_file(repo.root().path() / "record"); }

  RemoteRepository repo;
  testing::ScopedEnvironment environment;
  testing::ScopedToolConfiguration tool_configuration_scope;
};

TEST_F(RemoteActionsOverSsh, TheAutomaticFetchCannotPrompt) {
  repo.git({"remote", "set-url", "origin", "ssh://git@example.test:2222" + repo.origin.string()});
  const auto published = repo.publish("second");
  repo.ok("fetch_all_remotes", {{"automatic", true}});
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "origin/main"})), published);
  EXPECT_TRUE(recorded().starts_with("-o\nBatchMode=yes\n")) << recorded();
  EXPECT_NE(recorded().find("git-upload-pack '" + repo.origin.string() + "'"), std::string::npos);

  // Started by the user, the fetch reaches the user's own SSH as it is.
  repo.publish("third");
  repo.ok("fetch_all_remotes");
  EXPECT_EQ(recorded().find("BatchMode"), std::string::npos) << recorded();
}

TEST_F(RemoteActionsOverSsh, APushUsesTheSelectedKeyThroughTheRole) {
  tool_configuration::state()->get().lock()->config.github_ssh_key = repo.root().path() / "key";
  repo.git({"remote", "set-url", "origin", "ssh://git@github.com" + repo.origin.string()});
  const auto head = repo.commit("second", {{"b.txt", "1\n"}});
  repo.ok("push_branch", {{"branch", "main"}, {"remote", "origin"}});
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "main"})), head);
  EXPECT_TRUE(recorded().starts_with("-F\nnone\n-o\nIdentitiesOnly=yes\n")) << recorded();
  EXPECT_NE(recorded().find("git-receive-pack '" + repo.origin.string() + "'"), std::string::npos);
}

}  // namespace
}  // namespace quorvanta::remote_actions
