#pragma once
// Children that must not outlive a bound, whatever their caller does while
// they run (reads their output line by line, waits for them, or is itself
// held). One thread keeps the deadlines; past its deadline a child's whole
// process group gets SIGKILL, so the caller's read ends and its wait returns.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvanta::support {

// What the watchdog and the child's owner share. The owner marks the child
// reaped under `mutex` before its process id can be given to another
// process, and the watchdog kills only a child not yet reaped, under it too.
struct BoundWatch {
  std::mutex mutex;
  pid_t group = -1;
  bool reaped = false;
  bool expired = false;
  // Called once, after the kill, on the watchdog's thread.
  std::function<void()> on_bound;
};

// Kills the child's group at `deadline` unless it was reaped by then. The
// watch is held weakly: a child gone before its deadline is forgotten.
void watch_until(const std::shared_ptr<BoundWatch>& watch,
                 std::chrono::steady_clock::time_point deadline);

}  // namespace quorvanta::support
