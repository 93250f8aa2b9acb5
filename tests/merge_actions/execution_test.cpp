/*
 * Runs merges through the plan and execute commands against a real repository and checks what they
 * leave behind. Each test first plans a merge, then hands the plan's `head` and `target` back as
 * the expected commits, so that execution can refuse when either has moved since the review.
 * Successful merges are judged by the new commit's parents and message, then undone and compared
 * with a state snapshot taken beforehand. Stopped merges and refusals are checked for what they
 * must not do: record an undoable step or change the repository.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "merge_actions/merge_repository.hpp"

namespace quorvanta::merge_actions {
namespace {

using testing::MergeRepository;
using testing::trimmed;
using testing::write_file;

// Holds a fresh repository for each test, since GoogleTest builds a new fixture object per TEST_F.
// A test may therefore leave a merge or rebase half finished at its end, but inside a loop it has
// to restore the starting state itself.
class MergeExecution : public ::testing::Test {
 protected:
  // Plans the merge of `target` and runs it as reviewed.
  commands::Answer plan_and_merge(const std::string& target, const Json& mode,
                                  const std::string& source_name) {
    // A refusal can come from planning or from execution. Both are returned as the same kind of
    // answer, so a caller that compares the error text doesn't learn which step refused.
    const auto reviewed = repo.plan(target);
    if (!reviewed) return reviewed;
    // The plan goes in unchanged. Tests that need a stale review call `repo.merge` themselves with
    // an edited copy.
    return repo.merge(target, *reviewed, mode, source_name);
  }
  // The commit's message without the line feeds Git ends it with.
  std::string message(const std::string& commit) const {
    return trimmed(repo.git({"log", "-1", "--format=%B", commit}));
  }

  MergeRepository repo;
};

TEST_F(MergeExecution, EachModeMovesHeadAsTheKindAllowsAndCanBeUndone) {
  struct Case {
    std::string target;
    std::string mode;
    std::string parents;  // of the new HEAD
    std::string message;  // of the new HEAD
    std::string undone;
  };
  // The commit message of a merge or squash names the merged commit by its full id, after a blank
  // line. Reading the id from the repository keeps the expectation independent of the ids a run
  // happens to produce.
  const auto sha = [&](const std::string& target) { return "\n\nCommit sha: " + repo.id(target); };
  // The parents tell the modes apart. `ahead` with `default` is a fast-forward: HEAD becomes the
  // existing commit `ahead 2`, so the parent is `ahead1` and the message is that commit's own.
  // `noFastForward` gives the same target a commit with two parents, the old HEAD first. A squash
  // has the old HEAD as its single parent, and its message alone tells what was merged.
  const std::vector<Case> cases = {
      {"ahead", "default", repo.ahead1, "ahead 2", "Undid Merge ahead."},
      {"ahead", "noFastForward", repo.head + " " + repo.ahead2, "Merge ahead into main" + sha("ahead"),
       "Undid Merge ahead."},
      {"clean", "default", repo.head + " " + repo.clean, "Merge clean into main" + sha("clean"),
       "Undid Merge clean."},
      {"clean", "noFastForward", repo.head + " " + repo.clean, "Merge clean into main" + sha("clean"),
       "Undid Merge clean."},
      {"clean", "squashMerge", repo.head, "Squash merge clean into main" + sha("clean"),
       "Undid Squash merge clean."},
      {"ahead", "squashMerge", repo.head, "Squash merge ahead into main" + sha("ahead"),
       "Undid Squash merge ahead."},
  };
  // The rows share one repository, and several of them merge the same target. The undo at the end
  // of each pass is what makes the next row's expected parents hold.
  for (const auto& test : cases) {
    // Taken before planning, so the comparison after the undo covers the plan as well as the
    // merge.
    const auto before = repo.state();
    const auto merged = plan_and_merge(test.target, test.mode, test.target);
    ASSERT_TRUE(merged) << test.target << " " << test.mode << ": " << merged.error();
    const auto head = repo.id("HEAD");
    EXPECT_EQ((*merged)["commit"], head);
    EXPECT_EQ((*merged)["repository"]["head"]["name"], "main");
    EXPECT_EQ((*merged)["repository"]["repositoryState"], "clean");
    EXPECT_FALSE((*merged)["output"].get<std::string>().empty());
    EXPECT_EQ(repo.parents(head), test.parents) << test.mode;
    EXPECT_EQ(message(head), test.message) << test.mode;
    // HEAD must still be attached to `main`: the merge moves the branch and doesn't leave HEAD on
    // a bare commit id.
    EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");

    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ((*undone)["message"], test.undone);
    EXPECT_EQ(repo.state(), before) << test.mode;
  }
  // The fast-forward took HEAD to the target itself.
  ASSERT_TRUE(plan_and_merge("ahead", "default", "ahead"));
  // Redo has to lead back to the same commit id, not to a new commit with equal content.
  EXPECT_EQ(repo.id("HEAD"), repo.ahead2);
  ASSERT_TRUE(repo.undo());
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.id("HEAD"), repo.ahead2);
}

// One merge, reviewed and run, asks merge-tree once: at the review. A merge
// into another branch runs it once more for the tree of its commit.
TEST_F(MergeExecution, OneMergeProbesForConflictsOnce) {
  // Counts logged commands that contain `merge-tree` as a separate word. The blanks on both sides
  // keep a path or message with a longer word from matching.
  const auto probes = [&] {
    const auto runs = repo.logged_runs();
    return std::ranges::count_if(runs, [](const std::string& run) { return run.find(" merge-tree ") != std::string::npos; });
  };
  // Both modes merge a diverged branch, the case in which planning has to probe. Clearing the log
  // first makes the count cover one review and one merge, and the undo at the end makes `clean`
  // unmerged again for the next mode.
  for (const char* mode : {"default", "noFastForward"}) {
    ASSERT_TRUE(git_operation_log::clear(repo.path()));
    ASSERT_TRUE(plan_and_merge("clean", mode, "clean")) << mode;
    EXPECT_EQ(probes(), 1) << mode;
    ASSERT_TRUE(repo.undo());
  }
  // Cleared again because the loop's last merge left its probe in the log; without this the count
  // below would be 3 instead of 2.
  ASSERT_TRUE(git_operation_log::clear(repo.path()));
  const auto reviewed = repo.plan_into("clean");
  ASSERT_TRUE(reviewed);
  ASSERT_TRUE(repo.merge_into("clean", *reviewed, "default"));
  EXPECT_EQ(probes(), 2);
}

// A merge that stops on conflicts is a successful answer with `repositoryState` set to `merge`,
// not an error. No commit was made, so the answer's `commit` is still the old HEAD, and undo is
// refused because there is no finished merge to take back.
TEST_F(MergeExecution, AConflictStopsInTheMergeStateAndRecordsNothing) {
  for (const std::string mode : {"default", "noFastForward"}) {
    const auto merged = plan_and_merge("clash", mode, "clash");
    ASSERT_TRUE(merged) << mode << ": " << merged.error();
    EXPECT_EQ((*merged)["repository"]["repositoryState"], "merge");
    EXPECT_EQ((*merged)["commit"], repo.head);
    EXPECT_NE((*merged)["output"].get<std::string>().find("CONFLICT"), std::string::npos);
    // Both modes log the same command: for a diverged history `default` also passes `--no-ff`. The
    // target is given as a full commit id, so the run merges the reviewed commit even if the
    // branch name has moved. Git's failing exit shows as `failed` in the log although the
    // command's answer is a success.
    EXPECT_EQ(repo.logged_runs().back(),
              "failed git merge --no-edit --no-ff -m 'Merge clash into main\n\nCommit sha: " +
                  repo.clash + "' " + repo.clash);
    EXPECT_FALSE(repo.undo());
    // Planning refuses while a merge is unfinished, so the second mode can't start until this one
    // is aborted.
    repo.git({"merge", "--abort"});
  }
}

// The source name is used in two ways. In the commit message its whitespace runs become single
// blanks and its ends are trimmed, so ` feature\n  one\t` reads `feature one`. The undo message
// repeats the name exactly as it was given.
TEST_F(MergeExecution, MessagesCollapseTheSourceNameAndNameADetachedHead) {
  ASSERT_TRUE(plan_and_merge("clean", "noFastForward", " feature\n  one\t"));
  EXPECT_EQ(message("HEAD"), "Merge feature one into main\n\nCommit sha: " + repo.clean);
  EXPECT_EQ(repo.undo().value()["message"], "Undid Merge  feature\n  one\t.");

  // An empty name falls back to `selected branch` in the commit message, while the undo message
  // simply has nothing in its place.
  ASSERT_TRUE(plan_and_merge("clean", "noFastForward", ""));
  EXPECT_EQ(message("HEAD"), "Merge selected branch into main\n\nCommit sha: " + repo.clean);
  EXPECT_EQ(repo.undo().value()["message"], "Undid Merge .");

  // With a detached HEAD there is no branch to name or to move. The merge advances HEAD alone, the
  // undo brings it back still detached, and `main` stays where it was throughout.
  repo.git({"checkout", "-q", "--detach", "main"});
  ASSERT_TRUE(plan_and_merge("clean", "default", "clean"));
  EXPECT_EQ(message("HEAD"), "Merge clean into detached HEAD\n\nCommit sha: " + repo.clean);
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.id("HEAD"), repo.head);
  EXPECT_EQ(repo.git({"branch", "--show-current"}), "");
  EXPECT_EQ(repo.id("main"), repo.head);
}

TEST_F(MergeExecution, RefusalsChangeNothing) {
  // One valid plan serves both stale cases. Each copy changes a single field to `base`, which is
  // neither HEAD nor the tip of `clean`, so the error can be traced to that field.
  const auto reviewed = repo.plan("clean").value();
  const auto before = repo.state();
  auto stale_head = reviewed;
  stale_head["head"] = repo.base;
  const auto moved_head = repo.merge("clean", stale_head, "default", "clean");
  ASSERT_FALSE(moved_head);
  EXPECT_EQ(moved_head.error(), "HEAD changed; review the merge action again");
  auto stale_target = reviewed;
  stale_target["target"] = repo.base;
  const auto moved_target = repo.merge("clean", stale_target, "default", "clean");
  ASSERT_FALSE(moved_target);
  EXPECT_EQ(moved_target.error(), "repository history changed; review the merge action again");
  EXPECT_EQ(repo.state(), before);

  struct Case {
    std::string target;
    std::string mode;
    std::string error;
  };
  // `behind` gets the same error in all five modes, so being merged already outranks what a mode
  // needs. `clash` is refused for the two modes that don't accept expected conflicts. The last row
  // passes a commit id: it can be planned, but `rebaseAndMerge` wants a branch it can move.
  const std::vector<Case> cases = {
      {"behind", "default", "the selected branch is already merged into HEAD"},
      {"behind", "noFastForward", "the selected branch is already merged into HEAD"},
      {"behind", "squashMerge", "the selected branch is already merged into HEAD"},
      {"behind", "intoWorkingTree", "the selected branch is already merged into HEAD"},
      {"behind", "rebaseAndMerge", "the selected branch is already merged into HEAD"},
      {"clash", "squashMerge", "squash merge is not available for branches that are expected to conflict"},
      {"clash", "intoWorkingTree",
       "into working tree is not available for branches that are expected to conflict"},
      {repo.clean, "rebaseAndMerge", "Git failed: fatal: Needed a single revision"},
  };
  for (const auto& test : cases) {
    const auto refused = plan_and_merge(test.target, test.mode, test.target);
    ASSERT_FALSE(refused) << test.target << " " << test.mode;
    EXPECT_EQ(refused.error(), test.error) << test.target << " " << test.mode;
  }
  // Compared once after all rows, so a change made by one of them and kept would show here.
  EXPECT_EQ(repo.state(), before);

  // A tag named like the branch wins when Git resolves the name.
  repo.git({"tag", "clean", repo.clash});
  // The tag points at the tip of `clash`, so `clean` now resolves to a commit that isn't the tip
  // of the branch `clean`. Rebasing would move a branch the user did not review, hence the
  // refusal.
  const auto shadowed = plan_and_merge("clean", "rebaseAndMerge", "clean");
  ASSERT_FALSE(shadowed);
  EXPECT_EQ(shadowed.error(), "rebase and merge requires a local branch source");

  repo.git({"checkout", "-q", "--detach", "main"});
  const auto detached = plan_and_merge("ahead", "rebaseAndMerge", "ahead");
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error(), "rebase and merge requires the current branch to be checked out");
}

// `clean` can be merged in each of these modes, which leaves the untracked file as the reason for
// the refusal. Planning still succeeds in a dirty tree and merely lists the paths; it is execution
// that refuses.
TEST_F(MergeExecution, AnUntrackedFileRefusesEveryMode) {
  write_file(repo.path() / "new.txt", "n\n");
  const auto before = repo.state();
  for (const std::string mode :
       {"default", "intoWorkingTree", "noFastForward", "rebaseAndMerge", "squashMerge"}) {
    const auto refused = plan_and_merge("clean", mode, "clean");
    ASSERT_FALSE(refused) << mode;
    EXPECT_EQ(refused.error(), "merge requires a clean working tree") << mode;
  }
  EXPECT_EQ(repo.state(), before);
}

// The commit of `clean` is replayed on top of `main`, and `main` then fast-forwards to the result.
// Both branches end on the same new commit, whose single parent is the old HEAD. Because two
// branches moved, one undo must restore both and one redo must move both again.
TEST_F(MergeExecution, RebaseAndMergeKeepsHistoryLinearAndUndoesBothBranches) {
  const auto before = repo.state();
  const auto merged = plan_and_merge("clean", "rebaseAndMerge", "clean");
  ASSERT_TRUE(merged) << merged.error();
  const auto head = repo.id("HEAD");
  EXPECT_EQ((*merged)["commit"], head);
  EXPECT_EQ(repo.id("clean"), head);
  EXPECT_EQ(repo.parents(head), repo.head);
  // An empty list proves that no merge commit was made anywhere in the history of HEAD.
  EXPECT_EQ(repo.git({"rev-list", "--merges", "HEAD"}), "");
  EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
  EXPECT_NE((*merged)["output"].get<std::string>().find("Fast-forward"), std::string::npos);

  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Rebase and merge clean.");
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.id("HEAD"), head);
  EXPECT_EQ(repo.id("clean"), head);
}

// `ahead` already contains `main`, so there is nothing to replay and its commits keep their ids.
// The undo takes back `main` and must leave `ahead` at `ahead2`.
TEST_F(MergeExecution, RebaseAndMergeOfAFastForwardMovesOnlyHead) {
  const auto merged = plan_and_merge("ahead", "rebaseAndMerge", "ahead");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(repo.id("HEAD"), repo.ahead2);
  EXPECT_EQ(repo.id("ahead"), repo.ahead2);
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.id("main"), repo.head);
  EXPECT_EQ(repo.id("ahead"), repo.ahead2);
}

// As with a stopped merge, the conflict is an answer and not an error, here with the state
// `rebase`. HEAD sits on the commit of `main` that the replay starts from, which is why `commit`
// equals the old head.
TEST_F(MergeExecution, ARebaseStoppedOnConflictsIsAnsweredAndRecordsNothing) {
  const auto merged = plan_and_merge("clash", "rebaseAndMerge", "clash");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ((*merged)["repository"]["repositoryState"], "rebase");
  EXPECT_EQ((*merged)["commit"], repo.head);
  EXPECT_NE((*merged)["output"].get<std::string>().find("CONFLICT"), std::string::npos);
  EXPECT_FALSE(repo.undo());
}

// This mode applies the changes to the index and makes no commit, so HEAD is the same before and
// after. The step is still recorded, but undoing it is refused by name while the applied changes
// are there, and the message tells the user to deal with them by hand.
TEST_F(MergeExecution, IntoTheWorkingTreeLeavesHeadAndBlocksUndo) {
  const auto merged = plan_and_merge("clean", "intoWorkingTree", "clean");
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ((*merged)["commit"], repo.head);
  EXPECT_EQ(repo.id("HEAD"), repo.head);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "b.txt\n");
  const auto undone = repo.undo();
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error(),
            "Cannot undo Into working tree for clean yet; commit, stash, or discard the applied "
            "changes manually.");
}

}  // namespace
}  // namespace quorvanta::merge_actions
