// Deleting a branch on a remote.

#include <gtest/gtest.h>

#include "remote_actions/remote_repository.hpp"
#include "remote_actions/remote_test_texts.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::kNothingToUndo;
using testing::kRemoteChangeUndoBarrier;
using testing::RemoteRepository;
using testing::trimmed;

bool remote_has(const RemoteRepository& repo, const std::string& branch) {
  try {
    repo.git_in(repo.origin, {"rev-parse", "--verify", "-q", "refs/heads/" + branch});
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

TEST(RemoteBranchDeletion, AFetchedBranchIsDeletedUnderALeaseOnItsFetchedTarget) {
  RemoteRepository repo;
  const auto published = repo.publish("feature work", "feature/x");
  repo.git({"fetch", "-q", "origin"});
  const auto answer = repo.ok("delete_remote_branch", {{"branch", "feature/x"}, {"remote", "origin"}});
  EXPECT_EQ(repo.logged(), (std::vector<std::string>{
                               "git push --progress --force-with-lease=refs/heads/feature/x:" +
                               published + " origin --delete feature/x"}));
  EXPECT_FALSE(remote_has(repo, "feature/x"));
  EXPECT_EQ(answer["contractVersion"], 1);
  EXPECT_EQ(answer["repository"]["path"], repo.path().string());
  EXPECT_NE(answer["output"].get<std::string>().find("[deleted]"), std::string::npos) << answer;
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
}

TEST(RemoteBranchDeletion, ABranchNeverFetchedIsDeletedPlainly) {
  RemoteRepository repo;
  repo.publish("feature work", "feature/x");
  repo.ok("delete_remote_branch", {{"branch", "feature/x"}, {"remote", "origin"}});
  EXPECT_EQ(repo.logged(),
            (std::vector<std::string>{"git push --progress origin --delete feature/x"}));
  EXPECT_FALSE(remote_has(repo, "feature/x"));
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
}

TEST(RemoteBranchDeletion, ABranchAnotherCloneMovedAfterTheFetchSurvives) {
  RemoteRepository repo;
  repo.publish("first", "feature");
  repo.git({"fetch", "-q", "origin"});
  const auto moved = repo.publish("second", "feature");
  const auto before = repo.state();
  const auto refusal = repo.refused("delete_remote_branch", {{"branch", "feature"}, {"remote", "origin"}});
  EXPECT_NE(refusal.find("stale info"), std::string::npos) << refusal;
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "feature"})), moved);
  EXPECT_EQ(repo.state(), before);
  EXPECT_EQ(repo.undo().error(), kNothingToUndo);
}

TEST(RemoteBranchDeletion, RefusalsChangeNothing) {
  RemoteRepository repo;
  repo.publish("feature work", "feature");
  repo.git({"fetch", "-q", "origin"});
  struct Case {
    std::string branch;
    std::string remote;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"feature", " origin", "remote ` origin` is not configured"},
      {"feature", "Origin", "remote `Origin` is not configured"},
      {"bad..name", "origin", "invalid branch name `bad..name`"},
      {"-f", "origin", "invalid branch name `-f`"},
      {"", "origin", "invalid branch name ``"},
  };
  const auto before = repo.state();
  for (const auto& test : cases) {
    EXPECT_EQ(repo.refused("delete_remote_branch", {{"branch", test.branch}, {"remote", test.remote}}),
              test.refusal)
        << test.branch << " on " << test.remote;
  }
  EXPECT_TRUE(repo.logged().empty());

  // A branch the remote does not have reaches Git, which refuses it.
  const auto missing = repo.refused("delete_remote_branch", {{"branch", "nowhere"}, {"remote", "origin"}});
  EXPECT_TRUE(missing.starts_with("Git failed: ")) << missing;
  EXPECT_NE(missing.find("nowhere"), std::string::npos) << missing;
  EXPECT_EQ(repo.logged().size(), 1u);

  EXPECT_TRUE(remote_has(repo, "feature"));
  EXPECT_EQ(repo.state(), before);
  EXPECT_EQ(repo.undo().error(), kNothingToUndo);
}

TEST(RemoteBranchDeletion, ABareRepositoryIsRefused) {
  RemoteRepository repo;
  testing::TestApp app;
  EXPECT_EQ(app.call("delete_remote_branch",
                     {{"path", repo.origin.string()}, {"branch", "main"}, {"remote", "origin"}})
                .error(),
            "bare repositories do not support pull or push actions");
}

}  // namespace
}  // namespace quorvanta::remote_actions
