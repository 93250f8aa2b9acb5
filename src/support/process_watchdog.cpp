#include "support/process_watchdog.hpp"

#include <signal.h>

#include <condition_variable>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace quorvanta::support {
namespace {

using Clock = std::chrono::steady_clock;

// The deadlines, earliest first, and the thread that keeps them. Never
// destroyed: a child still started while the process ends finds it.
class Watchdog {
 public:
  Watchdog() : thread_([this] { keep(); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void add(const std::shared_ptr<BoundWatch>& watch, Clock::time_point deadline) {
    {
      std::scoped_lock lock(mutex_);
      deadlines_.emplace(deadline, watch);
    }
    changed_.notify_all();
  }

 private:
  void keep() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (deadlines_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto first = deadlines_.begin();
      if (Clock::now() < first->first) {
        changed_.wait_until(lock, first->first);
        continue;
      }
      auto watch = first->second.lock();
      deadlines_.erase(first);
      if (!watch) continue;
      lock.unlock();
      expire(*watch);
      lock.lock();
    }
  }

  static void expire(BoundWatch& watch) {
    std::function<void()> on_bound;
    {
      std::scoped_lock lock(watch.mutex);
      if (watch.reaped || watch.group <= 0) return;
      (void)::kill(-watch.group, SIGKILL);
      watch.expired = true;
      on_bound = std::move(watch.on_bound);
    }
    if (!on_bound) return;
    try {
      on_bound();
    } catch (...) {
      // What the owner wanted noted is lost; the child is gone all the same.
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::weak_ptr<BoundWatch>> deadlines_;
  std::thread thread_;
};

Watchdog& watchdog() {
  static auto* const kept = new Watchdog();
  return *kept;
}

}  // namespace

void watch_until(const std::shared_ptr<BoundWatch>& watch, Clock::time_point deadline) {
  watchdog().add(watch, deadline);
}

}  // namespace quorvanta::support
