// Asking the remote for a branch's commit before a workflow runs, and pushing it.

#include <gtest/gtest.h>

#include "remote_actions/remote_repository.hpp"
#include "remote_actions/remote_test_texts.hpp"
#include "remote_actions/workflow_branch_push.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::kNothingToUndo;
using testing::kRemoteChangeUndoBarrier;
using testing::RemoteRepository;
using testing::trimmed;

// Checks the plan that precedes a workflow run and the push that follows it. The plan compares the
// local branch with the remote's current answer and reports whether a push is needed and how many
// commits are missing there. The push takes the head from the plan and goes ahead only while the
// branch still points to it. Between the two, the parser of the remote's answer is tested on plain
// text.
Json plan_for(RemoteRepository& repo, const std::string& branch) {
  return repo.ok("plan_workflow_branch_push", {{"branch", branch}, {"remote", "origin"}});
}

// `unpushed` is JSON rather than a number because the count can be null, meaning that a push is
// needed but its size is unknown.
Json expected_plan(const std::string& branch, const std::string& head, bool needs_push,
                   Json unpushed) {
  return {{"contractVersion", 1}, {"branch", branch},        {"remote", "origin"},
          {"head", head},         {"needsPush", needs_push}, {"unpushedCommits", unpushed}};
}

TEST(WorkflowBranchPlan, ComparesTheLocalBranchWithWhatTheRemoteHas) {
  RemoteRepository repo;
  // A branch that does not exist locally gives a null plan, not a refusal.
  EXPECT_EQ(plan_for(repo, "nowhere"), Json(nullptr));

  // The remote has no such branch: every commit of the branch counts.
  repo.git({"checkout", "-q", "-b", "topic"});
  const auto topic = repo.commit("topic", {{"t.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  // The count is 2, the first commit and the new one, although origin already has the first
  // through main.
  EXPECT_EQ(plan_for(repo, "topic").dump(), expected_plan("topic", topic, true, 2).dump());

  // The remote holds the local commit.
  EXPECT_EQ(plan_for(repo, "main").dump(), expected_plan("main", repo.first, false, 0).dump());

  // The remote is ahead on a commit never fetched: nothing can be counted.
  repo.publish("colleague");
  // The remote's commit is not in the local object store, so the two histories cannot be compared:
  // the push counts as needed and the number stays null.
  EXPECT_EQ(plan_for(repo, "main").dump(), expected_plan("main", repo.first, true, nullptr).dump());

  // Fetched, the remote's commit contains the local one: nothing to push.
  repo.git({"fetch", "-q", "origin"});
  EXPECT_EQ(plan_for(repo, "main").dump(), expected_plan("main", repo.first, false, 0).dump());

  // Diverged: the local commit is missing there.
  const auto local = repo.commit("local", {{"l.txt", "1\n"}});
  // Only the local side is counted: the colleague's commit does not add to the 1.
  EXPECT_EQ(plan_for(repo, "main").dump(), expected_plan("main", local, true, 1).dump());
  EXPECT_TRUE(repo.logged().empty());
}

TEST(WorkflowBranchPlan, Refusals) {
  RemoteRepository repo;
  // The remote name is not trimmed, so a leading space makes it another, unknown remote.
  EXPECT_EQ(repo.refused("plan_workflow_branch_push", {{"branch", "main"}, {"remote", " origin"}}),
            "remote ` origin` is not configured");
  EXPECT_EQ(repo.refused("plan_workflow_branch_push", {{"branch", "a..b"}, {"remote", "origin"}}),
            "invalid branch name `a..b`");
  // The plan is read-only and works while an operation is in progress.
  repo.make_conflict();
  EXPECT_EQ(plan_for(repo, "main")["needsPush"], true);
}

TEST(WorkflowBranchPlan, TheRemoteAnswerIsReadStrictly) {
  const std::string sha1(40, 'a');
  const std::string sha256(64, 'B');
  struct Case {
    std::string answer;
    std::optional<std::string> commit;  // none: refused
    bool refused;
  };
  // A blank answer means that the remote has no such branch, which is a valid result without a
  // commit. One unexpected line refuses the whole answer, even beside a correct one: the fifth
  // case adds a ref that merely ends in `refs/heads/topic`.
  const std::vector<Case> cases = {
      {"", std::nullopt, false},
      {" \n\t", std::nullopt, false},
      {sha1 + "\trefs/heads/topic\n", sha1, false},
      {sha256 + "\trefs/heads/topic\r\n", sha256, false},
      {sha1 + "\trefs/heads/topic\n" + sha1 + "\trefs/heads/x/refs/heads/topic\n", std::nullopt, true},
      {sha1 + "\trefs/heads/other\n", std::nullopt, true},
      {std::string(39, 'a') + "\trefs/heads/topic\n", std::nullopt, true},
      {"warning: something\n" + sha1 + "\trefs/heads/topic\n", std::nullopt, true},
  };
  for (const auto& test : cases) {
    const auto parsed = parse_remote_branch_answer(test.answer, "topic");
    if (test.refused) {
      ASSERT_FALSE(parsed) << test.answer;
      EXPECT_EQ(parsed.error().message(),
                "Git failed: Unexpected remote branch response; workflow was not started.");
    } else {
      ASSERT_TRUE(parsed) << test.answer;
      // The parsed result holds an optional, so this also compares "no such branch" with an empty
      // expectation.
      EXPECT_EQ(*parsed, test.commit) << test.answer;
    }
  }
}

TEST(WorkflowBranchPush, PushesTheReviewedHead) {
  RemoteRepository repo;
  repo.git({"branch", "topic"});
  repo.git({"checkout", "-q", "topic"});
  const auto head = repo.commit("topic", {{"t.txt", "1\n"}});
  const auto answer = repo.ok("push_workflow_branch",
                              {{"branch", "topic"}, {"remote", "origin"}, {"expectedHead", head}});
  EXPECT_EQ(answer["contractVersion"], 1);
  // The commit id is the source of the push, so the remote receives the reviewed commit and not
  // whatever the branch points to by then.
  EXPECT_EQ(repo.logged(),
            (std::vector<std::string>{"git push --progress origin " + head + ":refs/heads/topic"}));
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "topic"})), head);
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
  // The plan now finds the pushed commit on the remote, which closes the circle.
  EXPECT_EQ(plan_for(repo, "topic")["needsPush"], false);
}

TEST(WorkflowBranchPush, ALocalMoveOrAGitRefusalPushesNothing) {
  RemoteRepository repo;
  const auto reviewed = repo.commit("reviewed", {{"r.txt", "1\n"}});
  repo.commit("later", {{"l.txt", "1\n"}});
  const auto before = repo.state();
  // The commit named here is still in main's history, but it is no longer the tip. A branch that
  // does not exist gets the same text.
  EXPECT_EQ(repo.refused("push_workflow_branch",
                         {{"branch", "main"}, {"remote", "origin"}, {"expectedHead", reviewed}}),
            "The selected branch changed. Check it again before pushing and running the "
            "workflow.");
  EXPECT_EQ(repo.refused("push_workflow_branch",
                         {{"branch", "gone"}, {"remote", "origin"}, {"expectedHead", reviewed}}),
            "The selected branch changed. Check it again before pushing and running the "
            "workflow.");
  EXPECT_TRUE(repo.logged().empty());

  // The remote diverged: Git refuses the plain push.
  repo.publish("colleague");
  // The current tip passes the local check, so the refusal below can come only from Git, which
  // rejects an update that is not a fast-forward.
  const auto head = trimmed(repo.git({"rev-parse", "main"}));
  const auto refusal = repo.refused(
      "push_workflow_branch", {{"branch", "main"}, {"remote", "origin"}, {"expectedHead", head}});
  EXPECT_NE(refusal.find("[rejected]"), std::string::npos) << refusal;
  EXPECT_EQ(repo.state(), before);
  // A rejected push leaves no undo barrier, in contrast to the successful one above.
  EXPECT_EQ(repo.undo().error(), kNothingToUndo);
}

}  // namespace
}  // namespace quorvanta::remote_actions
