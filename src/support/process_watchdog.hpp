#pragma once
// Children judged by their progress, whatever their caller does while they
// run (reads their output line by line, waits for them, or is itself held).
// One thread looks at every watched group a few times a second; a group that
// made no progress for its window (no CPU time used, nothing read or written,
// no process running or waiting on the disk) is stuck: the file it waits on
// is looked for while its processes still wait, then the whole group gets
// SIGKILL, so the caller's read ends and its wait returns. A slow group that
// works is never stopped, however long it takes.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvanta::support {

// What the watchdog and the child's owner share. The owner marks the child
// reaped under `mutex` before its process id can be given to another
// process, and the watchdog kills only a child not yet reaped, under it too.
struct ProgressWatch {
  std::mutex mutex;
  pid_t group = -1;
  bool reaped = false;
  bool stuck = false;
  // The file the stuck group waited on, when one was found.
  std::optional<std::string> waited_on;

  // Set before the watch starts, read only by the watchdog.
  std::chrono::milliseconds window{0};
  // A run that talks to a remote: a wait on the connection is the remote's
  // pace, and counts as progress (the run's own limit holds it).
  bool network_waits_are_progress = false;
  // The pipes the owner reads: a group blocked writing into one waits for
  // its owner, not on anything of its own.
  std::vector<ino_t> owner_pipes;
  // Called once, after the kill, on the watchdog's thread.
  std::function<void(const std::optional<std::string>&)> on_stuck;
};

// Watches the group until the child is reaped. The watch is held weakly: a
// child gone is forgotten.
void watch_progress(const std::shared_ptr<ProgressWatch>& watch);

// A thread of this process in a read that opens files without asking what
// they are (the Git library's), judged as a group is: once it made no
// progress for its window (no CPU time, no reads or writes, not running or
// waiting on the disk) while it is blocked opening or reading a file that is
// not a regular one (a FIFO waits for a writer that never comes), it is
// released: its call is interrupted by a signal whose handler does nothing,
// and fails (EINTR). A thread that waits on anything else (a lock, a child,
// a slow disk) is left alone.
struct ThreadWatch {
  struct Release {
    std::string file;
    std::string reason;  // "<file> is a FIFO, not a regular file"
  };

  std::mutex mutex;
  pid_t thread = 0;
  // Set by the owner, under `mutex`, before the thread may end: the watchdog
  // signals only a thread whose watch has not ended.
  bool ended = false;
  // The last file the thread was released from.
  std::optional<Release> released;

  // Set before the watch starts, read only by the watchdog.
  std::chrono::milliseconds window{0};
  // Called before each release, on the watchdog's thread.
  std::function<void(const Release&)> on_stuck;
};

// Watches the thread until its watch ends; held weakly, as above.
void watch_thread(const std::shared_ptr<ThreadWatch>& watch);

}  // namespace quorvanta::support
