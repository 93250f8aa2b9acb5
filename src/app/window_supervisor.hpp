#pragma once
// The application's window runs in a child of the process the user started,
// which watches it. WebKit's process launcher ends the whole window process
// (SIGTRAP) when a page's web process dies before it told the launcher its
// pid, in its first moments, sandboxed or not; nothing inside the window
// process can catch that. So when the window process ends by a crash, it is
// started again, spaced and bounded as page restarts are, and the open
// repositories come back from the saved session. An end asked from outside
// (SIGTERM, SIGINT, SIGHUP) is passed on to the window process, which ends
// as when its window is closed; the watcher then ends as it did. The
// composer's unfinished messages the window process hands over are kept here
// in memory and given to the next start (app_events/kept_drafts.hpp).

#include <csignal>
#include <functional>

#include "app_events/kept_drafts.hpp"

namespace quorvanta::app {

// How this start of the window process came about.
struct WindowStart {
  // The signal that ended the window process before this start; 0 at the first start.
  int restarted_after_signal = 0;
  // Where the composer's drafts are kept across starts; null when no process watches this one.
  app_events::KeptDrafts* drafts = nullptr;
};

// Whether a process ended by `signal` crashed (and is started again), as
// opposed to being ended on purpose.
[[nodiscard]] bool is_crash_signal(int signal);

// Runs `run_window` in a child process, and again after each crash, and
// answers the exit status to end with; ends this process with the window
// process's signal when that was not a crash, or when it kept crashing.
// Runs `run_window` here when no child process can be made. Must be called
// before this program starts threads of its own (the WebKit library's, which
// start as it loads, do no harm: app/end_signal_pipe.hpp).
int supervise_window(const std::function<int(const WindowStart&)>& run_window);

}  // namespace quorvanta::app
