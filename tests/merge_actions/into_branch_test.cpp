/*
 * Merges the checked-out branch into another local branch without checking that branch out, and
 * checks that nothing but the destination's ref moves. The working tree and the index are compared
 * as file contents, because the merge has to work beside uncommitted changes. A plan is made first
 * and its commits are passed back as the expected ones; execution refuses when either branch has
 * moved in between. In these plans `head` is the destination's tip and `target` the source's.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "merge_actions/merge_repository.hpp"

namespace quorvanta::merge_actions {
namespace {

using testing::MergeRepository;
using testing::read_file;
using testing::write_file;

// Wraps the two steps as the checked-out merges do, but for a destination that isn't checked out.
// The source is left at its default, `main`.
class MergeIntoBranch : public ::testing::Test {
 protected:
  // A refused plan is returned as it is, so that a failed assertion prints the planning error.
  commands::Answer plan_and_merge(const std::string& destination, const Json& mode) {
    const auto reviewed = repo.plan_into(destination);
    if (!reviewed) return reviewed;
    return repo.merge_into(destination, *reviewed, mode);
  }
  // Keeps the line feed that Git prints after the subject; expectations have to add it.
  std::string subject(const std::string& commit) const {
    return repo.git({"log", "-1", "--format=%s", commit});
  }

  MergeRepository repo;
};

TEST_F(MergeIntoBranch, MovesOnlyTheDestinationAndCanBeUndone) {
  // Local changes of every kind stay exactly as they are.
  write_file(repo.path() / "a.txt", "staged\n");
  // Staging between the two writes leaves three versions of `a.txt`: `a` in HEAD, `staged` in the
  // index and `worktree` on disk. A merge that refreshed either the index or the file would lose
  // one of them.
  repo.git({"add", "a.txt"});
  write_file(repo.path() / "a.txt", "worktree\n");
  write_file(repo.path() / "untracked.txt", "u\n");
  // The raw bytes are kept, so even a rewrite of the index with equal entries but other file data
  // would count as a change.
  const auto index = read_file(repo.path() / ".git" / "index");

  struct Case {
    std::string destination;
    std::string mode;
    std::string parents;  // of the destination's new commit
    std::string subject;
  };
  // The destination's old tip is the first parent and `main` the second, since the destination is
  // the side that receives the merge. The fast-forward row makes no commit: `behind` moves to the
  // tip of `main`, whose parent is `base` and whose subject is `ours`. The squash has the
  // destination's tip as its single parent.
  const std::vector<Case> cases = {
      {"behind", "default", repo.base, "ours"},  // fast-forward: no commit of its own
      {"behind", "noFastForward", repo.base + " " + repo.head, "Merge main into behind"},
      {"clean", "default", repo.clean + " " + repo.head, "Merge main into clean"},
      {"clean", "noFastForward", repo.clean + " " + repo.head, "Merge main into clean"},
      {"clean", "squashMerge", repo.clean, "Squash merge main into clean"},
  };
  for (const auto& test : cases) {
    const auto before = repo.state();
    const auto merged = plan_and_merge(test.destination, test.mode);
    ASSERT_TRUE(merged) << test.destination << " " << test.mode << ": " << merged.error();
    const auto moved = repo.id(test.destination);
    EXPECT_EQ((*merged)["commit"], moved);
    EXPECT_EQ((*merged)["output"], "Merged main into " + test.destination);
    EXPECT_EQ((*merged)["repository"]["head"]["name"], "main");
    EXPECT_EQ(repo.parents(moved), test.parents) << test.mode;
    EXPECT_EQ(subject(moved), test.subject + "\n") << test.mode;
    // The fast-forward is left out because its commit comes from `main` and not from the merge.
    // For the others the body must be empty; unlike a merge into the checked-out branch, the
    // message carries no commit id.
    if (test.mode != "default" || test.destination != "behind") {
      EXPECT_EQ(repo.git({"log", "-1", "--format=%b", moved}), "\n") << "one line, nothing after it";
    }
    EXPECT_EQ(repo.id("HEAD"), repo.head);
    EXPECT_EQ(read_file(repo.path() / ".git" / "index"), index) << test.mode;

    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    // The undo text is the same for each mode, the squash included.
    EXPECT_EQ((*undone)["message"], "Undid Merge main into " + test.destination + ".");
    EXPECT_EQ(repo.state(), before) << test.mode;
    // Redo is checked on the way, and the second undo then puts the destination back. Later rows
    // reuse `behind` and `clean` and expect their original tips as parents.
    ASSERT_TRUE(repo.redo());
    EXPECT_EQ(repo.id(test.destination), moved);
    ASSERT_TRUE(repo.undo());
  }
  EXPECT_EQ(read_file(repo.path() / ".git" / "index"), index);
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "worktree\n");
}

TEST_F(MergeIntoBranch, RefusalsChangeNothing) {
  // A separate application is called with a path that doesn't exist. Getting the strategy error
  // instead of a path error shows that the two modes are turned down before the repository is
  // opened.
  testing::TestApp app;
  for (const std::string mode : {"intoWorkingTree", "rebaseAndMerge"}) {
    const auto refused = app.call("execute_merge_into_branch",
                                  {{"path", (repo.root().path() / "absent").string()},
                                   {"destination", "clean"},
                                   {"source", "main"},
                                   {"expectedHead", repo.clean},
                                   {"expectedTarget", repo.head},
                                   {"mode", mode}});
    ASSERT_FALSE(refused) << mode;
    EXPECT_EQ(refused.error(),
              "this merge strategy requires the destination to be checked out");
  }

  // Planning succeeds for both: being up to date and being in conflict are kinds of plan.
  // Execution is what refuses them, since a conflict could not be resolved in a branch that has no
  // working tree here.
  const auto up_to_date = repo.plan_into("ahead").value();
  const auto conflicting = repo.plan_into("clash").value();
  const auto before = repo.state();
  const std::vector<std::pair<std::string, Json>> refused_plans = {{"ahead", up_to_date},
                                                                   {"clash", conflicting}};
  for (const std::string mode : {"default", "noFastForward", "squashMerge"}) {
    for (const auto& [destination, plan] : refused_plans) {
      const auto refused = repo.merge_into(destination, plan, mode);
      ASSERT_FALSE(refused) << destination << " " << mode;
      EXPECT_EQ(refused.error(),
                "the merge is already up to date or would conflict; check out the "
                "destination to resolve conflicts");
    }
  }
  EXPECT_EQ(repo.state(), before);

  // Either branch moved after the plan was made: the destination, or the
  // source gained a commit.
  const std::vector<std::pair<std::string, std::function<void()>>> moves = {
      {"the destination moved", [&] { repo.git({"update-ref", "refs/heads/clean", repo.base}); }},
      {"the source gained a commit",
       [&] {
         // Builds a commit on top of `main` from the tree it already has, so the branch gains
         // history while no file changes. Git prints the id with a line feed, which has to be cut
         // off before the id is used.
         const auto later = repo.git({"commit-tree", "main^{tree}", "-p", "main", "-m", "later"});
         repo.git({"update-ref", "refs/heads/main", later.substr(0, later.find('\n'))});
       }},
  };
  // The moves add up: when the source gains its commit, `clean` already stands at `base`. Each
  // pass therefore makes its own plan first, and the move that follows makes just that plan stale.
  for (const auto& [label, move] : moves) {
    const auto planned = repo.plan_into("clean").value();
    move();
    // Taken after the move, so the comparison shows what the refused merge did and not what the
    // move did.
    const auto moved_state = repo.state();
    const auto moved = repo.merge_into("clean", planned, "default");
    ASSERT_FALSE(moved) << label;
    EXPECT_EQ(moved.error(), "branch history changed; review the merge action again")
        << label;
    EXPECT_EQ(repo.state(), moved_state) << label;
  }
}

}  // namespace
}  // namespace quorvanta::merge_actions
