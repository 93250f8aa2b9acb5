/*
 * Drives undo and redo of recorded reference actions against a real Git repository. The tests act
 * with plain git commands and then hand the old and new ids to a recorder, so the entry holds
 * exactly what the test states. Round trips compare the whole repository state before the action,
 * after it, after undo and after redo. The refusal table instead disturbs the repository after
 * recording and expects a failed undo to leave that state alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "repository/inspection.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_repository.hpp"

namespace quorvanta::undo_actions {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::UndoRepository;
using quorvanta::testing::write_file;

class ReferenceUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    first = repo.commit("first", {{"a.txt", "1\n"}});
    second = repo.commit("second", {{"a.txt", "2\n"}});
    third = repo.commit("third", {{"b.txt", "3\n"}});
  }

  // Runs the action, records it, and checks that undo and redo give back the
  // states before and after it.
  void expect_round_trip(const std::function<void()>& action, const std::function<void()>& record,
                         const std::string& message) {
    const auto before = repo.state();
    action();
    const auto after = repo.state();
    // An action that changed nothing would let an undo and redo that do nothing pass. A failed
    // ASSERT returns from this helper only, so the calling test still goes on to its next
    // statement.
    ASSERT_NE(before, after);
    record();
    const auto undone = repo.undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ((*undone)["message"], "Undid " + message + ".");
    EXPECT_EQ(repo.state(), before);
    const auto redone = repo.redo();
    ASSERT_TRUE(redone) << redone.error();
    EXPECT_EQ((*redone)["message"], "Redid " + message + ".");
    EXPECT_EQ(repo.state(), after);
  }

  UndoRepository repo;
  // Ids of three successive commits on main, oldest first; SetUp leaves main checked out at the
  // third.
  std::string first;
  std::string second;
  std::string third;
};

TEST_F(ReferenceUndo, MovesOfOtherBranchesRoundTrip) {
  repo.git({"branch", "topic", first});
  expect_round_trip(
      [&] {
        repo.git({"branch", "-f", "topic", second});
      },
      [&] {
        // The flag is false because main is checked out, not topic: only the reference moves, and
        // index and files must stay as they are.
        ASSERT_TRUE(
            record_ref_move(repo.path(), "refs/heads/topic", first, second, false, "Move topic"));
      },
      "Move topic");
}

TEST_F(ReferenceUndo, ResetOfTheCheckedOutBranchRoundTrips) {
  // The state text lists untracked files too, so the comparisons fail if undo or redo removes this
  // one while updating the working tree.
  write_file(repo.path() / "untracked.txt", "stays\n");
  expect_round_trip(
      [&] {
        repo.git({"reset", "-q", "--hard", first});
      },
      [&] {
        // The old id comes before the new one. Main went from third to first, so undo must bring
        // back b.txt and turn a.txt from 1 to 2 again.
        ASSERT_TRUE(
            record_ref_move(repo.path(), "refs/heads/main", third, first, true, "Reset main"));
      },
      "Reset main");
}

TEST_F(ReferenceUndo, SeveralMovesWithTheCheckedOutBranchRoundTrip) {
  repo.git({"branch", "topic", first});
  expect_round_trip(
      [&] {
        // One branch moves forward and the other backward within a single entry. Only main, named
        // after the list of moves, involves the index and files.
        repo.git({"branch", "-f", "topic", third});
        repo.git({"reset", "-q", "--hard", first});
      },
      [&] {
        ASSERT_TRUE(record_ref_moves(
            repo.path(), {{"refs/heads/topic", first, third}, {"refs/heads/main", third, first}},
            "refs/heads/main", "Rewrite"));
      },
      "Rewrite");
}

TEST_F(ReferenceUndo, TagCreationAndDeletionRoundTrip) {
  expect_round_trip(
      [&] {
        repo.git({"tag", "v1", first});
      },
      [&] { ASSERT_TRUE(record_ref_create(repo.path(), "refs/tags/v1", first, "Create tag v1")); },
      "Create tag v1");
  // Relies on the round trip above ending with a redo, which leaves v1 in place to be deleted.
  expect_round_trip(
      [&] {
        repo.git({"tag", "-d", "v1"});
      },
      [&] { ASSERT_TRUE(record_ref_delete(repo.path(), "refs/tags/v1", first, "Delete tag v1")); },
      "Delete tag v1");
}

TEST_F(ReferenceUndo, BranchCreationRoundTripsFromABranchAndFromADetachedHead) {
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached);
    // The first pass ends with its redo, leaving HEAD on topic. Detaching gives the second pass a
    // start that is no branch, and since topic still exists, that pass needs another branch name.
    if (detached) repo.git({"switch", "-q", "--detach", second});
    // Opened before the switch, because afterwards HEAD no longer tells where the undo has to send
    // it back to.
    const auto before = repository::open_repository(repo.path());
    ASSERT_TRUE(before);
    expect_round_trip(
        [&] {
          repo.git({"switch", "-q", "-c", detached ? "from-detached" : "topic", first});
        },
        [&] {
          ASSERT_TRUE(record_branch_create(repo.path(), detached ? "from-detached" : "topic", first,
                                           *before));
        },
        detached ? "Create branch from-detached" : "Create branch topic");
  }
}

TEST_F(ReferenceUndo, BranchCreationIsOnlyDeletedWhenHeadIsElsewhere) {
  const auto before = repository::open_repository(repo.path());
  ASSERT_TRUE(before);
  const auto state = repo.state();
  // Creates topic without checking it out, so HEAD stays on main and the undo has only the
  // reference to delete.
  repo.git({"branch", "topic", first});
  ASSERT_TRUE(record_branch_create(repo.path(), "topic", first, *before));
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), state);

  // The name is taken again, now at second instead of the recorded first. Redo must refuse rather
  // than move the existing branch.
  repo.git({"branch", "topic", second});
  EXPECT_EQ(repo.redo(), std::unexpected(std::string(
                             "cannot redo because refs/heads/topic already exists")));
}

// Every check runs before the first reference moves, and undo never resets a
// branch HEAD left: a refused undo changes nothing and can be tried again.
TEST_F(ReferenceUndo, RefusalsLeaveTheRepositoryUntouched) {
  struct Case {
    std::string name;
    // Only writes an entry. Its new ids match where the loop puts the references, so it looks like
    // an action that has just run.
    std::function<void()> record;
    std::function<void()> disturb;
    std::string refusal;
  };
  // Each case starts with HEAD on main at `second` and topic at `third`.
  const std::vector<Case> cases{
      {"checked-out reference not among the moves",
       [&] {
         // Main is named as the checked-out branch but has no move in the list, so the entry gives
         // no commit to bring the working tree to.
         ASSERT_TRUE(record_ref_moves(repo.path(), {{"refs/heads/topic", first, third}},
                                      "refs/heads/main", "Rewrite"));
       },
       [] {}, "cannot update working tree for undo"},
      {"HEAD on another branch",
       [&] {
         ASSERT_TRUE(record_ref_move(repo.path(), "refs/heads/main", first, second, true, "Reset"));
       },
       [&] {
         repo.git({"switch", "-q", "topic"});
       },
       "cannot undo because HEAD is no longer on refs/heads/main"},
      {"HEAD on another branch, several moves",
       [&] {
         ASSERT_TRUE(record_ref_moves(repo.path(), {{"refs/heads/main", first, second}},
                                      "refs/heads/main", "Rewrite"));
       },
       [&] {
         repo.git({"switch", "-q", "topic"});
       },
       "cannot undo because HEAD is no longer on refs/heads/main"},
      {"detached HEAD recorded, HEAD on a branch",
       [&] { ASSERT_TRUE(record_ref_move(repo.path(), "HEAD", first, second, true, "Reset")); },
       [] {}, "cannot undo because HEAD is no longer detached"},
      {"tracked change",
       [&] {
         // HEAD is still on main and main still at second, which leaves the edit to a.txt as the
         // sole reason to refuse.
         ASSERT_TRUE(record_ref_move(repo.path(), "refs/heads/main", first, second, true, "Reset"));
       },
       [&] { write_file(repo.path() / "a.txt", "edited\n"); },
       "cannot undo history action with tracked working-tree changes"},
      {"a later reference moved",
       [&] {
         // Main, listed first, is where the entry expects it; topic, listed second, is not.
         // Checking each move just before making it would already have moved main, and the state
         // comparison would show that.
         ASSERT_TRUE(record_ref_moves(
             repo.path(), {{"refs/heads/main", first, second}, {"refs/heads/topic", second, third}},
             "refs/heads/main", "Rewrite"));
       },
       [&] {
         repo.git({"branch", "-f", "topic", first});
       },
       "cannot undo because refs/heads/topic moved"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The cases share one repository, so each start clears the last disturbance. The forced switch
    // drops an edit to a.txt and must come first: reset moves whichever branch is checked out, and
    // Git refuses to force-move topic while HEAD is on it.
    repo.git({"switch", "-q", "--force", "main"});
    repo.git({"reset", "-q", "--hard", second});
    repo.git({"branch", "-f", "topic", third});
    test.record();
    test.disturb();
    const auto state = repo.state();
    EXPECT_EQ(repo.undo(), std::unexpected(test.refusal));
    EXPECT_EQ(repo.state(), state);
    EXPECT_EQ(repo.undo(), std::unexpected(test.refusal)) << "the entry is kept";
  }
}

}  // namespace
}  // namespace quorvanta::undo_actions
