#include "app/window_supervisor.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <variant>

#include "app/page_restart_policy.hpp"

namespace quorvanta::app {
namespace {

using Clock = std::chrono::steady_clock;

// The signals that ask the application to end; the watcher passes them on.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the watcher waits for: its child's end and the end signals.
sigset_t watched_signals() {
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  for (const int signal : kEndSignals) sigaddset(&watched, signal);
  return watched;
}

// Ends this process by `signal`, as the window process ended.
[[noreturn]] void end_by_signal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::kill(::getpid(), signal);
  std::_Exit(128 + signal);
}

// The window process: the signal mask it was started with, and ended when
// its watcher goes.
[[noreturn]] void run_child(const sigset_t& original_mask, pid_t watcher,
                            const std::function<int(const WindowStart&)>& run_window,
                            const WindowStart& start) {
  sigprocmask(SIG_SETMASK, &original_mask, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != watcher) std::_Exit(1);
  std::exit(run_window(start));
}

struct Ended {
  int status = 0;
  bool end_asked = false;
};

// Waits for `child` to end, passing on every end signal this process gets.
Ended wait_for(pid_t child, const sigset_t& watched) {
  Ended ended;
  for (;;) {
    const int signal = sigwaitinfo(&watched, nullptr);
    if (signal < 0) continue;
    if (signal != SIGCHLD) {
      ended.end_asked = true;
      ::kill(child, signal);
      continue;
    }
    if (::waitpid(child, &ended.status, WNOHANG) == child) return ended;
  }
}

// Waits `delay` before the next start; answers the end signal that came
// meanwhile, or 0.
int pause_before_restart(std::chrono::milliseconds delay, const sigset_t& watched) {
  const auto until = Clock::now() + delay;
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
    const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                        static_cast<long>(left.count() % 1'000'000'000)};
    const int signal = sigtimedwait(&watched, nullptr, &wait);
    if (signal > 0 && signal != SIGCHLD) return signal;
  }
  return 0;
}

}  // namespace

bool is_crash_signal(int signal) {
  switch (signal) {
    case SIGTRAP:
    case SIGABRT:
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGSYS:
      return true;
    default:
      return false;
  }
}

int supervise_window(const std::function<int(const WindowStart&)>& run_window) {
  const sigset_t watched = watched_signals();
  sigset_t original_mask;
  if (sigprocmask(SIG_BLOCK, &watched, &original_mask) != 0) return run_window({});
  const pid_t watcher = ::getpid();
  // A window process that crashes as it starts is not started again in a
  // loop: the same spacing and bound as the page's restarts.
  PageRestartPolicy restarts;
  WindowStart start;
  for (;;) {
    const pid_t child = ::fork();
    if (child < 0) {
      sigprocmask(SIG_SETMASK, &original_mask, nullptr);
      return run_window(start);
    }
    if (child == 0) run_child(original_mask, watcher, run_window, start);

    const Ended ended = wait_for(child, watched);
    if (WIFEXITED(ended.status)) return WEXITSTATUS(ended.status);
    const int signal = WTERMSIG(ended.status);
    if (ended.end_asked || !is_crash_signal(signal)) end_by_signal(signal);
    const auto decision = restarts.page_ended(Clock::now());
    const auto* restart = std::get_if<PageRestartPolicy::Restart>(&decision);
    if (restart == nullptr) {
      std::fprintf(stderr, "the window's process crashed (%s) again and again; not starting it again\n",
                   strsignal(signal));
      end_by_signal(signal);
    }
    std::fprintf(stderr, "the window's process crashed (%s); starting it again\n", strsignal(signal));
    // Asked to end before the next start: there is nothing left to close.
    if (pause_before_restart(restart->delay, watched) != 0) return 0;
    start.restarted_after_signal = signal;
  }
}

}  // namespace quorvanta::app
