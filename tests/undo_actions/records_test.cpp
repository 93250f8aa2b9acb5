/*
 * Checks how an undo operation is inverted as a plain value, with no repository involved. One test
 * inverts a spread of operations twice and expects the original back; the other compares single
 * inversions with results written out by hand. The two need each other, since inverting twice
 * would also pass if one step exchanged the wrong parts and the next put them back.
 */
#include "undo_actions/records.hpp"

#include <gtest/gtest.h>

namespace quorvanta::undo_actions {
namespace {

using Operation = UndoOperation;

const BlobSnapshot kOld{"old\n", "100644"};
const BlobSnapshot kNew{"new\n", "100755"};

// The working-tree side replaces one blob by another, differing in contents and mode; the index
// side starts from no entry, so its inverse must be a removal.
FileChange sample_change() {
  return {"a.txt", BlobChange{kOld, kNew}, BlobChange{std::nullopt, kNew}};
}

TEST(UndoOperationInverse, InvertingTwiceGivesTheOperationBack) {
  const std::vector<Operation> operations{
      {Operation::FileChanges{
          {sample_change(), {"b", std::nullopt, BlobChange{kNew, std::nullopt}}}}},
      {Operation::RefCreate{"refs/tags/v1", "1111"}},
      {Operation::RefDelete{"refs/tags/v1", "1111"}},
      {Operation::RefMove{"refs/heads/main", "1111", "2222", true}},
      {Operation::RefMoves{{{"refs/heads/a", "1", "2"}, {"refs/heads/b", "3", "4"}},
                           "refs/heads/b"}},
      {Operation::BranchCreate{{CheckoutTarget::Detached{"abcd"}}, "topic", "1111", true}},
      {Operation::Barrier{"Cannot undo the last action because it changed a remote."}},
      {Operation::Stash{StashListChange{StashListChange::Kind::Drop, "5555", "On main: wip"},
                        {sample_change()}}},
      {Operation::Stash{std::nullopt, {sample_change()}}},
  };
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.value.index());
    const auto inverse = operation.inverted();
    EXPECT_EQ(inverse.inverted(), operation);
    // A barrier has no sides to exchange. For the others, this catches an inverted() that returns
    // its input unchanged.
    if (!std::holds_alternative<Operation::Barrier>(operation.value)) {
      EXPECT_NE(inverse, operation);
    }
  }
}

TEST(UndoOperationInverse, ExchangesEachSideOfEveryVariant) {
  // RefCreate turns into RefDelete, but BranchCreate keeps its variant and flips its last flag. In
  // RefMoves each pair is exchanged, 1 to 2 becoming 2 to 1, while the order of the moves stays.
  const std::vector<std::pair<Operation, Operation>> cases{
      {{Operation::RefCreate{"r", "t"}}, {Operation::RefDelete{"r", "t"}}},
      {{Operation::RefMove{"r", "e", "t", true}}, {Operation::RefMove{"r", "t", "e", true}}},
      {{Operation::RefMoves{{{"a", "1", "2"}, {"b", "3", "4"}}, "b"}},
       {Operation::RefMoves{{{"a", "2", "1"}, {"b", "4", "3"}}, "b"}}},
      {{Operation::BranchCreate{{CheckoutTarget::Branch{"main"}}, "x", "t", true}},
       {Operation::BranchCreate{{CheckoutTarget::Branch{"main"}}, "x", "t", false}}},
      {{Operation::Stash{StashListChange{StashListChange::Kind::Store, "c", "m"},
                         {sample_change()}}},
       {Operation::Stash{StashListChange{StashListChange::Kind::Drop, "c", "m"},
                         {{"a.txt", BlobChange{kNew, kOld}, BlobChange{kNew, std::nullopt}}}}}},
  };
  for (const auto& [operation, expected] : cases) {
    SCOPED_TRACE(operation.value.index());
    EXPECT_EQ(operation.inverted(), expected);
  }
}

}  // namespace
}  // namespace quorvanta::undo_actions
