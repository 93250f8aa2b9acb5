/*
 * Checks what the recorders put on the undo and redo stacks, without running Git: the ids are made
 * up and the repository is just a temporary directory. Each recorder turns one finished change
 * into an entry with an operation for either direction and a message for each. Entries go to a
 * journal shared by the process, under a key made from the repository path. The tests read it
 * through copies.
 */
#include "undo_actions/journal.hpp"

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"
#include "undo_actions/recorders.hpp"

namespace quorvanta::undo_actions {
namespace {

using Operation = UndoOperation;
using quorvanta::testing::TempDirectory;

// Returns a copy, so the lock is free again before the caller goes on to record more. Looking up
// with find() keeps a mere look from adding an empty entry for an unknown repository.
UndoStacks stacks_of(const std::filesystem::path& repository) {
  auto journal = stacks().lock();
  const auto found = journal->find(repository_key(repository));
  return found == journal->end() ? UndoStacks{} : found->second;
}

// One entry on each stack, so a test can tell whether a push emptied `redo`.
void fill_both_stacks(const std::filesystem::path& repository) {
  // Recording comes before the lock is taken here, because the recorder pushes to the same
  // journal.
  ASSERT_TRUE(record_ref_create(repository, "refs/tags/a", "1111", "Create tag a"));
  auto journal = stacks().lock();
  auto& entry_stacks = (*journal)[repository_key(repository)];
  // No recorder fills redo, so the entry is copied there by hand; it only has to exist.
  entry_stacks.redo.push_back(entry_stacks.undo.back());
}

class Journal : public ::testing::Test {
 protected:
  TempDirectory directory;
  // Initialized from directory, so it must stay declared after it.
  std::filesystem::path repository = directory.path();
};

TEST_F(Journal, RecordersBuildBothOperationsAndMessages) {
  ASSERT_TRUE(record_ref_move(repository, "refs/heads/main", "1111", "2222", true, "Reset main"));
  ASSERT_TRUE(record_ref_delete(repository, "refs/tags/v1", "3333", "Delete tag v1"));
  const auto undo = stacks_of(repository).undo;
  ASSERT_EQ(undo.size(), 2u);
  // The recorder takes the old id and then the new one. Redo keeps that order, 1111 to 2222, while
  // undo swaps the two; the flag is the same in both.
  EXPECT_EQ(undo[0], (UndoEntry{{Operation::RefMove{"refs/heads/main", "2222", "1111", true}},
                                {Operation::RefMove{"refs/heads/main", "1111", "2222", true}},
                                "Undid Reset main.",
                                "Redid Reset main."}));
  // A deletion is undone by creating the ref again at the remembered id 3333.
  EXPECT_EQ(undo[1], (UndoEntry{{Operation::RefCreate{"refs/tags/v1", "3333"}},
                                {Operation::RefDelete{"refs/tags/v1", "3333"}},
                                "Undid Delete tag v1.",
                                "Redid Delete tag v1."}));
}

TEST_F(Journal, APushEmptiesRedoButAnUnchangedMoveTouchesNothing) {
  fill_both_stacks(repository);
  // Equal ids before and after mean that nothing moved: the call succeeds, but no entry is pushed
  // and redo survives.
  ASSERT_TRUE(record_ref_move(repository, "refs/heads/main", "1111", "1111", false, "Reset main"));
  ASSERT_TRUE(record_ref_moves(repository, {{"refs/heads/a", "1", "1"}}, std::nullopt, "Rebase"));
  EXPECT_EQ(stacks_of(repository).undo.size(), 1u);
  EXPECT_EQ(stacks_of(repository).redo.size(), 1u);

  ASSERT_TRUE(record_barrier(repository, std::string(kRemoteBarrierMessage)));
  const auto after = stacks_of(repository);
  EXPECT_TRUE(after.redo.empty());
  // The tag from fill_both_stacks() and the barrier on top of it.
  ASSERT_EQ(after.undo.size(), 2u);
  const Operation barrier{Operation::Barrier{std::string(kRemoteBarrierMessage)}};
  // A barrier has no direction, so it serves as both operations, and its text stands as both
  // messages without "Undid" or "Redid".
  EXPECT_EQ(after.undo.back(), (UndoEntry{barrier, barrier, std::string(kRemoteBarrierMessage),
                                          std::string(kRemoteBarrierMessage)}));
}

TEST_F(Journal, MultipleMovesKeepTheChangedOnesInOrder) {
  ASSERT_TRUE(record_ref_moves(
      repository,
      {{"refs/heads/a", "1", "2"}, {"refs/heads/b", "3", "3"}, {"refs/heads/c", "4", "5"}},
      "refs/heads/b", "Rebase a"));
  const auto undo = stacks_of(repository).undo;
  ASSERT_EQ(undo.size(), 1u);
  // The move of b from 3 to 3 is dropped, yet b is still named as the separate ref argument. Undo
  // swaps the ids of each move but keeps a before c.
  EXPECT_EQ(undo[0].undo,
            (Operation{Operation::RefMoves{{{"refs/heads/a", "2", "1"}, {"refs/heads/c", "5", "4"}},
                                           "refs/heads/b"}}));
  EXPECT_EQ(undo[0].redo,
            (Operation{Operation::RefMoves{{{"refs/heads/a", "1", "2"}, {"refs/heads/c", "4", "5"}},
                                           "refs/heads/b"}}));
}

TEST_F(Journal, BranchCreationKeepsWhatHeadStoodOn) {
  struct Case {
    repository::HeadState head;
    std::string checked_out;
    CheckoutTarget previous;
  };
  // A branch is remembered by name alone, so one without commits is handled like any other; a
  // detached HEAD has no name and is remembered by its commit id.
  const std::vector<Case> cases{
      {repository::BranchHead{"main", "1111"}, "refs/heads/main", {CheckoutTarget::Branch{"main"}}},
      {repository::UnbornHead{"fresh"}, "refs/heads/fresh", {CheckoutTarget::Branch{"fresh"}}},
      {repository::DetachedHead{"1111"}, "HEAD", {CheckoutTarget::Detached{"1111"}}},
  };
  for (const auto& test : cases) {
    repository::RepositorySummary before;
    before.head = test.head;
    EXPECT_EQ(checked_out_ref(before), test.checked_out);
    ASSERT_TRUE(record_branch_create(repository, "topic", "2222", before));
    // All cases record into the same repository, so the entries pile up and only the last one
    // belongs to this case.
    const auto top = stacks_of(repository).undo.back();
    // Both directions hold the same operation, and only the final flag, true for undo and false
    // for redo, tells them apart.
    EXPECT_EQ(top, (UndoEntry{{Operation::BranchCreate{test.previous, "topic", "2222", true}},
                              {Operation::BranchCreate{test.previous, "topic", "2222", false}},
                              "Undid Create branch topic.",
                              "Redid Create branch topic."}));
  }
}

TEST_F(Journal, PathsToOneDirectoryShareStacks) {
  std::filesystem::create_directory(directory / "repo");
  std::filesystem::create_directory_symlink(directory / "repo", directory / "link");
  // Recorded through the link with a trailing dot and found below through the real directory, so
  // links and dots must be resolved before the key is made.
  ASSERT_TRUE(record_ref_create(directory / "link" / ".", "refs/tags/a", "1", "Create tag a"));
  EXPECT_EQ(repository_key(directory / "link"), repository_key(directory / "repo"));
  EXPECT_EQ(stacks_of(directory / "repo").undo.size(), 1u);

  const auto missing = directory / "gone" / ".." / "x";
  // A path that does not exist cannot be resolved, so its text is the key as it stands, with ".."
  // left in.
  EXPECT_EQ(repository_key(missing), missing.string());
}

}  // namespace
}  // namespace quorvanta::undo_actions
