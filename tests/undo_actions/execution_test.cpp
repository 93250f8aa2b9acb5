/*
 * Drives undo and redo on a real Git repository and checks the answers, the refusals and what is
 * left on the stacks. A test first makes a change with Git and then records it, because a recorder
 * only notes what has already happened. Undoing moves the entry to the redo stack and redoing
 * moves it back. The stacks are shared by the process and keyed by repository.
 */
#include <gtest/gtest.h>

#include "undo_actions/journal.hpp"
#include "undo_actions/recorders.hpp"
#include "undo_repository.hpp"

namespace quorvanta::undo_actions {
namespace {

using quorvanta::testing::UndoRepository;

// An expected result equals this only if it holds an error with exactly this text, so one
// comparison covers both failure and wording.
std::unexpected<std::string> refusal(const std::string& text) {
  return std::unexpected(text);
}

class Execution : public ::testing::Test {
 protected:
  void SetUp() override { first = repo.commit("first", {{"a.txt", "1\n"}}); }

  UndoRepository repo;
  // Id of the only commit, which the recorded tags point to.
  std::string first;
};

TEST_F(Execution, AnswersTheRepositoryAndTheMessage) {
  EXPECT_EQ(repo.undo(), refusal("there is nothing to undo"));
  EXPECT_EQ(repo.redo(), refusal("there is nothing to redo"));

  repo.git({"tag", "v1"});
  ASSERT_TRUE(record_ref_create(repo.path(), "refs/tags/v1", first, "Create tag v1"));
  const auto undone = repo.undo();
  ASSERT_TRUE(undone) << undone.error();
  // The answer has exactly contractVersion, repository and message, so an added key must be
  // reflected here.
  ASSERT_EQ(undone->size(), 3u);
  EXPECT_EQ(undone->begin().key(), "contractVersion");
  EXPECT_EQ((*undone)["contractVersion"], 1);
  EXPECT_EQ((*undone)["repository"]["tags"], 0);
  EXPECT_EQ((*undone)["repository"]["head"],
            Json::parse(R"({"kind": "branch", "name": "main", "commit": ")" + first + R"("})"));
  EXPECT_EQ((*undone)["message"], "Undid Create tag v1.");
  // The entry now lies on the redo stack, so a second undo finds nothing.
  EXPECT_EQ(repo.undo(), refusal("there is nothing to undo"));
}

TEST_F(Execution, ABarrierBlocksEverythingBelowIt) {
  repo.git({"tag", "v1"});
  ASSERT_TRUE(record_ref_create(repo.path(), "refs/tags/v1", first, "Create tag v1"));
  ASSERT_TRUE(record_barrier(repo.path(), std::string(kRemoteBarrierMessage)));
  // The interface knows a barrier by its "Cannot undo " start.
  const auto barrier = refusal("Cannot undo the last action because it changed a remote.");
  EXPECT_EQ(repo.undo(), barrier);
  // Being refused does not remove the barrier, so asking again gives the same answer.
  EXPECT_EQ(repo.undo(), barrier);

  // Work recorded above a barrier can still be undone and redone; the barrier answers again once
  // v2 is off the stack.
  repo.git({"tag", "v2"});
  ASSERT_TRUE(record_ref_create(repo.path(), "refs/tags/v2", first, "Create tag v2"));
  ASSERT_TRUE(repo.undo());
  ASSERT_TRUE(repo.redo());
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.undo(), barrier);
  // v1 lies below the barrier, so its tag must still stand after all those undos.
  EXPECT_EQ(repo.id("v1"), first);
}

TEST_F(Execution, NamesTheEntriesUndoAndRedoWouldRun) {
  const auto steps = [&](Json undo, Json redo, Json barrier) {
    return commands::Answer(Json{{"contractVersion", 1}, {"undo", undo}, {"redo", redo}, {"undoBarrier", barrier}});
  };
  EXPECT_EQ(repo.next_steps(), steps(nullptr, nullptr, nullptr));
  repo.git({"tag", "v1"});
  ASSERT_TRUE(record_ref_create(repo.path(), "refs/tags/v1", first, "Create tag v1"));
  EXPECT_EQ(repo.next_steps(), steps("Undid Create tag v1.", nullptr, nullptr));
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.next_steps(), steps(nullptr, "Redid Create tag v1.", nullptr));
  ASSERT_TRUE(repo.redo());
  ASSERT_TRUE(record_barrier(repo.path(), std::string(kRemoteBarrierMessage)));
  // With a barrier on top, undo is null and the reason moves to undoBarrier, although the entry
  // for v1 still lies underneath.
  EXPECT_EQ(repo.next_steps(), steps(nullptr, nullptr, std::string(kRemoteBarrierMessage)));
  EXPECT_FALSE(repo.undo());
  EXPECT_EQ(repo.next_steps(), steps(nullptr, nullptr, std::string(kRemoteBarrierMessage)));
}

TEST_F(Execution, AFailedInspectionAfterwardsSaysTheUndoWasDone) {
  // Deleting a detached HEAD undoes "creating" it and leaves no repository to inspect.
  repo.git({"switch", "-q", "--detach"});
  ASSERT_TRUE(record_ref_create(repo.path(), "HEAD", first, "Detach"));
  const auto undone = repo.undo();
  ASSERT_FALSE(undone);
  // Only the start is compared, as the text after the last colon gives the details of the failed
  // inspection.
  EXPECT_TRUE(undone.error().starts_with(
      "the undo was done, but the repository could not be read afterwards; refresh the "
      "view: path is not a Git repository: "))
      << undone.error();

  auto journal = stacks().lock();
  const auto& repository_stacks = (*journal)[repository_key(repo.path())];
  // The error concerns only the inspection: the entry has changed stacks as after any successful
  // undo, so the undo must not be tried again.
  EXPECT_TRUE(repository_stacks.undo.empty());
  EXPECT_EQ(repository_stacks.redo.size(), 1u);
}

}  // namespace
}  // namespace quorvanta::undo_actions
