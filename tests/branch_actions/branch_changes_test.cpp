/*
 * Runs the commands that create, reset and rename branches against a real Git repository and
 * checks their answers, their refusals and what they leave for undo and redo. The fixture makes
 * two commits on main, and most tests compare snapshots of the repository's state taken before and
 * after a command. Undo must bring back the first snapshot and redo the second; a refused command
 * must leave the state as it was. Creation and reset are recorded for undo, a rename is not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_actions/branch_repository.hpp"

namespace quorvanta::branch_actions {
namespace {

using testing::BranchRepository;

class BranchChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    first = repo.commit("first", {{"a.txt", "1\n"}});
    second = repo.commit("second", {{"a.txt", "2\n"}});
    // An annotated tag is an object with an id of its own, so `v1` has to be resolved to the
    // commit it points to before it can equal `first`.
    repo.git({"tag", "-a", "-m", "release", "v1", first});
  }

  commands::Answer create(const std::string& branch, const std::string& start_point) {
    return repo.call("create_branch", {{"branch", branch}, {"startPoint", start_point}});
  }
  // Keeps the line end of Git's output, which the comparisons include. It names the branch on an
  // unborn HEAD too, but does not work on a detached one.
  std::string head_name() { return repo.git({"symbolic-ref", "HEAD"}); }

  BranchRepository repo;
  std::string first;
  std::string second;
};

TEST_F(BranchChanges, CreatingAtHeadSwitchesAndUndoReturnsToThePreviousCheckout) {
  // Undo has to restore the kind of checkout as well: the branch main in the first round, a
  // detached HEAD at the same commit in the second.
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "on main");
    if (detached) repo.git({"switch", "-q", "--detach", second});
    const auto before = repo.state();
    const auto created = create("topic", "HEAD");
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ((*created)["contractVersion"], 1);
    EXPECT_EQ((*created)["stashed"], false);
    EXPECT_EQ((*created)["output"], "Switched to a new branch 'topic'");
    EXPECT_EQ((*created)["repository"]["head"]["name"], "topic");
    const auto after = repo.state();

    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ((*undone)["message"], "Undid Create branch topic.");
    EXPECT_EQ(repo.state(), before);
    const auto redone = repo.redo();
    ASSERT_TRUE(redone) << redone.error();
    EXPECT_EQ(repo.state(), after);
    // The second round creates `topic` again, so it must go; Git does not delete the branch that
    // is checked out, hence the switch first.
    repo.git({"switch", "-q", "main"});
    repo.git({"branch", "-q", "-D", "topic"});
  }
}

TEST_F(BranchChanges, CreatingElsewhereLeavesHeadAndRecordsAReferenceCreation) {
  const auto before = repo.state();
  // A tag or an expression names the commit; Git only ever sees the id.
  for (const auto& [branch, start] :
       std::vector<std::pair<std::string, std::string>>{{"from-tag", "v1"}, {"from-expr", "HEAD~1"}}) {
    const auto created = create(branch, start);
    ASSERT_TRUE(created) << created.error();
    // Both start points lead to `first`: the tag was set on it, and main stands on `second`, whose
    // parent it is.
    EXPECT_EQ(repo.id("refs/heads/" + branch), first);
    EXPECT_EQ(head_name(), "refs/heads/main\n");
    // Nothing was switched, so there is no message from Git to pass on, unlike a creation at HEAD.
    EXPECT_EQ((*created)["output"], "");
  }
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Create branch from-expr.");
  // Each creation is a step of its own, and the latest is undone first: from-expr above, from-tag
  // here. Two redos are then needed to get both back.
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(BranchChanges, CreatingOnAnUnbornHeadTakesThePlainBranchPath) {
  // HEAD now names a branch without commits, so it resolves to no commit and the start point has
  // to be given as main. The new branch is made there and HEAD stays on `fresh`.
  repo.git({"switch", "-q", "--orphan", "fresh"});
  const auto created = create("topic", "main");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(head_name(), "refs/heads/fresh\n");
  EXPECT_EQ(repo.id("refs/heads/topic"), second);
  EXPECT_EQ((*created)["repository"]["head"]["kind"], "unborn");
}

TEST_F(BranchChanges, CreationAndResetRefusals) {
  repo.git({"branch", "topic", first});
  const auto before = repo.state();
  struct Case {
    std::string command;
    std::string branch;
    std::string start_point;
    std::string error;
  };
  // `topic` exists and `absent` does not, so creation and reset refuse opposite cases: the one
  // wants a free name, the other an existing branch.
  const std::vector<Case> cases = {
      {"create_branch", "topic", "HEAD", "local branch `topic` already exists"},
      {"create_branch", "new", "absent", "Git failed: fatal: Needed a single revision"},
      {"create_branch", "bad..name", "HEAD", "Git failed: fatal: 'bad..name' is not a valid branch name"},
      {"reset_existing_branch", "absent", "HEAD", "local branch `absent` does not exist"},
      {"reset_existing_branch", "topic", "absent", "Git failed: fatal: Needed a single revision"},
  };
  for (const auto& test : cases) {
    const auto answer =
        repo.call(test.command, {{"branch", test.branch}, {"startPoint", test.start_point}});
    ASSERT_FALSE(answer) << test.command << " " << test.branch;
    EXPECT_EQ(answer.error(), test.error);
  }
  // Git refuses to force-move the branch HEAD stands on.
  const auto checked_out =
      repo.call("reset_existing_branch", {{"branch", "main"}, {"startPoint", first}});
  ASSERT_FALSE(checked_out);
  // Only the start of the message is compared, so the rest of Git's wording may differ.
  EXPECT_NE(checked_out.error().find("Git failed: fatal:"), std::string::npos) << checked_out.error();
  // One snapshot covers the whole list, so a refusal that had changed something on the way would
  // show here.
  EXPECT_EQ(repo.state(), before);
}

TEST_F(BranchChanges, ResetMovesTheBranchAndUndoMovesItBack) {
  repo.git({"branch", "topic", first});
  const auto before = repo.state();
  const auto reset = repo.call("reset_existing_branch", {{"branch", "topic"}, {"startPoint", "main"}});
  ASSERT_TRUE(reset) << reset.error();
  // The answer is the repository itself; the answer of create_branch holds it one level down,
  // under "repository".
  EXPECT_EQ((*reset)["name"], "repo");
  EXPECT_EQ(repo.id("refs/heads/topic"), second);
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Reset branch topic.");
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);

  // A reset to the commit the branch already has records nothing: the next
  // undo still reverses the earlier reset.
  ASSERT_TRUE(repo.call("reset_existing_branch", {{"branch", "topic"}, {"startPoint", second}}));
  // The redo above left the first reset as the latest step. Had the reset without effect been
  // recorded, this undo would leave `topic` at `second` and the comparison below would fail.
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
}

// The order shows in cases that break several rules at once: valid names first, then a changed
// name, an existing branch, an unmoved branch and last a free new name. `expectedTarget` is the
// commit the caller last saw the branch at; `topic` stands at `first`, so passing `second` counts
// as moved.
TEST_F(BranchChanges, RenameChecksInOrderAndRecordsNothing) {
  repo.git({"branch", "topic", first});
  repo.git({"branch", "taken", first});
  const auto before = repo.state();
  struct Case {
    std::string branch;
    std::string new_branch;
    std::string expected_target;
    std::string error;
  };
  const std::vector<Case> cases = {
      // An invalid name is reported before the names are compared.
      {"bad..name", "bad..name", first, "Git failed: fatal: 'bad..name' is not a valid branch name"},
      {"topic", "bad..name", first, "Git failed: fatal: 'bad..name' is not a valid branch name"},
      // Unchanged even for a branch that does not exist.
      {"absent", "absent", first, "the new branch name is unchanged"},
      {"absent", "other", first, "local branch `absent` does not exist"},
      // A moved branch is refused before the new name is looked at.
      {"topic", "taken", second, "branch `topic` changed; review the rename action again"},
      {"topic", "taken", first, "local branch `taken` already exists"},
  };
  for (const auto& test : cases) {
    const auto answer = repo.call("rename_branch", {{"branch", test.branch},
                                                    {"newBranch", test.new_branch},
                                                    {"expectedTarget", test.expected_target}});
    ASSERT_FALSE(answer) << test.branch << " -> " << test.new_branch;
    EXPECT_EQ(answer.error(), test.error);
  }
  EXPECT_EQ(repo.state(), before);

  // Puts a known step on the undo history before the rename. If the rename were recorded, the undo
  // below would reverse it and give another message.
  ASSERT_TRUE(repo.call("reset_existing_branch", {{"branch", "taken"}, {"startPoint", second}}));
  const auto renamed = repo.call(
      "rename_branch", {{"branch", "topic"}, {"newBranch", "renamed"}, {"expectedTarget", first}});
  ASSERT_TRUE(renamed) << renamed.error();
  // The new name keeps the commit of the old one, and the old name is gone.
  EXPECT_EQ(repo.id("refs/heads/renamed"), first);
  EXPECT_EQ(repo.git({"branch", "--list", "topic"}), "");
  // The rename pushed nothing: undo reverses the reset before it.
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Reset branch taken.");
  EXPECT_EQ(repo.id("refs/heads/taken"), first);
}

}  // namespace
}  // namespace quorvanta::branch_actions
