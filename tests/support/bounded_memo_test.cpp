#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

TEST(BoundedMemo, KeepsWithinItsBytesAndLetsTheOldestGo) {
  // Each entry: a one-byte key and a vector of its items.
  const auto entry_bytes = [](std::size_t items) {
    return 1 + memo_value_bytes(std::vector<std::uint64_t>(items));
  };
  BoundedMemo<std::vector<std::uint64_t>> memo(100, entry_bytes(10) + entry_bytes(20));
  memo.keep("a", std::vector<std::uint64_t>(10));
  memo.keep("b", std::vector<std::uint64_t>(20));
  EXPECT_EQ(memo.bytes(), entry_bytes(10) + entry_bytes(20));
  memo.keep("c", std::vector<std::uint64_t>(5));  // over the budget: "a" goes
  EXPECT_EQ(memo.find("a"), std::nullopt);
  EXPECT_TRUE(memo.find("b").has_value());
  EXPECT_TRUE(memo.find("c").has_value());
  EXPECT_EQ(memo.bytes(), entry_bytes(20) + entry_bytes(5));
  memo.keep("b", std::vector<std::uint64_t>(1));  // a smaller value frees its bytes
  EXPECT_EQ(memo.bytes(), entry_bytes(1) + entry_bytes(5));
  memo.keep("d", std::vector<std::uint64_t>(1000));  // larger than the budget: not kept,
  EXPECT_EQ(memo.find("d"), std::nullopt);             // and nothing pushed out for it
  EXPECT_TRUE(memo.find("c").has_value());
  EXPECT_EQ(memo.bytes(), entry_bytes(1) + entry_bytes(5));
}

}  // namespace
}  // namespace quorvanta::support
