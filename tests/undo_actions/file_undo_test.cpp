/*
 * Checks that recorded file changes can be undone and redone in a real repository, both in the
 * working tree and in the index. The order is fixed: take snapshots, change the files, then
 * record, since recording compares the snapshots with what is there now. Most tests hand their
 * change to a helper that compares the whole repository state; the rest cover refusal and the case
 * without changes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "undo_actions/journal.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_repository.hpp"

namespace quorvanta::undo_actions {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::read_file;
using quorvanta::testing::UndoRepository;
using quorvanta::testing::write_file;

class FileUndo : public ::testing::Test {
 protected:
  // Records `action` over the snapshots of `paths`, then checks that undo gives
  // back the state before it and redo the state after it, twice over.
  void expect_round_trip(const std::vector<std::string>& paths, bool worktree, bool index,
                         const std::function<void()>& action) {
    const auto before = repo.state();
    // Must precede the action, because the snapshots hold the content that undo brings back.
    auto snapshots = repo.snapshot(paths, worktree, index);
    action();
    const auto after = repo.state();
    // Guards against an action that does nothing, for which the comparisons below would pass
    // without proving anything.
    ASSERT_NE(before, after);
    ASSERT_TRUE(record_file_changes(repo.path(), repo.path(), "Edit files", std::move(snapshots)));
    // The second round shows that redo puts back an entry that can be undone again.
    for (int round = 0; round < 2; ++round) {
      const auto undone = repo.undo();
      ASSERT_TRUE(undone) << undone.error();
      EXPECT_EQ((*undone)["message"], "Undid Edit files.");
      EXPECT_EQ(repo.state(), before);
      const auto redone = repo.redo();
      ASSERT_TRUE(redone) << redone.error();
      EXPECT_EQ((*redone)["message"], "Redid Edit files.");
      EXPECT_EQ(repo.state(), after);
    }
  }

  UndoRepository repo;
};

TEST_F(FileUndo, StagingAndEditingRoundTrip) {
  repo.commit("base", {{"kept.txt", "kept\n"},
                       {"edited.txt", "one\n"},
                       {"gone.txt", "bye\n"},
                       {"deep/dir/file.txt", "deep\n"}});
  expect_round_trip({"edited.txt", "gone.txt", "new.txt", "deep/dir/file.txt"}, true, true, [&] {
    write_file(repo.path() / "edited.txt", "two\n");
    write_file(repo.path() / "new.txt", "new\n");
    repo.git({"add", "edited.txt", "new.txt"});
    // The index now holds "two" and the working tree "three", so undo and redo must treat them
    // separately.
    write_file(repo.path() / "edited.txt", "three\n");
    repo.git({"rm", "-q", "gone.txt"});
    // Removes the directories too, but only from the working tree; undo has to create deep/dir
    // again before it can write the file.
    fs::remove_all(repo.path() / "deep");
  });
}

TEST_F(FileUndo, LinksAndExecutableBitsRoundTrip) {
  repo.commit("base", {{"target.txt", "t\n"}, {"tool", "run\n"}});
  fs::create_symlink("target.txt", repo.path() / "link");
  repo.git({"add", "link"});
  repo.git({"commit", "-q", "-m", "link"});
  expect_round_trip({"link", "tool"}, true, true, [&] {
    // Writing without this removal would follow the link and change target.txt instead.
    fs::remove(repo.path() / "link");
    write_file(repo.path() / "link", "a file now\n");
    // The content of tool stays the same, so only the mode tells the two states apart.
    fs::permissions(repo.path() / "tool",
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    repo.git({"add", "link", "tool"});
  });
  // The helper ends after a redo, so the plain file is in place here and one more undo brings back
  // the link.
  EXPECT_FALSE(fs::is_symlink(repo.path() / "link"));
  ASSERT_TRUE(repo.undo());
  EXPECT_TRUE(fs::is_symlink(repo.path() / "link"));
  EXPECT_EQ(fs::read_symlink(repo.path() / "link"), "target.txt");
}

TEST_F(FileUndo, PathsThatLookLikePathspecsAreTakenLiterally) {
  repo.commit("base", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  for (const std::string name : {"*", ":!x"}) write_file(repo.path() / name, name + "\n");
  // Unstaging "*" or ":!x" as pathspecs would unstage a.txt and b.txt too.
  expect_round_trip({"*", ":!x"}, false, true, [&] {
    // The literal prefix makes Git match the name itself; a bare * would match every file, and :!x
    // would mean "all but x".
    repo.git({"add", "--", ":(literal)*", ":(literal):!x"});
  });
}

TEST_F(FileUndo, RefusesWhenAFileChangedAgainAndKeepsTheEntry) {
  repo.commit("base", {{"a.txt", "one\n"}, {"b.txt", "one\n"}});
  auto snapshots = repo.snapshot({"a.txt", "b.txt"}, true, false);
  write_file(repo.path() / "a.txt", "two\n");
  write_file(repo.path() / "b.txt", "two\n");
  ASSERT_TRUE(record_file_changes(repo.path(), repo.path(), "Edit", std::move(snapshots)));
  // Only b.txt differs from what was recorded; a.txt alone could still be undone.
  write_file(repo.path() / "b.txt", "three\n");

  EXPECT_EQ(repo.undo(), std::unexpected(std::string(
                             "cannot undo because b.txt changed in the working tree")));
  // The refusal comes before anything is written, so a.txt is not taken back on its own.
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "two\n");

  // Restoring the recorded content is enough for the kept entry to apply.
  write_file(repo.path() / "b.txt", "two\n");
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "one\n");
  EXPECT_EQ(read_file(repo.path() / "b.txt"), "one\n");
}

TEST_F(FileUndo, RecordsNothingWhenNothingChanged) {
  repo.commit("base", {{"a.txt", "one\n"}});
  // The snapshot is taken while the arguments are evaluated, so it equals the present state;
  // recording succeeds but pushes no entry.
  ASSERT_TRUE(
      record_file_changes(repo.path(), repo.path(), "Edit", repo.snapshot({"a.txt"}, true, true)));
  EXPECT_EQ(repo.undo(), std::unexpected(std::string("there is nothing to undo")));
}

}  // namespace
}  // namespace quorvanta::undo_actions
