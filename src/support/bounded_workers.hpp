#pragma once
// Work handed off to threads of its own, never more of it at once than a fixed
// bound (at least one): what comes past the bound waits its turn, in the
// order it came. A
// thread starts with each work handed over until there are `bound` of them;
// they stay, idle, until finish(), which first lets every work handed over
// run. A later work starts them again.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvanta::support {

class BoundedWorkers {
 public:
  // What a work throws ends that work only.
  using Work = std::move_only_function<void()>;

  explicit BoundedWorkers(std::size_t bound);
  // Lets the work handed over run, as finish() does.
  ~BoundedWorkers();
  BoundedWorkers(const BoundedWorkers&) = delete;
  BoundedWorkers& operator=(const BoundedWorkers&) = delete;

  // Queues the work for the next free thread. Gives it back, not run, when
  // no thread is there to run it and none could be started.
  [[nodiscard]] std::expected<void, Work> hand_over(Work work);

  // Returns once every work handed over has run (with any handed over while
  // it waits), and the threads have ended.
  void finish();

  [[nodiscard]] std::size_t bound() const { return bound_; }

 private:
  void serve(std::size_t generation);

  const std::size_t bound_;
  std::mutex mutex_;
  std::condition_variable work_came_;  // or the threads of a generation are to end
  std::condition_variable drained_;    // nothing waits and nothing runs
  std::deque<Work> waiting_;
  std::size_t running_ = 0;
  // finish() ends the threads it found by moving to the next generation; a
  // thread serves only the generation it was started for.
  std::size_t generation_ = 0;
  std::vector<std::jthread> threads_;
};

}  // namespace quorvanta::support
