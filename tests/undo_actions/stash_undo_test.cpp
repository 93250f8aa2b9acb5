/*
 * Checks undo and redo of stash actions, whose entries join a change of the stash list with
 * changes to files. SetUp leaves two tracked files with unstaged edits, and stash_and_record
 * snapshots, stashes and records them. The tests then go back and forth, or alter the stash list
 * in between to see that files and list stay consistent.
 */
#include <gtest/gtest.h>

#include "undo_actions/recorders.hpp"
#include "undo_repository.hpp"

namespace quorvanta::undo_actions {
namespace {

using quorvanta::testing::read_file;
using quorvanta::testing::UndoRepository;
using quorvanta::testing::write_file;

class StashUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.commit("base", {{"a.txt", "1\n"}, {"b.txt", "1\n"}});
    write_file(repo.path() / "a.txt", "2\n");
    write_file(repo.path() / "b.txt", "2\n");
  }

  // Stashes the changes of both files as the stash action does and records it.
  StashCommit stash_and_record() {
    // Must precede the push, after which the files hold their committed text and the edits can no
    // longer be read from them.
    auto snapshots = repo.snapshot({"a.txt", "b.txt"}, true, false);
    repo.git({"stash", "push", "-q"});
    StashCommit created{repo.id("refs/stash"), top_stash_message()};
    EXPECT_TRUE(record_stash_create(repo.path(), repo.path(), std::move(snapshots), created));
    return created;
  }

  std::string top_stash_message() const {
    auto message = repo.git({"stash", "list", "-1", "--format=%gs"});
    // Drops the newline git prints after the message. At least one stash must exist, since
    // pop_back needs a non-empty string.
    message.pop_back();
    return message;
  }

  UndoRepository repo;
};

TEST_F(StashUndo, StashCreationRoundTrips) {
  const auto before = repo.state();
  stash_and_record();
  const auto after = repo.state();
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ((*undone)["message"], "Undid Stash unstaged changes.");
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(StashUndo, PopRoundTripsAndAStashStoredAgainIsNotStoredTwice) {
  const auto stash = stash_and_record();
  const auto before = repo.state();
  auto snapshots = repo.snapshot({"a.txt", "b.txt"}, true, false);
  repo.git({"stash", "pop", "-q"});
  ASSERT_TRUE(
      record_stash_apply(repo.path(), repo.path(), "Pop stash", std::move(snapshots), stash));
  const auto after = repo.state();

  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);

  // Puts the popped stash back by hand, so undoing the pop finds it already listed. The state
  // matches only if it is listed once.
  repo.git({"stash", "store", "-m", stash.message, stash.commit});
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
}

TEST_F(StashUndo, AMissingStashIsNoticedBeforeAnyFileChanges) {
  stash_and_record();
  // Leaves both files at 1 with no stash. A file restored before the stash was looked up would
  // show as 2 in the state.
  repo.git({"stash", "drop", "-q"});
  const auto state = repo.state();
  EXPECT_EQ(
      repo.undo(),
      std::unexpected(std::string("cannot redo because the stash no longer exists")));
  EXPECT_EQ(repo.state(), state);
}

TEST_F(StashUndo, AFailedStoreLeavesTheChangesInTheFiles) {
  stash_and_record();
  // Also empties the stash list, without which the blocker could not be created: Git cannot hold
  // refs/stash and a reference below it together.
  ASSERT_TRUE(repo.undo());
  // A reference below refs/stash/ keeps `stash store` from writing refs/stash.
  repo.git({"update-ref", "refs/stash/blocker", "HEAD"});
  const auto state = repo.state();
  const auto redone = repo.redo();
  ASSERT_FALSE(redone);
  EXPECT_EQ(repo.state(), state);
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "2\n");
}

}  // namespace
}  // namespace quorvanta::undo_actions
