#include "support/bounded_workers.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace quorvanta::support {

BoundedWorkers::BoundedWorkers(std::size_t bound) : bound_(std::max<std::size_t>(bound, 1)) {
  threads_.reserve(bound_);  // a thread that cannot start leaves the list as it was
}

BoundedWorkers::~BoundedWorkers() { finish(); }

std::expected<void, BoundedWorkers::Work> BoundedWorkers::hand_over(Work work) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(work));
    if (threads_.size() < bound_) {
      try {
        threads_.emplace_back([this, generation = generation_] { serve(generation); });
      } catch (const std::system_error&) {
        if (threads_.empty()) {
          Work refused = std::move(waiting_.back());
          waiting_.pop_back();
          return std::unexpected(std::move(refused));
        }
        // The threads there are run it in its turn.
      }
    }
  }
  // All of them: a thread of an ended generation, not gone yet, could take a
  // single call and leave the work to no one.
  work_came_.notify_all();
  return {};
}

void BoundedWorkers::finish() {
  std::vector<std::jthread> ending;
  {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return waiting_.empty() && running_ == 0; });
    ++generation_;
    ending.swap(threads_);
    threads_.reserve(bound_);
  }
  work_came_.notify_all();
  // `ending` joins its threads as it goes.
}

void BoundedWorkers::serve(std::size_t generation) {
  std::unique_lock lock(mutex_);
  while (true) {
    work_came_.wait(lock, [&] { return generation_ != generation || !waiting_.empty(); });
    if (generation_ != generation) return;
    Work work = std::move(waiting_.front());
    waiting_.pop_front();
    ++running_;
    lock.unlock();
    try {
      work();
    } catch (...) {
      // Its own failure; the thread serves the next.
    }
    work = nullptr;  // what it holds goes outside the lock
    lock.lock();
    --running_;
    if (running_ == 0 && waiting_.empty()) drained_.notify_all();
  }
}

}  // namespace quorvanta::support
