/*
 * Compares a walk order, which maps rows to commit ids and parents, with what git rev-list prints
 * in date order for two branches. The parser is then given malformed text, and a store of orders
 * is tested at the edge of its byte limit with a small handwritten order.
 */
#include "history/walk_order.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "history/branchy_history.hpp"

namespace quorvanta::history {
namespace {

TEST(WalkOrder, RowsAndParentsAreThoseOfGitsDateOrder) {
  testing::BranchyHistory history(40);
  const std::vector<HistoryRoot> roots = {{"refs/heads/main", ""}, {"refs/heads/develop", ""}};
  const auto order = WalkOrder::read(history.repo.path(), roots);
  ASSERT_TRUE(order.has_value()) << order.error().message();

  std::istringstream lines(history.repo.git(
      {"rev-list", "--date-order", "--parents", "refs/heads/main", "refs/heads/develop"}));
  std::uint64_t row = 0;
  for (std::string line; std::getline(lines, line); ++row) {
    ASSERT_LT(row, (*order)->size());
    const auto id = line.substr(0, 40);
    EXPECT_EQ((*order)->row_of(id), row);
    EXPECT_EQ((*order)->id_text(row), id);
    const auto record = (*order)->layout_records(row, 1, {}).at(0);
    std::string written = record.id;
    for (const auto& parent : record.parents) written += " " + parent;
    // Joining the id and parents back into Git's own line format checks the order of the parents
    // as well as their ids.
    EXPECT_EQ(written, line);
  }
  // The loop only catches an order that is too short; this equality also rules out extra rows.
  EXPECT_EQ(row, (*order)->size());
  EXPECT_FALSE((*order)->row_of(history.feature_only_commit).has_value());
}

TEST(WalkOrder, RefusesWhatIsNotAnOrderAndKeepsWithinItsBytes) {
  // In turn: text that is no id, a parent id cut short, and a well-formed parent that has no row
  // of its own.
  for (const std::string_view bad : {"xyz\n", "0123456789012345678901234567890123456789 12\n",
                                     // a parent outside the walk
                                     "0123456789012345678901234567890123456789 "
                                     "1111111111111111111111111111111111111111\n"}) {
    EXPECT_FALSE(WalkOrder::parse(bad).has_value()) << bad;
  }
  const auto order = WalkOrder::parse(
      "0123456789012345678901234567890123456789 1111111111111111111111111111111111111111\n"
      "1111111111111111111111111111111111111111\n");
  ASSERT_TRUE(order.has_value()) << order.error().message();
  EXPECT_EQ((*order)->row_of("1111111111111111111111111111111111111111"), 1u);

  // One byte too few means the order is not stored at all and the total stays 0, while a limit of
  // exactly its size is enough.
  WalkOrders small((*order)->bytes() - 1);
  small.keep({"repo", {}}, *order);
  EXPECT_EQ(small.find({"repo", {}}), nullptr);
  EXPECT_EQ(small.bytes(), 0u);
  WalkOrders enough((*order)->bytes());
  enough.keep({"repo", {}}, *order);
  EXPECT_EQ(enough.find({"repo", {}}), *order);
  // Another set of roots of the same repository replaces it.
  enough.keep({"repo", {{"HEAD", "1111111111111111111111111111111111111111"}}}, *order);
  EXPECT_EQ(enough.find({"repo", {}}), nullptr);
}

}  // namespace
}  // namespace quorvanta::history
