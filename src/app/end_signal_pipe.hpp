#pragma once
// The signals the window's watcher waits for (its child's end and the ends
// asked from outside), turned into bytes on a pipe it can poll.
//
// Blocking a signal holds only in the thread that blocks it, and the process
// is never single-threaded here: the WebKit library starts a thread of its
// own as it loads, before `main`. A signal sent to the process goes to any
// thread that does not block it, so a blocked signal read with `signalfd`
// can be taken by that thread instead: SIGTERM then ends the watcher by its
// default action, and a SIGCHLD is lost. A handler is process-wide: whichever
// thread takes the signal, its number is written to the pipe.
//
// One exists at a time (the handlers are process-wide too).

#include <chrono>
#include <expected>
#include <span>
#include <string>

#include "support/unique_fd.hpp"

namespace quorvanta::app {

class EndSignalPipe {
 public:
  // Installs the handlers for `signals`; the error names what failed.
  static std::expected<EndSignalPipe, std::string> open(std::span<const int> signals);

  EndSignalPipe(EndSignalPipe&& other) noexcept;
  EndSignalPipe& operator=(EndSignalPipe&&) = delete;
  EndSignalPipe(const EndSignalPipe&) = delete;
  EndSignalPipe& operator=(const EndSignalPipe&) = delete;
  // Puts back the dispositions it replaced.
  ~EndSignalPipe();

  // Readable while a signal waits to be taken.
  [[nodiscard]] int fd() const { return read_end_.get(); }
  // The next signal received, or 0 when none waits.
  [[nodiscard]] int take() const;
  // The next signal received within `wait`, or 0.
  [[nodiscard]] int take_within(std::chrono::milliseconds wait) const;

  // In a child just forked: the handlers go back to their defaults and the
  // pipe is closed, so nothing of the watcher's waiting is inherited.
  void forget_in_child();

 private:
  EndSignalPipe(support::UniqueFd read_end, support::UniqueFd write_end, std::span<const int> signals);

  support::UniqueFd read_end_;
  support::UniqueFd write_end_;
  std::span<const int> signals_;
  bool installed_ = false;
};

}  // namespace quorvanta::app
