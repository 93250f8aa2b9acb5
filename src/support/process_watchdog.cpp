#include "support/process_watchdog.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <new>
#include <thread>
#include <unordered_set>
#include <utility>

#include "support/process_progress.hpp"

namespace quorvanta::support {
namespace {

using Clock = std::chrono::steady_clock;

// How often a group is looked at: a few times within its window.
constexpr std::chrono::milliseconds kShortestLook{20};
constexpr std::chrono::milliseconds kLongestLook{500};

struct Watched {
  std::weak_ptr<ProgressWatch> watch;
  progress::GroupReading last;
  Clock::time_point progressed;  // when the group was last seen to progress
};

// The watched groups, and whether a thread looks at them.
struct Watches {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Watched> entries;
  bool kept = false;
};

// Looks at the groups on a thread of its own, started with the first one.
// Never destroyed: a child still started while the process ends finds it.
//
// A fork copies the watches but not the thread that looks at them, and could
// copy them half changed. So the forking thread holds them across the fork,
// and the new process starts with none (the children they watch are its
// parent's) and its own thread at its first watch.
class Watchdog {
 public:
  static Watchdog& instance() {
    static auto* const kept = new Watchdog();
    return *kept;
  }

  void add(const std::shared_ptr<ProgressWatch>& watch) {
    {
      std::scoped_lock lock(watches_.mutex);
      watches_.entries.push_back({watch, {}, Clock::now()});
      if (!watches_.kept) {
        std::thread([this] { keep(); }).detach();
        watches_.kept = true;
      }
    }
    watches_.changed.notify_all();
  }

 private:
  Watchdog() {
    ::pthread_atfork([] { instance().watches_.mutex.lock(); },
                     [] { instance().watches_.mutex.unlock(); },
                     [] { new (&instance().watches_) Watches(); });
  }

  static std::chrono::milliseconds look_interval(const std::vector<Watched>& entries) {
    auto interval = kLongestLook;
    for (const auto& entry : entries) {
      if (const auto watch = entry.watch.lock()) interval = std::min(interval, watch->window / 4);
    }
    return std::max(interval, kShortestLook);
  }

  static bool gone(const std::shared_ptr<ProgressWatch>& watch) {
    if (!watch) return true;
    std::scoped_lock lock(watch->mutex);
    return watch->reaped || watch->stuck;
  }

  void keep() {
    std::unique_lock lock(watches_.mutex);
    auto& entries = watches_.entries;
    for (;;) {
      std::erase_if(entries, [](const Watched& entry) { return gone(entry.watch.lock()); });
      if (entries.empty()) {
        watches_.changed.wait(lock);
        continue;
      }
      watches_.changed.wait_for(lock, look_interval(entries));
      std::unordered_set<pid_t> groups;
      for (const auto& entry : entries) {
        if (const auto watch = entry.watch.lock()) groups.insert(watch->group);
      }
      // /proc is read without the lock: a child started meanwhile waits for
      // the next look, not for this one.
      lock.unlock();
      const auto readings = progress::read_groups(groups);
      lock.lock();
      const auto now = Clock::now();
      std::vector<std::pair<std::shared_ptr<ProgressWatch>, progress::GroupReading>> stuck;
      for (auto& entry : entries) {
        const auto watch = entry.watch.lock();
        if (!watch) continue;
        const auto found = readings.find(watch->group);
        if (found == readings.end()) continue;  // started after the look
        const auto& reading = found->second;
        if (reading.working || reading.processes.empty() || reading != entry.last) {
          entry.last = reading;
          entry.progressed = now;
          continue;
        }
        if (now - entry.progressed < watch->window) continue;
        if (progress::waits_on_reader(reading, watch->owner_pipes) ||
            (watch->network_waits_are_progress && progress::waits_on_network(reading))) {
          entry.progressed = now;
          continue;
        }
        stuck.emplace_back(watch, reading);
      }
      lock.unlock();
      for (const auto& [watch, reading] : stuck) stop(*watch, reading);
      lock.lock();
    }
  }

  // Names what the group waits on while it still waits, tells the owner
  // (who pauses its repository, so that whoever sees the run end finds the
  // pause), then kills it.
  static void stop(ProgressWatch& watch, const progress::GroupReading& reading) {
    auto waited_on = progress::waited_on_file(reading);
    std::function<void(const std::optional<std::string>&)> on_stuck;
    {
      std::scoped_lock lock(watch.mutex);
      if (watch.reaped || watch.group <= 0) return;
      on_stuck = std::move(watch.on_stuck);
    }
    if (on_stuck) {
      try {
        on_stuck(waited_on);
      } catch (...) {
        // What the owner wanted noted is lost; the child goes all the same.
      }
    }
    std::scoped_lock lock(watch.mutex);
    if (watch.reaped) return;
    (void)::kill(-watch.group, SIGKILL);
    watch.stuck = true;
    watch.waited_on = std::move(waited_on);
  }

  Watches watches_;
};

}  // namespace

void watch_progress(const std::shared_ptr<ProgressWatch>& watch) { Watchdog::instance().add(watch); }

}  // namespace quorvanta::support
