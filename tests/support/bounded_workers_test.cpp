// Work handed to bounded workers runs on threads of their own, never more at
// once than the bound, the rest in the order it came; finishing lets all of
// it run first, and work handed over afterwards runs again.

#include "support/bounded_workers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quorvanta::support {
namespace {

using namespace std::chrono_literals;

// Works that hold until the test lets them go, and what they saw.
class HeldWorks {
 public:
  BoundedWorkers::Work work(int index) {
    return [this, index] {
      std::unique_lock lock(mutex_);
      started_.push_back(index);
      most_at_once_ = std::max(most_at_once_, ++at_once_);
      changed_.notify_all();
      changed_.wait(lock, [this] { return let_go_; });
      --at_once_;
    };
  }
  [[nodiscard]] bool started_at_least(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return started_.size() >= count; });
  }
  void let_go() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    changed_.notify_all();
  }
  [[nodiscard]] std::vector<int> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  [[nodiscard]] int most_at_once() {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> started_;
  int at_once_ = 0;
  int most_at_once_ = 0;
  bool let_go_ = false;
};

// Lets the works go when the test leaves, so that the workers can finish.
struct LetGoOnLeaving {
  HeldWorks& works;
  ~LetGoOnLeaving() { works.let_go(); }
};

TEST(BoundedWorkers, RunNoMoreAtOnceThanTheBoundAndTheRestInTurn) {
  for (const std::size_t bound : {1U, 3U}) {
    SCOPED_TRACE(bound);
    const int handed = static_cast<int>(2 * bound + 1);
    HeldWorks works;
    BoundedWorkers workers(bound);
    const LetGoOnLeaving leaving{works};
    for (int index = 0; index < handed; ++index) ASSERT_TRUE(workers.hand_over(works.work(index)));
    ASSERT_TRUE(works.started_at_least(bound));
    // The first ones run; the others wait while they hold.
    auto first = works.started();
    std::ranges::sort(first);
    std::vector<int> expected_first(bound);
    for (std::size_t index = 0; index < bound; ++index) expected_first[index] = static_cast<int>(index);
    EXPECT_EQ(first, expected_first);

    works.let_go();
    workers.finish();
    EXPECT_EQ(works.most_at_once(), static_cast<int>(bound));
    auto all = works.started();
    if (bound == 1) {
      EXPECT_EQ(all, (std::vector<int>{0, 1, 2}));  // one thread: exactly the order handed
    }
    std::ranges::sort(all);
    std::vector<int> every(static_cast<std::size_t>(handed));
    for (int index = 0; index < handed; ++index) every[static_cast<std::size_t>(index)] = index;
    EXPECT_EQ(all, every);
  }
}

TEST(BoundedWorkers, FinishLetsWhatWaitsRunAndWorkHandedAfterItRunsAgain) {
  HeldWorks works;
  BoundedWorkers workers(1);
  const LetGoOnLeaving leaving{works};
  for (int index = 0; index < 3; ++index) ASSERT_TRUE(workers.hand_over(works.work(index)));
  ASSERT_TRUE(works.started_at_least(1));
  auto finishing = std::async(std::launch::async, [&] { workers.finish(); });
  EXPECT_EQ(finishing.wait_for(200ms), std::future_status::timeout) << "finished while a work held";
  works.let_go();
  ASSERT_EQ(finishing.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(works.started(), (std::vector<int>{0, 1, 2}));

  ASSERT_TRUE(workers.hand_over(works.work(3)));
  workers.finish();
  EXPECT_EQ(works.started(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(BoundedWorkers, AWorkThatThrowsEndsOnlyItself) {
  BoundedWorkers workers(1);
  bool ran = false;
  ASSERT_TRUE(workers.hand_over([] { throw std::runtime_error("no"); }));
  ASSERT_TRUE(workers.hand_over([&] { ran = true; }));
  workers.finish();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quorvanta::support
