// Pulling branches other than through the planned pull.

#include <gtest/gtest.h>

#include <functional>

#include "git_command/git_command.hpp"
#include "remote_actions/remote_repository.hpp"
#include "tool_compatibility/observations.hpp"
#include "support/own_git.hpp"

namespace quorvanta::remote_actions {
namespace {

using testing::RemoteRepository;
using testing::trimmed;

// Looks the observation up under the path of the Git program in use, and answers false when there
// is no Git command to ask about.
bool worktree_pull_recorded() {
  const auto git = git_command::command();
  return git && tool_compatibility::observation("git", git->program.string(),
                                                "git_worktree_branch_pull")
                    .has_value();
}

TEST(BranchPull, CreatesAMissingBranchWithItsUpstream) {
  RemoteRepository repo;
  const auto published = repo.publish("topic work", "topic");
  // The spaces around the remote's name are dropped, as the logged commands below show.
  const auto result = repo.ok("pull_branch", {{"branch", "topic"}, {"remote", " origin "}});
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "refs/heads/topic"})), published);
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"})), "origin/topic");
  // The fetch names one branch and writes only its remote-tracking ref. The local branch is then
  // created from that ref, which also gives it its upstream.
  EXPECT_EQ(repo.logged(), (std::vector<std::string>{
                               "git fetch --no-write-fetch-head --progress origin +refs/heads/topic:refs/remotes/origin/topic",
                               "git branch --track topic refs/remotes/origin/topic"}));
  // The leading newline shows that the second command's text starts a line of its own after the
  // fetch's output.
  const auto output = result["output"].get<std::string>();
  EXPECT_NE(output.find("\nbranch 'topic' set up to track"), std::string::npos) << output;

  // Level with the remote: only the fetch runs.
  repo.ok("pull_branch", {{"branch", "topic"}, {"remote", "origin"}});
  // Two commands from the first pull plus this one fetch.
  EXPECT_EQ(repo.logged().size(), 3u);
  // Nothing of the planned pull's: no barrier.
  EXPECT_EQ(repo.undo().error(), "there is nothing to undo");
}

TEST(BranchPull, MovesABranchNoWorktreeHasAndLeavesTheCheckoutAlone) {
  RemoteRepository repo;
  repo.git({"branch", "--track", "topic", "origin/main"});
  const auto published = repo.publish("second");
  // An uncommitted edit in the main checkout, which has main and not topic, so the pull has no
  // reason to touch it.
  testing::write_file(repo.path() / "a.txt", "local\n");
  const auto result = repo.ok("pull_local_branch", {{"branch", "topic"}, {"expectedUpstream", "origin/main"}});
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "topic"})), published);
  // The last argument is the value the ref must still have: Git refuses the update if topic has
  // moved from the first commit in the meantime.
  EXPECT_EQ(repo.logged().back(), "git update-ref refs/heads/topic " + published + " " + repo.first);
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "HEAD"})), repo.first);
  EXPECT_EQ(testing::read_file(repo.path() / "a.txt"), "local\n");
  // The answer describes the repository that was asked, whose own HEAD has not moved.
  EXPECT_EQ(result["repository"]["head"]["commit"], repo.first);
}

TEST(BranchPull, FastForwardsTheWorktreeThatHasTheBranch) {
  const testing::OwnGit own_git;  // the observation below is this test's alone
  RemoteRepository repo;
  repo.git({"branch", "--track", "topic", "origin/main"});
  const auto worktree = repo.add_worktree("topic-tree", "topic");
  // An unstaged edit to a tracked file, so the worktree is dirty when its branch is moved.
  testing::write_file(worktree / "a.txt", "unstaged\n");
  const auto published = repo.publish("second");

  const auto result =
      repo.ok("pull_local_branch", {{"branch", "topic"}, {"expectedUpstream", "origin/main"}});
  // The work happens in the linked worktree, but the answer is still about the repository the call
  // named.
  EXPECT_EQ(result["repository"]["path"], repo.path().string());
  EXPECT_EQ(trimmed(repo.git_in(worktree, {"rev-parse", "HEAD"})), published);
  EXPECT_EQ(testing::read_file(worktree / "a.txt"), "unstaged\n");
  // The edit is back in the file and no stash entry remains, so the automatic stash was undone
  // after the merge.
  EXPECT_EQ(repo.git_in(worktree, {"stash", "list"}), "");
  const auto in_worktree = repo.logged(worktree);
  ASSERT_EQ(in_worktree.size(), 3u);
  EXPECT_EQ(in_worktree[0],
            "git stash push --include-untracked -m 'Quorvanta auto-stash before fast-forwarding topic'");
  // The merge is given the exact commit id, not a ref name that could point elsewhere by then.
  EXPECT_EQ(in_worktree[1], "git merge --ff-only " + published);
  EXPECT_TRUE(worktree_pull_recorded());
}

TEST(BranchPull, TheCheckedOutBranchIsFastForwardedInPlace) {
  RemoteRepository repo;
  const auto published = repo.publish("second");
  testing::write_file(repo.path() / "new.txt", "untracked\n");
  repo.ok("pull_branch", {{"branch", "main"}, {"remote", "origin"}});
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "HEAD"})), published);
  // The untracked file survives the fast-forward and no stash entry is left behind.
  EXPECT_EQ(testing::read_file(repo.path() / "new.txt"), "untracked\n");
  EXPECT_EQ(repo.stash_list(), "");
}

TEST(BranchPull, Refusals) {
  struct Case {
    std::string name;
    std::function<void(RemoteRepository&)> arrange;
    std::string command;
    Json arguments;
    // Empty when the refusal is in Git's own words; the loop then looks for a phrase in it instead
    // of comparing the whole text.
    std::string refusal;
  };
  // Puts topic at the first commit with origin/main as its upstream.
  const auto topic = [](RemoteRepository& repo) { repo.git({"branch", "--track", "topic", "origin/main"}); };
  const std::vector<Case> cases = {
      {"option-like branch", [](RemoteRepository&) {}, "pull_branch",
       {{"branch", "-f"}, {"remote", "origin"}}, "invalid branch name `-f`"},
      {"unknown remote", [](RemoteRepository&) {}, "pull_branch",
       {{"branch", "main"}, {"remote", "elsewhere"}}, "remote `elsewhere` is not configured"},
      {"missing on the remote", [](RemoteRepository&) {}, "pull_branch",
       {{"branch", "nowhere"}, {"remote", "origin"}}, ""},
      {"missing branch", [](RemoteRepository&) {}, "pull_local_branch",
       {{"branch", "topic"}, {"expectedUpstream", "origin/main"}}, "local branch `topic` does not exist"},
      {"no upstream", [](RemoteRepository& repo) { repo.git({"branch", "topic"}); }, "pull_local_branch",
       {{"branch", "topic"}, {"expectedUpstream", "origin/main"}}, "set an upstream for `topic` before pulling it"},
      {"upstream changed", topic, "pull_local_branch",
       {{"branch", "topic"}, {"expectedUpstream", "origin/develop"}},
       "upstream for `topic` changed; review the pull action again"},
      {"local upstream",
       [](RemoteRepository& repo) { repo.git({"branch", "--track", "topic", "main"}); }, "pull_local_branch",
       {{"branch", "topic"}, {"expectedUpstream", "main"}}, "upstream for `topic` is not a remote branch"},
      {"remote with a slash",
       [](RemoteRepository& repo) {
         repo.git({"branch", "topic"});
         // The tracking ref is written by hand and the settings below tie it to topic: the refspec
         // maps refs/heads/main to refs/remotes/team/origin/main, which makes that ref the
         // upstream. The refusal names only `team`, the part before the first slash.
         repo.git({"update-ref", "refs/remotes/team/origin/main", repo.first});
         repo.git({"config", "branch.topic.remote", "team/origin"});
         repo.git({"config", "remote.team/origin.fetch", "+refs/heads/*:refs/remotes/team/origin/*"});
         repo.git({"config", "branch.topic.merge", "refs/heads/main"});
       },
       "pull_local_branch", {{"branch", "topic"}, {"expectedUpstream", "team/origin/main"}},
       "remote `team` is not configured"},
  };
  for (const auto& test : cases) {
    // Each case gets a repository of its own, so no arrangement reaches the next one.
    RemoteRepository repo;
    test.arrange(repo);
    // Taken after the arrangement, so that a difference later can only come from the refused
    // command.
    const auto before = repo.state();
    const auto refusal = repo.refused(test.command, test.arguments);
    // This case gets as far as asking the remote, so the refusal comes from Git's fetch.
    if (test.refusal.empty()) {
      EXPECT_NE(refusal.find("couldn't find remote ref"), std::string::npos) << refusal;
    } else {
      EXPECT_EQ(refusal, test.refusal) << test.name;
    }
    EXPECT_EQ(repo.state(), before) << test.name;
  }
}

TEST(BranchPull, ADivergedBranchIsRefusedAfterTheFetch) {
  RemoteRepository repo;
  repo.git({"branch", "--track", "topic", "origin/main"});
  const auto published = repo.publish("second");
  repo.git({"checkout", "-q", "topic"});
  // Topic still starts at the first commit, so its new commit and the published one are siblings
  // and neither contains the other.
  const auto local = repo.commit("local", {{"l.txt", "1\n"}});
  // Back on main, so that topic is checked out nowhere when it is pulled.
  repo.git({"checkout", "-q", "main"});
  EXPECT_EQ(repo.refused("pull_local_branch", {{"branch", "topic"}, {"expectedUpstream", "origin/main"}}),
            "local branch `topic` has diverged from `origin/main` and cannot be fast-forwarded");
  // The tracking ref has moved although the pull was refused: the divergence is judged against
  // what the fetch brought, and the fetch is not taken back.
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "origin/main"})), published);
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "topic"})), local);
}

TEST(BranchPull, AWorktreeThatIsGoneIsNamed) {
  RemoteRepository repo;
  repo.git({"branch", "--track", "topic", "origin/main"});
  const auto worktree = repo.add_worktree("topic-tree", "topic");
  // Only the folder goes. Git's record of the worktree stays and still claims topic, so the branch
  // does not count as one that no worktree has.
  std::filesystem::remove_all(worktree);
  repo.publish("second");
  EXPECT_EQ(repo.refused("pull_local_branch", {{"branch", "topic"}, {"expectedUpstream", "origin/main"}}),
            "cannot pull `topic` because its worktree is unavailable: " + worktree.string());
  // The refusal leaves topic at its old commit; it is not moved by its ref alone.
  EXPECT_EQ(trimmed(repo.git({"rev-parse", "topic"})), repo.first);
}

}  // namespace
}  // namespace quorvanta::remote_actions
