// Pushing the checked-out branch through its plan, and single pushes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "remote_actions/push.hpp"
#include "remote_actions/remote_repository.hpp"
#include "remote_actions/remote_test_texts.hpp"

namespace quorvanta::remote_actions {
namespace {

using namespace std::chrono_literals;
using testing::kRemoteChangeUndoBarrier;
using testing::RemoteRepository;
using testing::trimmed;

// Tests pushes to origin, both the reviewed pair plan_push and execute_push and the direct
// commands for a named branch. This helper sends a plan's head, upstream and upstream target back
// together with a mode, and execute_push refuses when they no longer match the repository. A push
// that went through is checked by its logged command line, by the ref inside origin itself and by
// undo, which then answers with the barrier text. A refused plan must leave the repository's state
// as it was.
commands::Answer execute(RemoteRepository& repo, const Json& plan, std::string_view mode) {
  return repo.call("execute_push", {{"expectedHead", plan["head"]},
                                    {"expectedUpstream", plan["upstream"]},
                                    {"expectedUpstreamTarget", plan["upstreamTarget"]},
                                    {"mode", mode}});
}

TEST(PlannedPush, ANewBranchIsPushedWithItsUpstreamSet) {
  RemoteRepository repo;
  // The branch has no upstream and origin does not know it, so the plan has no target to compare
  // with and counts the three commits that origin lacks.
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.commit("feature one", {{"f.txt", "1\n"}});
  repo.commit("feature two", {{"f.txt", "2\n"}});
  const auto head = repo.commit("feature three", {{"f.txt", "3\n"}});
  const auto plan = repo.ok("plan_push");
  EXPECT_EQ(plan.dump(), Json({{"contractVersion", 1},
                               {"branch", "feature"},
                               {"remote", "origin"},
                               {"remoteBranch", "feature"},
                               {"upstream", nullptr},
                               {"head", head},
                               {"upstreamTarget", nullptr},
                               {"localAhead", 3},
                               {"remoteAhead", 0},
                               {"willSetUpstream", true},
                               {"forceWithLeaseAvailable", false},
                               {"remoteCommits", Json::array()}})
                             .dump());
  const auto result = execute(repo, plan, "normal");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(repo.logged(), (std::vector<std::string>{"git push --progress -u origin HEAD:feature"}));
  // Asks origin's own repository, because the remote-tracking branch here would only show what
  // this side believes.
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "feature"})), head);
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);

  const auto again = repo.ok("plan_push");
  EXPECT_EQ(again["upstream"], "origin/feature");
  EXPECT_EQ(again["willSetUpstream"], false);
  EXPECT_EQ(again["upstreamTarget"], head);
  // The push left upstreamTarget equal to head. With nothing ahead the lease mode is refused with
  // the same words as the normal one.
  EXPECT_EQ(execute(repo, again, "forceWithLease").error(),
            "the current branch has no commits to push");
  EXPECT_EQ(execute(repo, again, "normal").error(),
            "the current branch has no commits to push");

  // A branch the remote does not have yet, made of commits it holds: it
  // brings none, and the push still makes the remote's branch.
  repo.git({"checkout", "-q", "-b", "copy"});
  // localAhead is 0 here as it was for `again`, but there the target was known. A missing target
  // means that the push still has a branch to create, so it is allowed.
  const auto copy = repo.ok("plan_push");
  EXPECT_EQ(copy["upstreamTarget"], nullptr);
  EXPECT_EQ(copy["localAhead"], 0);
  ASSERT_TRUE(execute(repo, copy, "normal"));
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "copy"})), head);
  // Its remote-tracking branch gone, the push is offered and runs again.
  repo.git({"update-ref", "-d", "refs/remotes/origin/copy"});
  const auto untracked = repo.ok("plan_push");
  EXPECT_EQ(untracked["upstream"], "origin/copy");
  EXPECT_EQ(untracked["localAhead"], 0);
  const auto pushed = execute(repo, untracked, "normal");
  EXPECT_TRUE(pushed) << pushed.error();
}

TEST(PlannedPush, AFetchedRemoteBranchWithoutUpstreamIsCountedAgainst) {
  RemoteRepository repo;
  repo.publish("on feature", "feature");
  repo.git({"fetch", "-q", "origin"});
  // --no-track leaves the branch without an upstream although it starts at origin/feature.
  repo.git({"checkout", "-q", "--no-track", "-b", "feature", "origin/feature"});
  repo.commit("mine", {{"m.txt", "1\n"}});
  const auto plan = repo.ok("plan_push");
  EXPECT_EQ(plan["upstream"], nullptr);
  // Without an upstream the plan falls back on the fetched branch of the same name. Counting from
  // there gives 1, the local commit alone, and leaves out the published one.
  EXPECT_EQ(plan["upstreamTarget"], trimmed(repo.git({"rev-parse", "origin/feature"})));
  EXPECT_EQ(plan["localAhead"], 1);
  EXPECT_EQ(plan["willSetUpstream"], true);
  ASSERT_TRUE(execute(repo, plan, "normal"));
  EXPECT_EQ(repo.logged(), (std::vector<std::string>{"git push --progress -u origin HEAD:feature"}));
}

TEST(PlannedPush, ADivergedBranchNeedsTheLease) {
  RemoteRepository repo;
  repo.publish("remote one");
  const auto target = repo.publish("remote two");
  repo.git({"fetch", "-q", "origin"});
  // Made on top of the old main after two remote commits were fetched, hence 1 ahead and 2 behind.
  const auto head = repo.commit("local", {{"l.txt", "1\n"}});
  const auto plan = repo.ok("plan_push");
  EXPECT_EQ(plan["localAhead"], 1);
  EXPECT_EQ(plan["remoteAhead"], 2);
  EXPECT_EQ(plan["forceWithLeaseAvailable"], true);
  // What the lease would take off the remote, oldest first.
  EXPECT_EQ(plan["remoteCommits"],
            Json::parse(R"([{"id": ")" + trimmed(repo.git({"rev-parse", "origin/main~1"})) +
                        R"(", "subject": "remote one"}, {"id": ")" + target +
                        R"(", "subject": "remote two"}])"));
  const auto before = repo.state();
  EXPECT_EQ(execute(repo, plan, "normal").error(),
            "the remote branch has commits that are not local; pull first or force push "
            "with lease");
  // Refused before Git is started: the log read further down holds only the forced push.
  EXPECT_EQ(repo.state(), before);
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");

  // The mode may also come as an object whose only key names it.
  ASSERT_TRUE(repo.call("execute_push", {{"expectedHead", plan["head"]},
                                         {"expectedUpstream", plan["upstream"]},
                                         {"expectedUpstreamTarget", plan["upstreamTarget"]},
                                         {"mode", {{"forceWithLease", nullptr}}}}));
  // The lease names the reviewed target outright. Git replaces the remote branch only while it
  // still stands at that commit; a lease without a value would follow the remote-tracking branch,
  // which any later fetch can move.
  EXPECT_EQ(repo.logged(), (std::vector<std::string>{"git push --progress --force-with-lease=refs/heads/main:" +
                                                     target + " origin HEAD:main"}));
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "main"})), head);
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);
}

TEST(PlannedPush, ReviewedStateAndPlanRefusals) {
  struct Case {
    std::string name;
    // Runs between the plan and its execution. The plan comes by reference, so a case can change
    // the repository, the values sent back, or both.
    std::function<void(RemoteRepository&, Json&)> arrange;
    std::string mode;
    std::string refusal;
  };
  const auto review = "branch state changed; review the push action again";
  const std::vector<Case> cases = {
      {"new commit",
       [](RemoteRepository& repo, Json&) { repo.commit("later", {{"later.txt", "1\n"}}); }, "normal",
       review},
      {"fetch moved the target",
       [](RemoteRepository& repo, Json&) {
         // Fetching moves the remote-tracking branch while the local head stays, so the target
         // alone gives the change away.
         repo.publish("remote");
         repo.git({"fetch", "-q", "origin"});
       },
       "normal", review},
      {"upstream removed",
       [](RemoteRepository& repo, Json&) { repo.git({"branch", "-q", "--unset-upstream"}); },
       "normal", review},
      {"upstream sent as none", [](RemoteRepository&, Json& plan) { plan["upstream"] = nullptr; },
       "normal", review},
      {"lease without a fetched target",
       [](RemoteRepository& repo, Json& plan) {
         // Takes away both the upstream and the fetched target, then plans again so that the
         // reviewed values fit. What refuses is then the rule of the lease and not the comparison
         // with the plan.
         repo.git({"branch", "-q", "--unset-upstream"});
         repo.git({"update-ref", "-d", "refs/remotes/origin/main"});
         plan = repo.ok("plan_push");
       },
       "forceWithLease", "force-with-lease requires a fetched remote branch target"},
  };
  for (const auto& test : cases) {
    RemoteRepository repo;
    // Gives the branch something to push, so that no case is refused merely for having no commits.
    repo.commit("ahead", {{"b.txt", "1\n"}});
    auto plan = repo.ok("plan_push");
    test.arrange(repo, plan);
    // Taken after the arrangement, so that the comparison covers only what the refused push did.
    const auto before = repo.state();
    EXPECT_EQ(execute(repo, plan, test.mode).error(), test.refusal) << test.name;
    EXPECT_EQ(repo.state(), before) << test.name;
    EXPECT_TRUE(repo.logged().empty()) << test.name;
  }

  RemoteRepository repo;
  // Without an upstream a single remote can stand in, as origin does in the first test. With two
  // there is no telling which is meant, and with none there is nowhere to push, so the plan
  // refuses both.
  repo.git({"branch", "-q", "--unset-upstream"});
  repo.git({"remote", "add", "second", repo.origin.string()});
  EXPECT_EQ(repo.refused("plan_push"),
            "set an upstream before pushing with multiple remotes");
  repo.git({"remote", "remove", "second"});
  repo.git({"remote", "remove", "origin"});
  EXPECT_EQ(repo.refused("plan_push"), "set an upstream or add a remote before pushing");
}

TEST(PlannedPush, TheRemoteTrackingBranchIsReadByItsFullName) {
  RemoteRepository repo;
  const auto head = repo.commit("ahead", {{"b.txt", "1\n"}});
  // This local branch takes over the short name `origin/main`, which Git resolves to local
  // branches first. Read that way the target would equal the head and localAhead would be 0
  // instead of 1.
  repo.git({"branch", "origin/main", head});
  const auto plan = repo.ok("plan_push");
  EXPECT_EQ(plan["upstreamTarget"], repo.first);
  EXPECT_EQ(plan["localAhead"], 1);
}

TEST(SinglePush, PushesANamedBranchPlainOrWithLease) {
  RemoteRepository repo;
  repo.git({"branch", "topic"});
  // A lease needs a known old value, and topic has no remote-tracking branch yet, so the command
  // is refused before anything is sent.
  EXPECT_EQ(repo.refused("force_push_branch_with_lease", {{"branch", "topic"}, {"remote", "origin"}}),
            "cannot force push `topic` with lease because origin/topic has not been fetched");
  EXPECT_EQ(repo.refused("push_branch", {{"branch", "nowhere"}, {"remote", "origin"}}),
            "local branch `nowhere` does not exist");
  // A name starting with a dash could be taken for an option, here for a forced push.
  EXPECT_EQ(repo.refused("push_branch", {{"branch", "-f"}, {"remote", "origin"}}),
            "invalid branch name `-f`");
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");

  // The blanks around the remote's name are trimmed, as the logged command shows. It is also the
  // only entry, so the three refusals above logged nothing.
  repo.ok("push_branch", {{"branch", "topic"}, {"remote", " origin\t"}});
  EXPECT_EQ(repo.logged(),
            (std::vector<std::string>{"git push --progress origin refs/heads/topic:refs/heads/topic"}));
  EXPECT_EQ(repo.undo().error(), kRemoteChangeUndoBarrier);

  // A colleague moves the remote branch on; the local one is rewritten.
  repo.publish("colleague", "topic");
  repo.git({"checkout", "-q", "topic"});
  const auto rewritten = repo.commit("rewritten", {{"r.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  // Nothing is compared in advance here as the planned push does; Git's own rejection of a push
  // that is no fast-forward comes back as the error.
  const auto rejected = repo.refused("push_branch", {{"branch", "topic"}, {"remote", "origin"}});
  EXPECT_NE(rejected.find("[rejected]"), std::string::npos) << rejected;
  // The lease holds the target this repository last fetched, which is not
  // the colleague's commit.
  const auto stale = repo.refused("force_push_branch_with_lease", {{"branch", "topic"}, {"remote", "origin"}});
  EXPECT_NE(stale.find("stale info"), std::string::npos) << stale;
  // Brings origin/topic up to the colleague's commit. The lease now matches what the remote holds,
  // so the same command goes through and replaces that commit.
  repo.git({"fetch", "-q", "origin"});
  const auto fetched = trimmed(repo.git({"rev-parse", "origin/topic"}));
  repo.ok("force_push_branch_with_lease", {{"branch", "topic"}, {"remote", "origin"}});
  // Reads the last entry, as the log already holds the first push of this test.
  EXPECT_EQ(repo.logged().back(), "git push --progress --force-with-lease=refs/heads/topic:" + fetched +
                                      " origin refs/heads/topic:refs/heads/topic");
  EXPECT_EQ(trimmed(repo.git_in(repo.origin, {"rev-parse", "topic"})), rewritten);
}

TEST(SinglePush, ACancelledPushRecordsNothing) {
  RemoteRepository repo;
  repo.git({"branch", "topic"});
  const auto command = repo.root().path() / "receive-pack";
  // Stands in for the remote's receiving side and does not answer, so the push is still running
  // when it is cancelled.
  testing::write_script(command, "exec sleep 1000\n");
  repo.git({"config", "remote.origin.receivepack", command.string()});
  // The push blocks its thread, so this one is free to look for it. The captured repository must
  // outlive the future.
  auto push = std::async(std::launch::async, [&] { return push_branch(repo.path(), "topic", "origin"); });
  std::optional<std::uint64_t> running;
  for (int attempt = 0; attempt < 1500 && !running; ++attempt) {
    for (const auto& entry : git_operation_log::query(repo.path())) {
      // No other Git operation runs in this repository, so the entry that is not completed is the
      // push. The loop gives it about 30 s to appear.
      if (!entry.completed) running = entry.id;
    }
    if (!running) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(running);
  EXPECT_EQ(repo.call("cancel_git_operation", {{"id", *running}}), Json(true));
  const auto result = push.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("Git operation cancelled."));
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");
  // The quiet rev-parse fails when the ref is missing, and git_in turns that into an exception, so
  // the throw shows that origin did not get the branch.
  EXPECT_THROW(repo.git_in(repo.origin, {"rev-parse", "--verify", "-q", "topic"}), std::runtime_error);
}

}  // namespace
}  // namespace quorvanta::remote_actions
