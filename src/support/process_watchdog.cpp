#include "support/process_watchdog.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "support/process_progress.hpp"
#include "support/regular_file.hpp"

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

struct WatchedThread {
  std::weak_ptr<ThreadWatch> watch;
  std::optional<progress::ThreadReading> last;
  Clock::time_point progressed;
};

// The watched groups and threads, and whether a thread looks at them.
struct Watches {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Watched> entries;
  std::vector<WatchedThread> threads;  // in the order they began
  bool kept = false;
};

// The signal that interrupts a released thread's call. Its handler does
// nothing, and is set without SA_RESTART, so the call fails with EINTR.
int release_signal() { return SIGRTMIN + 4; }

void ignore_release(int /*signal*/) {}

void install_release_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = ignore_release;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(release_signal(), &action, nullptr);
  });
}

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
      keep_looking();
    }
    watches_.changed.notify_all();
  }

  void add(const std::shared_ptr<ThreadWatch>& watch) {
    install_release_handler();
    {
      std::scoped_lock lock(watches_.mutex);
      watches_.threads.push_back({watch, std::nullopt, Clock::now()});
      keep_looking();
    }
    watches_.changed.notify_all();
  }

 private:
  Watchdog() {
    ::pthread_atfork([] { instance().watches_.mutex.lock(); },
                     [] { instance().watches_.mutex.unlock(); },
                     [] { new (&instance().watches_) Watches(); });
  }

  // Under the watches' mutex.
  void keep_looking() {
    if (watches_.kept) return;
    std::thread([this] { keep(); }).detach();
    watches_.kept = true;
  }

  static std::chrono::milliseconds look_interval(const Watches& watches) {
    auto interval = kLongestLook;
    for (const auto& entry : watches.entries) {
      if (const auto watch = entry.watch.lock()) interval = std::min(interval, watch->window / 4);
    }
    for (const auto& entry : watches.threads) {
      if (const auto watch = entry.watch.lock()) interval = std::min(interval, watch->window / 4);
    }
    return std::max(interval, kShortestLook);
  }

  static bool gone(const std::shared_ptr<ProgressWatch>& watch) {
    if (!watch) return true;
    std::scoped_lock lock(watch->mutex);
    return watch->reaped || watch->stuck;
  }

  static bool gone(const std::shared_ptr<ThreadWatch>& watch) {
    if (!watch) return true;
    std::scoped_lock lock(watch->mutex);
    return watch->ended;
  }

  void keep() {
    std::unique_lock lock(watches_.mutex);
    auto& entries = watches_.entries;
    auto& threads = watches_.threads;
    for (;;) {
      std::erase_if(entries, [](const Watched& entry) { return gone(entry.watch.lock()); });
      std::erase_if(threads, [](const WatchedThread& entry) { return gone(entry.watch.lock()); });
      if (entries.empty() && threads.empty()) {
        watches_.changed.wait(lock);
        continue;
      }
      watches_.changed.wait_for(lock, look_interval(watches_));
      look_at_threads(lock);
      std::unordered_set<pid_t> groups;
      for (const auto& entry : entries) {
        if (const auto watch = entry.watch.lock()) groups.insert(watch->group);
      }
      if (groups.empty()) continue;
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

  // Each watched thread, read without the lock; a thread stuck on a file is
  // released once for all its watches, by the one that began last (the
  // innermost read), after another window of no progress.
  void look_at_threads(std::unique_lock<std::mutex>& lock) {
    std::vector<std::pair<std::shared_ptr<ThreadWatch>, pid_t>> looked;
    for (const auto& entry : watches_.threads) {
      if (auto watch = entry.watch.lock()) looked.emplace_back(watch, watch->thread);
    }
    if (looked.empty()) return;
    lock.unlock();
    std::unordered_map<pid_t, std::optional<progress::ThreadReading>> readings;
    for (const auto& [watch, thread] : looked) {
      if (!readings.contains(thread)) readings[thread] = progress::read_own_thread(thread);
    }
    lock.lock();
    const auto now = Clock::now();
    std::unordered_map<pid_t, std::shared_ptr<ThreadWatch>> stuck;
    for (auto& entry : watches_.threads) {
      const auto watch = entry.watch.lock();
      if (!watch) continue;
      const auto found = readings.find(watch->thread);
      if (found == readings.end() || !found->second) continue;  // began after the look, or ended
      const auto& reading = *found->second;
      if (reading.working || entry.last != reading) {
        entry.last = reading;
        entry.progressed = now;
        continue;
      }
      if (now - entry.progressed < watch->window) continue;
      entry.progressed = now;
      stuck[watch->thread] = watch;
    }
    lock.unlock();
    for (const auto& [thread, watch] : stuck) release(*watch);
    lock.lock();
  }

  // A thread blocked on a file that is not a regular one is told why, then
  // interrupted, while its watch still holds it (so the thread is alive).
  static void release(ThreadWatch& watch) {
    const auto file = progress::own_thread_waited_on_file(watch.thread);
    if (!file) return;
    auto reason = not_regular_file_reason(*file);
    if (!reason) return;
    const ThreadWatch::Release release{*file, std::move(*reason)};
    std::function<void(const ThreadWatch::Release&)> on_stuck;
    {
      std::scoped_lock lock(watch.mutex);
      if (watch.ended) return;
      on_stuck = watch.on_stuck;
    }
    if (on_stuck) {
      try {
        on_stuck(release);
      } catch (...) {
        // What the owner wanted noted is lost; the thread is released all the same.
      }
    }
    std::scoped_lock lock(watch.mutex);
    if (watch.ended || progress::own_thread_waited_on_file(watch.thread) != release.file) return;
    watch.released = release;
    (void)::syscall(SYS_tgkill, ::getpid(), watch.thread, release_signal());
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

void watch_thread(const std::shared_ptr<ThreadWatch>& watch) { Watchdog::instance().add(watch); }

}  // namespace quorvanta::support
