#include <gtest/gtest.h>

#include "support/bounded_memo.hpp"

namespace quorvanta::support {
namespace {

TEST(BoundedMemo, KeepsUpToItsCapacityAndLetsTheOldestGo) {
  BoundedMemo<int> memo(2);
  memo.keep("a", 1);
  memo.keep("b", 2);
  memo.keep("a", 10);  // a new value for a kept key takes no second place
  EXPECT_EQ(memo.find("a"), 10);
  memo.keep("c", 3);
  EXPECT_EQ(memo.find("a"), std::nullopt);
  EXPECT_EQ(memo.find("b"), 2);
  EXPECT_EQ(memo.find("c"), 3);
  EXPECT_EQ(memo.size(), 2U);

  BoundedMemo<int> none(0);
  none.keep("a", 1);
  EXPECT_EQ(none.find("a"), std::nullopt);
}

}  // namespace
}  // namespace quorvanta::support
