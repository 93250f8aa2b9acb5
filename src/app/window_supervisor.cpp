#include "app/window_supervisor.hpp"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "app/end_signal_pipe.hpp"
#include "app/page_restart_policy.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::app {
namespace {

using Clock = std::chrono::steady_clock;

// What the watcher waits for: its child's end and the end signals, which it
// passes on.
constexpr int kWatchedSignals[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP};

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

// The window process: nothing of the watcher's waiting, and ended when its
// watcher goes.
[[noreturn]] void run_child(EndSignalPipe* signals, pid_t watcher,
                            const std::function<int(const WindowStart&)>& run_window,
                            WindowStart start, app_events::KeptDrafts& drafts) {
  if (signals != nullptr) signals->forget_in_child();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != watcher) std::_Exit(1);
  start.drafts = &drafts;
  std::exit(run_window(start));
}

// The two ends of the connection the window process hands its drafts over.
struct DraftsLink {
  support::UniqueFd watcher_end;
  support::UniqueFd window_end;
};

std::optional<DraftsLink> open_drafts_link() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    std::fprintf(stderr, "the composer's drafts will not outlive the window's process: %s\n", std::strerror(errno));
    return std::nullopt;
  }
  ::shutdown(ends[0], SHUT_WR);
  ::shutdown(ends[1], SHUT_RD);
  return DraftsLink{support::UniqueFd(ends[0]), support::UniqueFd(ends[1])};
}

// Reads what is waiting on `drafts`; closes it at its end.
void read_drafts(support::UniqueFd& drafts, app_events::DraftSnapshotReader& reader) {
  char buffer[65536];
  const ssize_t got = ::read(drafts.get(), buffer, sizeof buffer);
  if (got > 0) {
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  } else if (got == 0 || errno != EINTR) {
    drafts.reset();
  }
}

struct Ended {
  int status = 0;
  bool end_asked = false;
};

// Waits for `child` to end, passing on every end signal this process gets
// and keeping the drafts it hands over. Without `signals` (no pipe could be
// made) it only waits.
Ended wait_for(pid_t child, const EndSignalPipe* signals, support::UniqueFd drafts,
               app_events::DraftSnapshotReader& reader) {
  Ended ended;
  if (signals == nullptr) {
    while (::waitpid(child, &ended.status, 0) < 0 && errno == EINTR) {
    }
    return ended;
  }
  for (;;) {
    if (::waitpid(child, &ended.status, WNOHANG) == child) {
      // What the window process sent before it ended is still waiting.
      while (drafts) read_drafts(drafts, reader);
      return ended;
    }
    pollfd waits[2] = {{signals->fd(), POLLIN, 0}, {drafts.get(), POLLIN, 0}};
    if (::poll(waits, drafts ? 2 : 1, -1) <= 0) continue;
    if (drafts && (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_drafts(drafts, reader);
    for (int signal = signals->take(); signal != 0; signal = signals->take()) {
      if (signal == SIGCHLD) continue;
      ended.end_asked = true;
      ::kill(child, signal);
    }
  }
}

// Waits `delay` before the next start; answers the end signal that came
// meanwhile, or 0.
int pause_before_restart(std::chrono::milliseconds delay, const EndSignalPipe* signals) {
  if (signals == nullptr) {
    std::this_thread::sleep_for(delay);
    return 0;
  }
  const auto until = Clock::now() + delay;
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    const int signal = signals->take_within(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
    if (signal != 0 && signal != SIGCHLD) return signal;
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
  auto opened = EndSignalPipe::open(kWatchedSignals);
  if (!opened) std::fprintf(stderr, "the window's watcher cannot wait for signals (%s); it only waits for its end\n", opened.error().c_str());
  EndSignalPipe* signals = opened ? &*opened : nullptr;
  const pid_t watcher = ::getpid();
  // A window process that crashes as it starts is not started again in a
  // loop: the same spacing and bound as the page's restarts.
  PageRestartPolicy restarts;
  WindowStart start;
  // Without a pipe for the signals the watcher still waits, only the drafts
  // are not kept.
  app_events::DraftSnapshotReader drafts;
  for (;;) {
    auto link = signals != nullptr ? open_drafts_link() : std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
      if (signals != nullptr) signals->forget_in_child();
      return run_window(start);
    }
    if (child == 0) {
      app_events::KeptDrafts kept(drafts.latest(), link ? std::move(link->window_end) : support::UniqueFd());
      run_child(signals, watcher, run_window, start, kept);
    }
    if (link) link->window_end.reset();

    const Ended ended = wait_for(child, signals, link ? std::move(link->watcher_end) : support::UniqueFd(), drafts);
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
    if (pause_before_restart(restart->delay, signals) != 0) return 0;
    start.restarted_after_signal = signal;
  }
}

}  // namespace quorvanta::app
