/*
 * Exercises planning a branch deletion, deleting a branch, and deleting a branch together with its
 * worktree, through the same named commands that the application answers. A plan reports the
 * commit and worktree it saw; the deletion commands take such values back as expectations and
 * refuse when they no longer match. Tests of refusals compare a snapshot of the repository before
 * and after, so a refusal that had already changed something would show. Successful deletions are
 * checked in Git itself, and some are then undone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"
#include "git_command/git_command.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;
using testing::write_file;

// History shared by the tests: `main` holds first and second, `merged` stays at first, and
// `unmerged` adds third on top of second. Seen from `main`, `merged` thus has 0 commits of its own
// and `unmerged` has 1.
class BranchDeletion : public ::testing::Test {
 protected:
  void SetUp() override {
    first = repo.commit("first", {{"a.txt", "1\n"}});
    second = repo.commit("second", {{"a.txt", "2\n"}});
    repo.git({"branch", "merged", first});
    repo.git({"checkout", "-q", "-b", "unmerged"});
    third = repo.commit("third", {{"b.txt", "3\n"}});
    // Leaves both side branches free, since Git will not check out in a linked worktree a branch
    // that the main one has in use.
    repo.git({"checkout", "-q", "main"});
  }

  // The path is passed explicitly so that a plan can be asked for from a linked worktree as well
  // as from the main one.
  commands::Answer plan(const std::string& branch, const std::filesystem::path& from) {
    return app.call("plan_branch_deletion", {{"path", from.string()}, {"branch", branch}});
  }
  // `target` is the commit the caller believes the branch points to, which lets a test play a
  // caller whose plan has gone stale.
  commands::Answer remove(const std::string& branch, const std::string& target, bool force) {
    return repo.call("delete_branch",
                     {{"branch", branch}, {"expectedTarget", target}, {"force", force}});
  }
  commands::Answer remove_with_worktree(const std::string& branch, const std::string& target,
                                        const std::string& worktree, bool force,
                                        const std::filesystem::path& from) {
    return app.call("delete_branch_and_worktree", {{"path", from.string()},
                                                   {"branch", branch},
                                                   {"expectedTarget", target},
                                                   {"expectedWorktree", worktree},
                                                   {"force", force}});
  }

  BranchRepository repo;
  testing::TestApp app;
  std::string first;
  std::string second;
  std::string third;
};

// Passes null through when the plan names no worktree, so one expectation can compare a row with
// either a path or null.
Json worktree_path_of(const Json& plan) {
  return plan["worktree"].is_null() ? Json(nullptr) : plan["worktree"]["path"];
}

TEST_F(BranchDeletion, PlanMatrix) {
  const auto linked = repo.add_worktree("linked", "unmerged");
  const auto here = repo.add_worktree("here", "merged");
  struct Case {
    std::string label;
    std::string branch;
    std::filesystem::path from;
    bool current;
    bool merged;
    std::uint64_t unique;
    Json worktree;
    std::filesystem::path deletion_path;
  };
  // For `main` the worktree is null although the branch is checked out, because it is the current
  // branch of the checkout the deletion runs in. In the last row the branch is current as seen
  // from `here`, yet its worktree is still reported and the deletion path is the main checkout.
  const std::vector<Case> cases = {
      {"current branch of the main worktree", "main", repo.path(), true, true, 0, nullptr, repo.path()},
      {"branch in another linked worktree", "unmerged", repo.path(), false, false, 1, linked.string(),
       repo.path()},
      // Measured against HEAD of the main worktree, where the deletion runs.
      {"branch of the linked worktree the user is in", "merged", here, true, true, 0, here.string(),
       repo.path()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.label);
    const auto answer = plan(test.branch, test.from);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["contractVersion"], 1);
    EXPECT_EQ((*answer)["branch"], test.branch);
    EXPECT_EQ((*answer)["target"], repo.id("refs/heads/" + test.branch));
    EXPECT_EQ((*answer)["current"], test.current);
    EXPECT_EQ((*answer)["mergedIntoHead"], test.merged);
    EXPECT_EQ((*answer)["uniqueCommits"], test.unique);
    EXPECT_EQ(worktree_path_of(*answer), test.worktree);
    EXPECT_EQ((*answer)["deletionPath"], test.deletion_path.string());
  }
  const auto main_plan = plan("main", repo.path());
  ASSERT_TRUE(main_plan);
  // The expected list is not alphabetical, so this pins the order of the fields as well as their
  // names.
  std::vector<std::string> keys;
  for (const auto& [key, value] : main_plan->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"contractVersion", "branch", "target", "current",
                                            "mergedIntoHead", "uniqueCommits", "worktree",
                                            "deletionPath"}));

  // The main worktree cannot be removed along with its branch, so planning from elsewhere already
  // fails and names the checkout where the user has to switch first.
  const auto from_linked = plan("main", here);
  ASSERT_FALSE(from_linked);
  EXPECT_EQ(from_linked.error(), "branch `main` is checked out in the main worktree " +
                                     repo.path().string() +
                                     "; switch branches there before deleting it");
  const auto missing = plan("absent", repo.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "local branch `absent` does not exist");
}

TEST_F(BranchDeletion, UnbornHeadCountsEveryCommitAndNeedsForce) {
  // An orphan branch leaves HEAD without a commit. There is nothing to be merged into, so first,
  // second and third all count as unique.
  repo.git({"switch", "-q", "--orphan", "fresh"});
  const auto answer = plan("unmerged", repo.path());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["mergedIntoHead"], false);
  EXPECT_EQ((*answer)["uniqueCommits"], 3);

  const auto refs = [&] { return repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}); };
  const auto before = refs();
  // Without force the merge check needs a HEAD commit to compare with, so the deletion is refused
  // even though the target is right. Force skips that question and the same call goes through.
  const auto refused = remove("unmerged", third, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "cannot verify branch deletion without a HEAD commit");
  EXPECT_EQ(refs(), before);
  ASSERT_TRUE(remove("unmerged", third, true));
  EXPECT_EQ(repo.git({"branch", "--list", "unmerged"}), "");
}

TEST_F(BranchDeletion, DeleteBranchRefusalsThenForcedDeletionAndUndo) {
  const auto before = repo.state();
  struct Case {
    std::string branch;
    std::string target;
    std::string error;
  };
  // The order of the checks matters in the third row: `unmerged` is at third, so the stale target
  // `second` is reported before the unmerged commits are, although both apply. The fourth row has
  // the right target and reaches the merge check.
  const std::vector<Case> cases = {
      {"main", second, "cannot delete the currently checked out branch `main`"},
      {"absent", second, "local branch `absent` does not exist"},
      {"unmerged", second, "branch `unmerged` changed; review the delete action again"},
      {"unmerged", third, "branch `unmerged` contains commits not merged into HEAD"},
  };
  for (const auto& test : cases) {
    const auto refused = remove(test.branch, test.target, false);
    ASSERT_FALSE(refused) << test.branch;
    EXPECT_EQ(refused.error(), test.error);
  }
  EXPECT_EQ(repo.state(), before);

  const auto merged = remove("merged", first, false);
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ((*merged)["name"], "repo");
  const auto forced = remove("unmerged", third, true);
  ASSERT_TRUE(forced) << forced.error();
  EXPECT_EQ(repo.git({"branch", "--list", "unmerged", "merged"}), "");

  // Undo works backwards: the first call restores `unmerged`, the second `merged`, and together
  // they must bring back the snapshot taken at the start.
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Delete branch unmerged.");
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
}

TEST_F(BranchDeletion, GitRefusesABranchThatAnotherWorktreeHasCheckedOut) {
  repo.add_worktree("linked", "merged");
  // The target is right and the branch is merged, so the refusal comes from Git. Just the start of
  // its text is compared, leaving the remaining wording open.
  const auto refused = remove("merged", first, false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Git failed: error: Cannot delete branch 'merged'"),
            std::string::npos)
      << refused.error();
}

TEST_F(BranchDeletion, CombinedDeletionRemovesBothVerifiesAndCanRestoreTheBranch) {
  const auto linked = repo.add_worktree("linked", "unmerged");
  // Taken after the worktree exists but before the scratch file is written; the file is removed
  // again before the comparison below.
  const auto before = repo.state();
  // Untracked files block the deletion, even a forced one.
  write_file(linked / "scratch.txt", "keep me\n");
  const auto blocked = remove_with_worktree("unmerged", third, linked.string(), true, repo.path());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "worktree " + linked.string() +
                                 " has local changes; commit or stash them before deleting it");
  std::filesystem::remove(linked / "scratch.txt");

  struct Case {
    std::string target;
    std::string worktree;
    bool force;
    std::string error;
  };
  // The first two rows use force and are still refused: force covers unmerged commits, not a
  // commit or worktree that differs from what the caller saw. The third row has both right and
  // fails for lack of force alone.
  const std::vector<Case> cases = {
      {second, linked.string(), true, "branch or worktree changed; review the deletion again"},
      {third, (repo.root().path() / "other").string(), true,
       "branch or worktree changed; review the deletion again"},
      {third, linked.string(), false,
       "branch contains commits not merged into HEAD; review the deletion again"},
  };
  for (const auto& test : cases) {
    const auto refused =
        remove_with_worktree("unmerged", test.target, test.worktree, test.force, repo.path());
    ASSERT_FALSE(refused) << test.error;
    EXPECT_EQ(refused.error(), test.error);
  }
  // `merged` has no worktree at all, so any expected path is a mismatch, reported with a message
  // of its own.
  const auto no_worktree = remove_with_worktree("merged", first, linked.string(), true, repo.path());
  ASSERT_FALSE(no_worktree);
  EXPECT_EQ(no_worktree.error(), "branch worktree changed; review the deletion again");
  EXPECT_EQ(repo.state(), before);
  EXPECT_TRUE(std::filesystem::exists(linked));

  // The path as the interface may send it, with a trailing separator.
  const auto deleted =
      remove_with_worktree("unmerged", third, linked.string() + "/", true, repo.path());
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ((*deleted)["path"], repo.path().string());
  EXPECT_FALSE(std::filesystem::exists(linked));
  EXPECT_EQ(repo.git({"branch", "--list", "unmerged"}), "");
  // Checks Git's own record of the worktree too, since removing just the directory would leave the
  // entry listed.
  EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find(linked.string()), std::string::npos);

  const auto git = git_command::command();
  ASSERT_TRUE(git);
  // A successful combined deletion also leaves an observation that this Git program supports the
  // operation, looked up by tool, program path and capability name.
  const auto observed =
      tool_compatibility::observation("git", git->program.string(), "git_branch_worktree_delete");
  ASSERT_TRUE(observed);
  EXPECT_EQ(observed->status, tool_compatibility::CapabilityStatus::Supported);

  // The deletion went through `app` and is undone through `repo`. What is checked afterwards is
  // the branch, back at third.
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Delete branch unmerged.");
  EXPECT_EQ(repo.id("refs/heads/unmerged"), third);
}

TEST_F(BranchDeletion, CombinedDeletionFromTheLinkedWorktreeAnswersTheOtherCheckout) {
  const auto here = repo.add_worktree("here", "merged");
  // The request comes from the very worktree that is being deleted, so its path is gone afterwards
  // and the answer has to point to the main checkout. No force is needed because first is part of
  // the history of `main`.
  const auto deleted = remove_with_worktree("merged", first, here.string(), false, here);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ((*deleted)["path"], repo.path().string());
  EXPECT_FALSE(std::filesystem::exists(here));
  EXPECT_EQ(repo.git({"branch", "--list", "merged"}), "");
}

TEST_F(BranchDeletion, ABranchDeletionFailingAfterTheRemovalSaysTheWorktreeIsGone) {
  const auto linked = repo.add_worktree("linked", "merged");
  const auto hook = repo.path() / ".git" / "hooks" / "reference-transaction";
  // Git runs this hook for ref updates and feeds it lines of old id, new id and ref name. A
  // failure in the `prepared` phase aborts the transaction, so the branch cannot be deleted, while
  // removing the worktree goes through. For other refs the `&&` chain stops at the test and the
  // loop reads on.
  write_file(hook,
             "#!/bin/sh\n"
             "[ \"$1\" = prepared ] || exit 0\n"
             "while read old new ref; do\n"
             "  [ \"$ref\" = refs/heads/merged ] && echo 'deletion blocked' >&2 && exit 1\n"
             "done\n"
             "exit 0\n");
  // Git ignores a hook that is not executable; the bit is added to the existing permissions
  // instead of replacing them.
  std::filesystem::permissions(hook, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const auto failed = remove_with_worktree("merged", first, linked.string(), false, repo.path());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("worktree " + linked.string() +
                                         " was removed, but branch deletion failed: Git failed: "))
      << failed.error();
  EXPECT_NE(failed.error().find("deletion blocked"), std::string::npos) << failed.error();
  EXPECT_FALSE(std::filesystem::exists(linked));
  // The branch survives at its old commit, so the state really is the half-finished one the
  // message describes.
  EXPECT_EQ(repo.id("refs/heads/merged"), first);
}

}  // namespace
}  // namespace quorvanta::branch_actions
