#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "support/read_turns.hpp"

namespace quorvanta::support {
namespace {

using namespace std::chrono_literals;

TEST(ReadTurns, OneReadOfAKeyAtATime) {
  ReadTurns turns;
  auto first = turns.take("/a", false, 1h);
  ASSERT_TRUE(first);
  // Another key goes at once; the same key is declined without waiting.
  EXPECT_TRUE(turns.take("/b", false, 1h));
  const auto declined = turns.take("/a", false, 1h);
  ASSERT_FALSE(declined);
  // Past the bound a waiting read is declined at once too.
  EXPECT_FALSE(turns.take("/a", true, 0s));

  // A waiting read gets the turn once the running one has ended.
  std::promise<void> waiting;
  auto second = std::async(std::launch::async, [&] {
    waiting.set_value();
    return turns.take("/a", true, 1h).has_value();
  });
  waiting.get_future().wait();
  {
    const auto ended = std::move(*first);
  }
  EXPECT_TRUE(second.get());
  // That one's turn ended with it: the key is free.
  EXPECT_TRUE(turns.take("/a", false, 1h));
}

}  // namespace
}  // namespace quorvanta::support
