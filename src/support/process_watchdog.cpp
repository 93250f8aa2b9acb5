#include "support/process_watchdog.hpp"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <map>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace quorvanta::support {
namespace {

using Clock = std::chrono::steady_clock;

// The deadlines, earliest first, and whether a thread keeps them.
struct Deadlines {
  std::mutex mutex;
  std::condition_variable changed;
  std::multimap<Clock::time_point, std::weak_ptr<BoundWatch>> entries;
  bool kept = false;
};

// Keeps the deadlines on a thread of its own, started with the first one.
// Never destroyed: a child still started while the process ends finds it.
//
// A fork copies the deadlines but not the thread that keeps them, and could
// copy them half changed. So the forking thread holds them across the fork,
// and the new process starts with none (the children they bound are its
// parent's) and its own thread at its first deadline.
class Watchdog {
 public:
  static Watchdog& instance() {
    static auto* const kept = new Watchdog();
    return *kept;
  }

  void add(const std::shared_ptr<BoundWatch>& watch, Clock::time_point deadline) {
    {
      std::scoped_lock lock(deadlines_.mutex);
      deadlines_.entries.emplace(deadline, watch);
      if (!deadlines_.kept) {
        std::thread([this] { keep(); }).detach();
        deadlines_.kept = true;
      }
    }
    deadlines_.changed.notify_all();
  }

 private:
  Watchdog() {
    ::pthread_atfork([] { instance().deadlines_.mutex.lock(); },
                     [] { instance().deadlines_.mutex.unlock(); },
                     [] { new (&instance().deadlines_) Deadlines(); });
  }

  void keep() {
    std::unique_lock lock(deadlines_.mutex);
    auto& entries = deadlines_.entries;
    for (;;) {
      if (entries.empty()) {
        deadlines_.changed.wait(lock);
        continue;
      }
      const auto first = entries.begin();
      if (Clock::now() < first->first) {
        deadlines_.changed.wait_until(lock, first->first);
        continue;
      }
      auto watch = first->second.lock();
      entries.erase(first);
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

  Deadlines deadlines_;
};

}  // namespace

void watch_until(const std::shared_ptr<BoundWatch>& watch, Clock::time_point deadline) {
  Watchdog::instance().add(watch, deadline);
}

}  // namespace quorvanta::support
